/*
 * Checks how stored settings, the clock and optional audio features become the numbers a
 * generator's shader receives. buildUniforms resolves parameter values through the catalogue,
 * raises iterations at deep zoom for some generators, then adds the audio terms; packUniformBlock
 * lays the result out as floats. The expected values spell out each term's coefficient, so
 * retuning an audio response means changing the matching figures here. Passing a null features
 * pointer gives the baseline without audio.
 */
#include "fractal/uniform_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velmora {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The values map stays empty, so generator parameters come from their defaults. audioAmount also
// keeps its default, which the audio tests below rely on for the full effect.
FractalParams storedParams()
{
    FractalParams p;
    p.centerX = -0.3;
    p.centerY = 0.2;
    p.zoom = 2.5;
    p.rotation = 0.4;
    p.paletteId = 3;
    p.paletteOffset = 0.35;
    p.paletteSeed = 17;
    p.speed = 1.5;
    p.renderWidth = 1280;
    p.renderHeight = 720;
    return p;
}

TEST(RoundHalfUp, Cases)
{
    struct Case {
        double x;
        double expected;
    };
    // The last two rows rule out a plain floor(x + 0.5): for 0.49999999999999994 the sum rounds to
    // 1, and for 4503599627370497 (2^52 + 1) it rounds to the next even integer. The -0.0 row does
    // not check the sign, since -0.0 == 0.0.
    const Case cases[] = {
        {0.0, 0.0},   {0.5, 1.0},   {1.5, 2.0},   {2.5, 3.0},   {-0.5, -0.0}, {-2.5, -2.0},
        {-2.6, -3.0}, {1244.9999999999998, 1245.0}, {0.49999999999999994, 0.0}, {4503599627370497.0, 4503599627370497.0},
    };
    for (const auto& c : cases) EXPECT_EQ(roundHalfUp(c.x), c.expected) << c.x;
}

TEST(BuildUniforms, WithoutFeaturesTheStoredSettingsAndTheClock)
{
    const FractalParams p = storedParams();
    const double t = 12.5;
    for (const char* id : {"mandelbrot", "feast", "tunnel", "rain", "unknown"}) {
        SCOPED_TRACE(id);
        const UniformValues u = buildUniforms(id, p, t, nullptr);
        EXPECT_EQ(u.resolutionX, 1280);
        EXPECT_EQ(u.resolutionY, 720);
        EXPECT_EQ(u.centerX, -0.3);
        EXPECT_EQ(u.centerY, 0.2);
        EXPECT_EQ(u.zoom, 2.5);
        EXPECT_EQ(u.rotation, 0.4);
        EXPECT_EQ(u.paletteId, 3);
        EXPECT_EQ(u.paletteOffset, 0.35);
        EXPECT_EQ(u.paletteScale, 1);
        EXPECT_EQ(u.brightness, 1);
        EXPECT_EQ(u.contrast, 1);
        EXPECT_EQ(u.gamma, 1);
        EXPECT_EQ(u.paletteSeed, 17);
        // Speed scales the clock: 12.5 × 1.5 = 18.75.
        EXPECT_EQ(u.time, t * 1.5);
    }
    // Local families carry the pulse in c.y: none without features.
    EXPECT_EQ(buildUniforms("tunnel", p, t, nullptr).cImag, 0.0);
    // In a local family c.x holds the strength of the pulse, 1.4 by default for the tunnel, while
    // c.y holds the computed pulse itself.
    EXPECT_EQ(buildUniforms("tunnel", p, t, nullptr).cReal, 1.4);
}

TEST(BuildUniforms, ParameterValuesThroughTheCatalogue)
{
    FractalParams p;
    // NaN and infinity are replaced by the generator's defaults, 300 and 4. The finite 20 does not
    // pass through either and comes out as 8. c is not stored at all, so it takes Julia's default.
    p.values = {{"iterations", kNaN}, {"bailout", std::numeric_limits<double>::infinity()}, {"power", 20}};
    UniformValues u = buildUniforms("julia", p, 0, nullptr);
    EXPECT_EQ(u.iterations, 300);
    EXPECT_EQ(u.bailout, 4);
    EXPECT_EQ(u.power, 8);
    EXPECT_EQ(u.cReal, -0.8);
    EXPECT_EQ(u.cImag, 0.156);

    // Without a descriptor, the consumer's fallbacks; never a NaN.
    p.values = {{"power", kNaN}};
    u = buildUniforms("unknown", p, 0, nullptr);
    EXPECT_EQ(u.iterations, 300);
    EXPECT_EQ(u.bailout, 4);
    EXPECT_EQ(u.power, 2);
    EXPECT_EQ(u.cReal, 0);
    EXPECT_EQ(u.cImag, 0);

    // Rain's own defaults differ from the generic fallbacks 300, 4 and 2, which shows that the
    // catalogue is consulted first.
    u = buildUniforms("rain", FractalParams{}, 0, nullptr);
    EXPECT_EQ(u.iterations, 150);
    EXPECT_EQ(u.bailout, 12);
    EXPECT_EQ(u.power, 5);
}

TEST(BuildUniforms, DeepZoomRaisesTheIterationsOfTheEscapeTimeGenerators)
{
    struct Case {
        const char* id;
        double zoom;
        // Empty means the key is absent from the values map, so the boost starts from the
        // generator's default.
        std::optional<double> stored;
        double expected;
    };
    const Case cases[] = {
        {"mandelbrot", 1e9, std::nullopt, 1245},  // × 4.15
        {"mandelbrot", 1e9, 300, 1245},
        {"julia", 1e9, std::nullopt, 1245},
        {"burning-ship", 1e9, std::nullopt, 1245},
        {"mandelbrot", 0.5, 300, 300},
        {"mandelbrot", 1.0, 300, 300},
        {"mandelbrot", 10.0, 300, 405},           // 300 × 1.35
        {"mandelbrot", 1e9, 1000, 2000},          // not 4150
        {"mandelbrot", 10.0, 30, 41},             // 30 × 1.35 = 40.5: halves go up, not to even
        {"newton", 1e9, std::nullopt, 50},        // no boost for the others
        {"mandel-dive", 1e9, std::nullopt, 1000},
        {"feast", 1e9, 470, 470},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " zoom " + std::to_string(c.zoom));
        FractalParams p;
        p.zoom = c.zoom;
        if (c.stored) p.values["iterations"] = *c.stored;
        EXPECT_EQ(buildUniforms(c.id, p, 0, nullptr).iterations, c.expected);
    }
}

// GoogleTest builds a new fixture for each test, so changes to params and features do not leak
// between tests. Features that a test leaves alone contribute nothing.
class BuildUniformsWithAudio : public testing::Test {
protected:
    FractalParams params = storedParams();
    AudioFeatures features;
};

// Compares the whole struct with the one built without features, while every level is at 1 and the
// beat has just struck, so a single term that ignores audioAmount fails.
TEST_F(BuildUniformsWithAudio, AudioAmountZeroRemovesEveryAudioTerm)
{
    features.bass = features.mid = features.treble = 1;
    features.kick = features.snare = features.hat = 1;
    features.beat = 0.0;
    params.audioAmount = 0;
    for (const char* id : {"mandelbrot", "tunnel", "rain"}) {
        EXPECT_EQ(buildUniforms(id, params, 3.0, &features), buildUniforms(id, params, 3.0, nullptr)) << id;
    }
}

TEST_F(BuildUniformsWithAudio, BassAndKickMultiplyTheZoomBy436)
{
    features.bass = 1;
    features.kick = 1;
    params.audioAmount = 1;
    const UniformValues u = buildUniforms("mandelbrot", params, 0, &features);
    // An amount of 1 means a gain of 1.4. Bass weighs 1.4 and kick 1, so the factor is 1 + (1.4 +
    // 1) × 1.4 = 4.36.
    EXPECT_NEAR(u.zoom, 2.5 * 4.36, 1e-12);
    // Every other audio term follows the same features.
    EXPECT_NEAR(u.time, 0 + (0.35 + 0.25) * 1.4, 1e-12);
    EXPECT_NEAR(u.brightness, 1 + (0.4 + 0.25) * 1.4, 1e-12);
    EXPECT_EQ(u.contrast, 1);
    EXPECT_EQ(u.rotation, 0.4);
}

TEST_F(BuildUniformsWithAudio, AudioAmountIsClampedToOne)
{
    features.bass = 1;
    params.audioAmount = 3;
    // An amount of 3 counts as 1: 2.5 × 2.96 = 7.4. Below, -1 counts as 0, which leaves the zoom
    // exactly as stored.
    EXPECT_NEAR(buildUniforms("mandelbrot", params, 0, &features).zoom, 2.5 * (1 + 1.4 * 1.4), 1e-12);
    params.audioAmount = -1;
    EXPECT_EQ(buildUniforms("mandelbrot", params, 0, &features).zoom, 2.5);
}

TEST_F(BuildUniformsWithAudio, PaletteOffsetWrapsAroundOne)
{
    struct Case {
        double stored;
        double treble; // a treble of 1/1.4 shifts the palette by 0.3
        double expected;
    };
    // The treble 1/1.4 cancels the gain of 1.4 and leaves the palette weight 0.3, so 0.9 + 0.3 =
    // 1.2 wraps to 0.2.
    const Case cases[] = {
        {0.9, 1 / 1.4, 0.2},
        {0.5, 1 / 1.4, 0.8},
        {0.7, 1 / 1.4, 0.0},
        {0.0, 0.0, 0.0},
        {-0.25, 0.0, 0.75},
        {-1e-20, 0.0, 0.0}, // x - floor(x) would give exactly 1 here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        params.paletteOffset = c.stored;
        features.treble = c.treble;
        const double offset = buildUniforms("mandelbrot", params, 0, &features).paletteOffset;
        // The range needs its own checks, because the remainder comparison below would also accept
        // an offset of exactly 1.
        EXPECT_GE(offset, 0.0);
        EXPECT_LT(offset, 1.0);
        // 0.9999999 and 0 are the same phase
        EXPECT_NEAR(std::remainder(offset - c.expected, 1.0), 0.0, 1e-12);
    }
}

TEST_F(BuildUniformsWithAudio, TrebleAgainstMidTurnsAndContrasts)
{
    features.treble = 1;
    features.mid = 0.25;
    const UniformValues u = buildUniforms("julia", params, 0, &features);
    // Rotation follows treble minus mid: 0.75 × 1.4 × 0.16 = 0.168 is added to 0.4. Contrast
    // follows treble alone, so mid does not lower it.
    EXPECT_NEAR(u.rotation, 0.4 + 0.75 * 1.4 * 0.16, 1e-12);
    EXPECT_NEAR(u.contrast, 1 + 1.4 * 0.35, 1e-12);
}

TEST_F(BuildUniformsWithAudio, CentreShakeShrinksWithTheZoom)
{
    features.kick = 1;
    const double t = 0.7;
    const double shake = 0.03 * 1.4;
    params.zoom = 1;
    UniformValues u = buildUniforms("mandelbrot", params, t, &features);
    // The shake runs on the raw clock, without the speed of 1.5, and is divided by the stored
    // zoom, not by the zoom the kick has enlarged. At zoom 1000 its amplitude drops from 0.042 to
    // 0.000042, which keeps its size on screen steady.
    EXPECT_NEAR(u.centerX, -0.3 + std::sin(9.1 * t) * shake, 1e-12);
    EXPECT_NEAR(u.centerY, 0.2 + std::cos(7.3 * t) * shake, 1e-12);
    params.zoom = 1000;
    u = buildUniforms("mandelbrot", params, t, &features);
    EXPECT_NEAR(u.centerX, -0.3 + std::sin(9.1 * t) * shake / 1000, 1e-15);
    // A zero zoom neither divides by zero nor sends a zero zoom to the shader.
    params.zoom = 0;
    u = buildUniforms("mandelbrot", params, t, &features);
    EXPECT_TRUE(std::isfinite(u.centerX));
    // The floor applies after the audio factor; applied before it, the kick would have raised the
    // result to 2.4e-6.
    EXPECT_EQ(u.zoom, 1e-6);
}

TEST_F(BuildUniformsWithAudio, PulseOfTheLocalFamilies)
{
    struct Case {
        const char* id;
        std::optional<double> storedPulse;
        std::optional<double> beatPhase;
        double kick;
        double bass;
        double expected;
    };
    // The pulse is the strength times the summed energy times 1.25, not the gain of 1.4 used
    // elsewhere. The beat term decays as exp(-6 × phase), so phase 0.5 gives exp(-3), and no beat
    // phase means no beat term. Rain's row comes to 1.4 × 0.55 × 1.25 = 0.9625.
    const Case cases[] = {
        // On the beat alone: e = 0.35 × 1 × 0.35; pulse = 1.4 × e × 1 × 1.25
        {"tunnel", std::nullopt, 0.0, 0, 0, 1.4 * 0.35 * 0.35 * 1.25},
        {"tunnel", std::nullopt, 0.5, 0, 0, 1.4 * 0.35 * std::exp(-3.0) * 0.35 * 1.25},
        {"tunnel", std::nullopt, std::nullopt, 1, 0, 1.4 * 0.3 * 1.25},
        {"rain", std::nullopt, 0.0, 0, 1, 1.4 * (0.35 + 0.2) * 1.25},
        {"stars", 3.0, std::nullopt, 1, 0, 3.0 * 0.3 * 1.25},
        {"stars", -5.0, 0.0, 1, 1, 0.0},  // the Pulse reads 0
        {"stars", 0.0, 0.0, 1, 1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        FractalParams p;
        // The pulse strength is stored under the key cReal; a negative one reads as 0 and silences
        // the pulse.
        if (c.storedPulse) p.values["cReal"] = *c.storedPulse;
        AudioFeatures f;
        f.beat = c.beatPhase;
        f.kick = c.kick;
        f.bass = c.bass;
        const UniformValues u = buildUniforms(c.id, p, 0, &f);
        EXPECT_NEAR(u.cImag, c.expected, 1e-12);
    }
    // A core generator keeps its own c.y.
    features.kick = 1;
    features.beat = 0.0;
    EXPECT_EQ(buildUniforms("julia", FractalParams{}, 0, &features).cImag, 0.156);
    // Half the audio amount halves the pulse.
    FractalParams half;
    half.audioAmount = 0.5;
    EXPECT_NEAR(buildUniforms("tunnel", half, 0, &features).cImag,
                buildUniforms("tunnel", FractalParams{}, 0, &features).cImag / 2, 1e-12);
}

TEST(PackUniformBlock, WritesTheValuesInBlockOrderAndPads)
{
    UniformValues u;
    // This list must follow the block's order, which the shader side depends on. Each field gets a
    // different number, so two swapped fields cannot go unnoticed.
    double* fields[] = {&u.resolutionX, &u.resolutionY, &u.centerX,   &u.centerY,       &u.zoom,
                        &u.rotation,    &u.iterations,  &u.bailout,   &u.cReal,         &u.cImag,
                        &u.power,       &u.paletteId,   &u.paletteOffset, &u.paletteScale, &u.brightness,
                        &u.contrast,    &u.gamma,       &u.paletteSeed, &u.time};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = static_cast<double>(i + 1);
    const auto block = packUniformBlock(u);
    // Nineteen floats take 76 bytes; one padding float brings the block to 80, a multiple of the
    // 16 bytes to which std140 rounds.
    ASSERT_EQ(block.size() * sizeof(float), 80u);
    for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ(block[i], static_cast<float>(i + 1)) << i;
    EXPECT_EQ(block[19], 0.0f);
}

} // namespace
} // namespace velmora
