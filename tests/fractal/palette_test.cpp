/*
 * Pins the colours produced by the palette code, from the table of named palettes up to a finished
 * RGB value. An id and a seed select a row of cosine coefficients, paletteColor evaluates that row
 * at t, and palette blends two neighbouring colours when the index is fractional. The seed matters
 * most for Random, whose row is computed from it instead of stored. Expected numbers are written
 * out or rebuilt from lower-level functions, so a change in the hash, a row or the blend shows up
 * here.
 */
#include "fractal/palette.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

void expectRgbNear(const PaletteRgb& got, const PaletteRgb& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(got.r, expected.r, tolerance);
    EXPECT_NEAR(got.g, expected.g, tolerance);
    EXPECT_NEAR(got.b, expected.b, tolerance);
}

// Weights as in GLSL's mix: a = 0 gives x and a = 1 gives y, so a = 0.25 is three quarters x.
// Nothing is clamped, because palette colours may leave [0, 1].
PaletteRgb mix(const PaletteRgb& x, const PaletteRgb& y, double a)
{
    return {x.r * (1 - a) + y.r * a, x.g * (1 - a) + y.g * a, x.b * (1 - a) + y.b * a};
}

TEST(Palettes, NamesAndPreviews)
{
    struct Case {
        int id;
        const char* name;
        const char* french;
        const char* preview;
    };
    const Case cases[] = {
        {0, "Monochrome", "Monochrome", "linear-gradient(90deg, #162626, #4a8080, #e8fbfb)"},
        {1, "Fire", "Feu", "linear-gradient(90deg, #330f00, #cc5500, #ffdd88)"},
        {2, "Ocean", "Océan", "linear-gradient(90deg, #0a2a40, #2a7aa0, #cfeeff)"},
        {3, "Toxic", "Toxique", "linear-gradient(90deg, #1a2600, #7acc00, #e8ffb3)"},
        {4, "Neon", "Néon", "linear-gradient(90deg, #24003a, #ff33aa, #33ccff)"},
        {5, "Grayscale", "Niveaux de gris", "linear-gradient(90deg, #050505, #808080, #fafafa)"},
        {6, "Random", "Aléatoire", "conic-gradient(from 90deg, #ff4d6d, #ffd166, #06d6a0, #4d7cff, #ff4d6d)"},
    };
    // Fatal on purpose: the loop below indexes palettes() by id, which would read past the end of
    // a shorter table.
    ASSERT_EQ(palettes().size(), static_cast<std::size_t>(kPaletteCount));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Palette& p = palettes()[static_cast<std::size_t>(c.id)];
        EXPECT_EQ(p.id, c.id);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.frenchName, c.french);
        EXPECT_EQ(p.preview, c.preview);
        // Random has no stored row, since its coefficients depend on the seed passed at lookup.
        EXPECT_EQ(p.coefficients.has_value(), c.id != kRandomPaletteId);
        EXPECT_EQ(frenchPaletteName(c.name), c.french);
    }
    // A name without a translation comes back unchanged, and the match is case-sensitive, so
    // "fire" is not turned into "Feu".
    EXPECT_EQ(frenchPaletteName("Sunset"), "Sunset");
    EXPECT_EQ(frenchPaletteName("fire"), "fire");
}

TEST(Palettes, CoefficientRows)
{
    EXPECT_EQ(paletteCoefficients(1, 1),
              (PaletteCoefficients{{0.55, 0.35, 0.2}, {0.5, 0.4, 0.3}, {1.0, 0.8, 0.6}, {0.0, 0.1, 0.2}}));
    EXPECT_EQ(paletteCoefficients(4, 1),
              (PaletteCoefficients{{0.5, 0.5, 0.5}, {0.6, 0.4, 0.7}, {1.0, 1.0, 1.5}, {0.8, 0.4, 0.2}}));
    // Every value that is not a palette id reads the Monochrome row.
    const PaletteCoefficients mono = paletteCoefficients(0, 1);
    EXPECT_EQ(mono, (PaletteCoefficients{{0.25, 0.35, 0.35}, {0.35, 0.45, 0.45}, {1.0, 1.0, 1.0}, {0.55, 0.58, 0.6}}));
    for (double pid : {7.0, 8.0, -1.0, 2.5, 1000.0}) EXPECT_EQ(paletteCoefficients(pid, 1), mono) << pid;
}

TEST(Palettes, RandomRowIsDrawnFromTheSeed)
{
    // Each channel hashes the seed plus its own offset: a.r uses +1, b.b +6, c.g +8 and d.b +12,
    // which follows the order a, b, c, d with r, g, b inside each. Reordering the draws would
    // change the colours of every saved seed.
    for (double seed : {0.0, 1.0, 2.0, 417.25, 999.9}) {
        SCOPED_TRACE(seed);
        const PaletteCoefficients k = paletteCoefficients(kRandomPaletteId, seed);
        EXPECT_DOUBLE_EQ(k.a.r, paletteHash(seed + 1) * 0.4 + 0.3);
        EXPECT_DOUBLE_EQ(k.b.b, paletteHash(seed + 6) * 0.4 + 0.3);
        EXPECT_DOUBLE_EQ(k.c.g, paletteHash(seed + 8) * 1.5 + 0.5);
        EXPECT_DOUBLE_EQ(k.d.b, paletteHash(seed + 12));
        // A hash in [0, 1) times 0.4 plus 0.3 lies in [0.3, 0.7), hence the strict upper bound.
        for (double v : {k.a.r, k.a.g, k.a.b, k.b.r, k.b.g, k.b.b}) {
            EXPECT_GE(v, 0.3);
            EXPECT_LT(v, 0.7);
        }
        for (double v : {k.c.r, k.c.g, k.c.b}) {
            EXPECT_GE(v, 0.5);
            EXPECT_LT(v, 2.0);
        }
    }
    EXPECT_NE(paletteCoefficients(kRandomPaletteId, 1), paletteCoefficients(kRandomPaletteId, 2));
    // The whole row of seed 0, from a separate double-precision computation.
    const PaletteCoefficients zero = paletteCoefficients(kRandomPaletteId, 0);
    // First entry worked out: paletteHash(1) = 0.921690389815, times 0.4 plus 0.3 gives
    // 0.668676155926.
    const double expected[12] = {0.668676155926, 0.322887267743, 0.523289035432, 0.449493485736,
                                 0.481391806484, 0.550434709195, 0.748370195217, 0.99366644983,
                                 1.309436825864, 0.97151235307,  0.821189569564, 0.179043742646};
    const double got[12] = {zero.a.r, zero.a.g, zero.a.b, zero.b.r, zero.b.g, zero.b.b,
                            zero.c.r, zero.c.g, zero.c.b, zero.d.r, zero.d.g, zero.d.b};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << "coefficient " << i;
    // fract() keeps the hash in [0, 1) also where the sine is negative.
    for (double x : {-7.0, -1.0, 0.0, 1.0, 2.0, 12.5, 1001.0}) {
        EXPECT_GE(paletteHash(x), 0.0) << x;
        EXPECT_LT(paletteHash(x), 1.0) << x;
    }
    EXPECT_NEAR(paletteHash(1.0), 0.921690389815, 1e-9);
}

// Fire's red channel has c = 1 and d = 0, so only a + b cos(2π t) remains. The expected value
// repeats the shortened constant 6.28318530718 because full-precision 2π would move the result by
// about 5e-14, more than the 1e-15 allowed.
TEST(Palettes, ColourFormula)
{
    // Grayscale: 0.5 + 0.5 cos(2π t), unclamped.
    expectRgbNear(paletteColor(0.0, 5, 1), {1.0, 1.0, 1.0});
    expectRgbNear(paletteColor(0.5, 5, 1), {0.0, 0.0, 0.0}, 1e-9);
    // Fire's red channel at t = 0.25: 0.55 + 0.5 cos(2π × 0.25).
    EXPECT_NEAR(paletteColor(0.25, 1, 1).r, 0.55 + 0.5 * std::cos(6.28318530718 * 0.25), 1e-15);
}

TEST(Palettes, FractionalIndexCrossfadesNeighbours)
{
    const double seed = 3.0;
    struct Case {
        double index;
        double lower;
        double upper;
        double blend;
    };
    // The lower neighbour is the floor of the index and the blend is the remainder: 5.25 gives 5,
    // 6 and 0.25. For -0.5 the floor is -1, written as 0 here since both read the same row.
    const Case cases[] = {
        {6.5, 6, 0, 0.5},   // Random half-way to the row of "7", which is Monochrome
        {5.25, 5, 6, 0.25}, // three quarters Grayscale, one quarter Random
        {1.5, 1, 2, 0.5},
        {-0.5, 0, 0, 0.5},  // both neighbours read Monochrome
    };
    for (double t : {0.0, 0.17, 0.5, 0.93}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "t " << t << " index " << c.index);
            // The two finished colours are mixed, not their coefficient rows; the cosine is not
            // linear, so mixing rows would give other colours.
            expectRgbNear(palette(t, c.index, seed),
                          mix(paletteColor(t, c.lower, seed), paletteColor(t, c.upper, seed), c.blend));
        }
        // An integer index gives its palette exactly.
        for (int id = 0; id < kPaletteCount; ++id) EXPECT_EQ(palette(t, id, seed), paletteColor(t, id, seed));
    }
}

} // namespace
} // namespace velmora
