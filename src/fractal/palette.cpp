/*
 * Computes palette colours as one cosine wave per channel, with the wave's coefficients taken from
 * a fixed table or hashed from a seed. A fractional palette index evaluates two neighbouring
 * palettes at the same t and blends the results. Lookups that match nothing fall back to the first
 * table row instead of failing.
 */
#include "fractal/palette.hpp"

#include <cmath>

namespace velmora {

namespace {

constexpr double kTwoPi = 6.28318530718; // the shaders' constant, kept identical

double fract(double x) { return x - std::floor(x); }

double channel(double a, double b, double c, double d, double t)
{
    // The result can leave 0 to 1: Fire's red at t = 0 is 0.55 + 0.5 × cos 0 = 1.05.
    return a + b * std::cos(kTwoPi * (c * t + d));
}

} // namespace

const std::vector<Palette>& palettes()
{
    // The first row must keep its coefficients, because paletteCoefficients dereferences them as
    // its fallback.
    static const std::vector<Palette> table = {
        {0, "Monochrome", "Monochrome", "linear-gradient(90deg, #162626, #4a8080, #e8fbfb)",
         PaletteCoefficients{{0.25, 0.35, 0.35}, {0.35, 0.45, 0.45}, {1.0, 1.0, 1.0}, {0.55, 0.58, 0.6}}},
        {1, "Fire", "Feu", "linear-gradient(90deg, #330f00, #cc5500, #ffdd88)",
         PaletteCoefficients{{0.55, 0.35, 0.2}, {0.5, 0.4, 0.3}, {1.0, 0.8, 0.6}, {0.0, 0.1, 0.2}}},
        {2, "Ocean", "Océan", "linear-gradient(90deg, #0a2a40, #2a7aa0, #cfeeff)",
         PaletteCoefficients{{0.2, 0.4, 0.55}, {0.2, 0.35, 0.5}, {1.0, 0.9, 0.8}, {0.5, 0.55, 0.6}}},
        {3, "Toxic", "Toxique", "linear-gradient(90deg, #1a2600, #7acc00, #e8ffb3)",
         PaletteCoefficients{{0.4, 0.55, 0.2}, {0.4, 0.5, 0.2}, {1.2, 1.0, 0.6}, {0.3, 0.4, 0.1}}},
        {4, "Neon", "Néon", "linear-gradient(90deg, #24003a, #ff33aa, #33ccff)",
         PaletteCoefficients{{0.5, 0.5, 0.5}, {0.6, 0.4, 0.7}, {1.0, 1.0, 1.5}, {0.8, 0.4, 0.2}}},
        {5, "Grayscale", "Niveaux de gris", "linear-gradient(90deg, #050505, #808080, #fafafa)",
         PaletteCoefficients{{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}}},
        {6, "Random", "Aléatoire", "conic-gradient(from 90deg, #ff4d6d, #ffd166, #06d6a0, #4d7cff, #ff4d6d)",
         std::nullopt},
    };
    return table;
}

std::string frenchPaletteName(std::string_view name)
{
    for (const auto& p : palettes()) {
        if (p.name == name) return p.frenchName;
    }
    return std::string(name);
}

double paletteHash(double x)
{
    return fract(std::sin(x * 12.9898) * 43758.5453);
}

PaletteCoefficients paletteCoefficients(double pid, double seed)
{
    if (pid == kRandomPaletteId) {
        // Each coefficient hashes its own offset from the seed, so a given seed gives the same
        // palette each time. The scaling puts a and b between 0.3 and 0.7, c between 0.5 and 2,
        // and d between 0 and 1.
        const auto h = [seed](int k) { return paletteHash(seed + k); };
        return PaletteCoefficients{
            {h(1) * 0.4 + 0.3, h(2) * 0.4 + 0.3, h(3) * 0.4 + 0.3},
            {h(4) * 0.4 + 0.3, h(5) * 0.4 + 0.3, h(6) * 0.4 + 0.3},
            {h(7) * 1.5 + 0.5, h(8) * 1.5 + 0.5, h(9) * 1.5 + 0.5},
            {h(10), h(11), h(12)},
        };
    }
    const auto& table = palettes();
    for (const auto& p : table) {
        // Ids are compared exactly, so a fractional pid matches no row; blending belongs to
        // palette().
        if (p.coefficients && pid == p.id) return *p.coefficients;
    }
    return *table.front().coefficients;
}

PaletteRgb paletteColor(double t, double pid, double seed)
{
    const PaletteCoefficients k = paletteCoefficients(pid, seed);
    return PaletteRgb{channel(k.a.r, k.b.r, k.c.r, k.d.r, t), channel(k.a.g, k.b.g, k.c.g, k.d.g, t),
               channel(k.a.b, k.b.b, k.c.b, k.d.b, t)};
}

PaletteRgb palette(double t, double paletteIndex, double seed)
{
    // Index 2.25 gives 75 % Ocean and 25 % Toxic. Above 6 the second palette has id 7, which is
    // not in the table, so Random fades towards Monochrome.
    const double id0 = std::floor(paletteIndex);
    const double blend = paletteIndex - id0;
    const PaletteRgb x = paletteColor(t, id0, seed);
    const PaletteRgb y = paletteColor(t, id0 + 1.0, seed);
    // mix() as the shaders write it: x × (1 − a) + y × a, exact at a = 0.
    return PaletteRgb{x.r * (1.0 - blend) + y.r * blend, x.g * (1.0 - blend) + y.g * blend,
               x.b * (1.0 - blend) + y.b * blend};
}

} // namespace velmora
