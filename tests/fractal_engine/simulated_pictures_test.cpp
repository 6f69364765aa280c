// The five simulated families' shaders, fed hand-packed states through the
// engine: where the light lands (upright, in the surface's square with y
// downwards), that capsules add up, that nothing to draw clears to black,
// and that the frame loop hands the simulations the scene's zones.
// Needs an X display (Xvfb in CI).

#include "engine_test_support.hpp"
#include "fractal/engine/fractal_frame_loop.hpp"
#include "fractal/local/capsule_elements.hpp"
#include "fractal/local/rain_simulation.hpp"
#include "fractal/local/ripple_simulation.hpp"
#include "fractal/palette.hpp"

#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int kW = 64;
constexpr int kH = 40;

int brightness(Rgba p) { return p.r + p.g + p.b; }

// Summed light of the pixels whose centres lie in [x0, x1) x [y0, y1) of the
// unit square (y down).
long lightIn(const QImage& image, double x0, double y0, double x1, double y1) {
    long sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double u = (x + 0.5) / image.width(), v = (y + 0.5) / image.height();
            if (u >= x0 && u < x1 && v >= y0 && v < y1) sum += brightness(pixel(image, x, y));
        }
    }
    return sum;
}

class SimulatedPictures : public EngineTest {
protected:
    SimulatedPictures() { engine.setTargetSize(kW, kH); }

    QImage draw(const std::string& id, std::span<const float> state, double paletteId = 0.0, double zoom = 1.0) {
        FractalParams params = paramsOfSize(kW, kH);
        params.paletteId = paletteId;
        params.zoom = zoom;
        EngineFrame frame = frameOf(id, params, 1.0);
        frame.layerA.simulationState = state;
        engine.render(frame);
        return readTarget(gl(), engine);
    }

    // A state holding the given capsules, in the family's buffer size.
    static std::vector<float> capsules(const std::string& id, std::initializer_list<CapsuleElement> elements) {
        std::vector<float> buffer(simulationStateFloats(id));
        CapsuleWriter writer(buffer);
        for (const auto& e : elements) writer.add(e);
        return buffer;
    }
};

// A short bright stroke in the top-left quarter lights that quarter only,
// for each family drawn as capsules.
TEST_F(SimulatedPictures, CapsuleLandsUprightWhereItsEndsAre) {
    for (const std::string id : {"ivy", "storm", "fire"}) {
        const CapsuleElement stroke{0.15, 0.2, 0.35, 0.25, 0.02, 0.02, 1.0, 0.5, 0.0};
        const QImage picture = draw(id, capsules(id, {stroke}));
        const long topLeft = lightIn(picture, 0.0, 0.0, 0.5, 0.5);
        EXPECT_GT(topLeft, 1000) << id;
        EXPECT_EQ(lightIn(picture, 0.5, 0.0, 1.0, 1.0), 0) << id << ": right half lit";
        EXPECT_EQ(lightIn(picture, 0.0, 0.5, 1.0, 1.0), 0) << id << ": bottom half lit";
        // Brightest on the stroke's axis, not beside it.
        const Rgba onAxis = pixel(picture, static_cast<int>(0.25 * kW), static_cast<int>(0.225 * kH));
        const Rgba beside = pixel(picture, static_cast<int>(0.25 * kW), static_cast<int>(0.4 * kH));
        EXPECT_GT(brightness(onAxis), brightness(beside)) << id;
    }
}

TEST_F(SimulatedPictures, OverlappingCapsulesAddUp) {
    for (const std::string id : {"ivy", "storm", "fire"}) {
        const CapsuleElement faint{0.3, 0.5, 0.7, 0.5, 0.02, 0.02, 0.15, 0.5, 0.0};
        const QImage one = draw(id, capsules(id, {faint}));
        const QImage two = draw(id, capsules(id, {faint, faint}));
        const int x = kW / 2, y = kH / 2;
        EXPECT_GT(brightness(pixel(two, x, y)), brightness(pixel(one, x, y))) << id;
    }
}

// A count of 0 (or no state at all) still clears the picture to black; a
// count beyond the buffer's room draws what is there and nothing else.
TEST_F(SimulatedPictures, NothingToDrawClearsToBlack) {
    for (const std::string id : {"ivy", "storm", "fire"}) {
        auto lit = capsules(id, {{0.2, 0.5, 0.8, 0.5, 0.03, 0.03, 1.0, 0.3, 0.0}});
        ASSERT_GT(lightIn(draw(id, lit), 0, 0, 1, 1), 0) << id;
        EXPECT_EQ(lightIn(draw(id, {}), 0, 0, 1, 1), 0) << id;
        auto none = lit;
        none[0] = 0.0f;
        EXPECT_EQ(lightIn(draw(id, none), 0, 0, 1, 1), 0) << id;
        auto huge = lit;
        huge[0] = 1e9f;
        const QImage clamped = draw(id, huge);
        EXPECT_EQ(clamped, draw(id, lit)) << id;
    }
}

TEST_F(SimulatedPictures, FireFollowsTheHeatRampOnTheFirstPaletteOnly) {
    const auto flame = capsules("fire", {{0.2, 0.5, 0.8, 0.5, 0.04, 0.04, 1.0, 0.35, 0.0}});
    const Rgba ramp = pixel(draw("fire", flame, 0.0), kW / 2, kH / 2);
    EXPECT_GT(ramp.r, ramp.g) << "warm at mid heat";
    EXPECT_GT(ramp.g, ramp.b);
    const Rgba other = pixel(draw("fire", flame, 2.0), kW / 2, kH / 2);
    EXPECT_GT(maxChannelDifference(ramp, other), 20);
}

// One falling drop near the top-left and one clinging drop low on the right,
// drawn large (zoom x4) so that they cover whole pixels of the small target.
TEST_F(SimulatedPictures, RainDrawsItsDropsWhereTheyAre) {
    std::vector<float> state(kRainBufferFloats, 0.0f);
    state[0] = 2.0f;  // drops
    state[3] = 1.0f;  // length
    const float drops[2][8] = {{0.2f, 0.2f, 0.0f, 0.5f, 1.5f, 0.0f, 1.0f, 0.0f},
                               {0.8f, 0.8f, 0.0f, 0.0f, 2.0f, 2.0f, 1.0f, 0.0f}};
    std::copy(drops[0], drops[0] + 8, state.begin() + kRainDropsOffset);
    std::copy(drops[1], drops[1] + 8, state.begin() + kRainDropsOffset + 8);
    const QImage picture = draw("rain", state, 0.0, 4.0);
    EXPECT_GT(lightIn(picture, 0.1, 0.0, 0.3, 0.3), 0);
    EXPECT_GT(lightIn(picture, 0.7, 0.6, 0.9, 0.9), 0);
    EXPECT_EQ(lightIn(picture, 0.0, 0.5, 0.5, 1.0), 0) << "bottom left stays dark";
    EXPECT_EQ(lightIn(picture, 0.5, 0.0, 1.0, 0.5), 0) << "top right stays dark";

    state[0] = 0.0f;
    EXPECT_EQ(lightIn(draw("rain", state, 0.0, 4.0), 0, 0, 1, 1), 0);
}

// A simulated storm of drops, splashes and clinging drops at several zooms,
// lengths and pulses: visiting only each tile's listed streaks gives the
// very same picture as visiting them all.
TEST_F(SimulatedPictures, RainTilesGiveTheSamePictureAsTheFullLoop) {
    engine.setTargetSize(203, 117); // tiles cut by the picture's edges
    const std::vector<ZonePtr> zones{std::make_shared<const ExclusionZone>(
        ExclusionZone{"z", "Zone", RectShape{0.5, 0.5, 0.3, 0.1, 0.2}, true, false})};
    const ObstacleList obstacles = buildObstacleList(zones, SurfacePoints{});
    RainState rain(9);
    RainParams params;
    params.drops = kMaxDrops;
    params.trickle = 0.5;
    for (int i = 0; i < 240; ++i) rainStep(rain, 1.0 / 60, params, obstacles, {3.0, i % 30 < 2 ? 0.8 : 0.0});
    struct Case {
        double zoom, length, pulse;
    };
    for (const Case c : {Case{1.0, 1.0, 0.0}, Case{8.0, 4.0, 1.5}, Case{0.25, 0.3, 0.4}}) {
        std::vector<float> state(kRainBufferFloats);
        rainPack(rain, params.drops, state, c.length);
        ASSERT_GT(state[2], 50.0f) << "splashes in the picture";
        FractalParams fp = paramsOfSize(203, 117);
        fp.zoom = c.zoom;
        EngineFrame frame = frameOf("rain", fp, 2.0);
        frame.layerA.uniforms.cImag = c.pulse;
        frame.layerA.simulationState = state;
        engine.setRainTiling(true);
        engine.render(frame);
        const QImage tiled = readTarget(gl(), engine);
        engine.setRainTiling(false);
        engine.render(frame);
        const QImage full = readTarget(gl(), engine);
        EXPECT_GT(lightIn(full, 0, 0, 1, 1), 1000) << c.zoom;
        EXPECT_EQ(tiled, full) << "zoom " << c.zoom << " length " << c.length << " pulse " << c.pulse;
    }
}

// A bump in the top-left cells of the grid: the light changes there, the
// flat water elsewhere is one even tone.
TEST_F(SimulatedPictures, RippleLightsItsHeightsUpright) {
    std::vector<float> state(kRippleBufferFloats, 0.0f);
    state[0] = 128.0f;
    state[1] = 72.0f;
    for (int j = 4; j < 16; ++j) {
        for (int i = 10; i < 30; ++i) state[4 + j * 128 + i] = 1.5f * std::sin((i - 10) / 20.0 * 3.14159);
    }
    const QImage picture = draw("ripple", state);
    const Rgba bump = pixel(picture, static_cast<int>(20.0 / 128 * kW), static_cast<int>(10.0 / 72 * kH));
    const Rgba flat = pixel(picture, static_cast<int>(0.75 * kW), static_cast<int>(0.75 * kH));
    const Rgba flatToo = pixel(picture, static_cast<int>(0.25 * kW), static_cast<int>(0.8 * kH));
    EXPECT_GT(maxChannelDifference(bump, flat), 10);
    EXPECT_LE(maxChannelDifference(flat, flatToo), 1);
    EXPECT_GT(brightness(flat), 0) << "flat water is dim, not black";
}

// Palettes whose colour dips below 0 in a channel (Monochrome's and the
// second palette's, the fourth's blue, and Random's rows, which the GPU
// draws from its own rounding of the seed's hash and so are left out here):
// on a steep slope that negative base, scaled up by the slope's light, must
// not run into the tone map's pole and come out as a white flash. The
// channel stays dark wherever its base is negative.
class RippleOnASteepSlope : public SimulatedPictures, public ::testing::WithParamInterface<double> {};

TEST_P(RippleOnASteepSlope, ANegativePaletteChannelStaysDark) {
    constexpr double kRise = 1.3; // per cell, along x: a slope of 2.6 everywhere
    std::vector<float> state(kRippleBufferFloats, 0.0f);
    state[0] = 128.0f;
    state[1] = 72.0f;
    for (int j = 0; j < 72; ++j) {
        for (int i = 0; i < 128; ++i) state[4 + j * 128 + i] = static_cast<float>(kRise * i);
    }
    FractalParams params = paramsOfSize(kW, kH);
    params.paletteId = GetParam();
    EngineFrame frame = frameOf("ripple", params, 1.0);
    const UniformValues u = frame.layerA.uniforms;
    frame.layerA.simulationState = state;
    engine.render(frame);
    const QImage picture = readTarget(gl(), engine);

    int dipping = 0;
    // Away from the grid's ends, where the slope flattens.
    for (int x = 2; x < kW - 2; ++x) {
        const double h = kRise * ((x + 0.5) / kW * 128.0 - 0.5);
        const PaletteRgb base = velmora::palette(0.5 + 0.5 * h + u.paletteOffset, u.paletteId, u.paletteSeed);
        const Rgba p = pixel(picture, x, kH / 2);
        for (const auto& [value, shown] : {std::pair{base.r, p.r}, std::pair{base.g, p.g}, std::pair{base.b, p.b}}) {
            if (value > -0.05) continue;
            ++dipping;
            EXPECT_LT(shown, 24) << "column " << x << ", palette base " << value;
        }
    }
    EXPECT_GT(dipping, 0) << "the palette never dips below 0 here: the case shows nothing";
}

INSTANTIATE_TEST_SUITE_P(SimulatedPictures, RippleOnASteepSlope,
                         ::testing::Values(0.0, 1.0, 4.0));

// The frame loop steps the waves around the scene's zones: with a zone over
// the left half of the surface, that half stays one flat tone while drips
// rough up the right half.
TEST_F(SimulatedPictures, FrameLoopHandsTheZonesToTheSimulation) {
    FractalEnginePool pool;
    FractalParams params = paramsOfSize(kW, kH);
    params.values = {{"iterations", 12.0}, {"cImag", 1.0}};
    FractalFrameLoop withZone(pool, "s", 0.0, nullptr, 5);
    withZone.setSurface("Surface", "ripple", params);
    const std::vector<ZonePtr> zones{std::make_shared<const ExclusionZone>(
        ExclusionZone{"z", "Zone", RectShape{0.25, 0.5, 0.5, 1.2, 0.0}, true, false})};
    withZone.setSurroundings(zones, SurfacePoints{}, nullptr);
    for (int i = 0; i < 180; ++i) ASSERT_TRUE(withZone.frame(i / 60.0, nullptr).drawn);
    const QImage picture = readTarget(gl(), *withZone.engine());

    const Rgba reference = pixel(picture, kW / 8, kH / 2);
    int unevenLeft = 0, unevenRight = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const int d = maxChannelDifference(pixel(picture, x, y), reference);
            if (x < kW / 2 - 3 && d > 1) ++unevenLeft;
            if (x > kW / 2 + 3 && d > 1) ++unevenRight;
        }
    }
    EXPECT_EQ(unevenLeft, 0);
    EXPECT_GT(unevenRight, 100);
    withZone.end();
    pool.dispose();
}

} // namespace
