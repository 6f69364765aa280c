#pragma once

// The seven colour palettes and a CPU rendition of the palette functions
// that every generator shader carries. The CPU version exists so that the
// formula can be tested and reused for previews; it follows the shaders'
// arithmetic but in double precision.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct PaletteRgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    friend bool operator==(const PaletteRgb&, const PaletteRgb&) = default;
};

// Per channel: a + b × cos(2π × (c × t + d)).
struct PaletteCoefficients {
    PaletteRgb a;
    PaletteRgb b;
    PaletteRgb c;
    PaletteRgb d;
    friend bool operator==(const PaletteCoefficients&, const PaletteCoefficients&) = default;
};

struct Palette {
    int id = 0;
    std::string name;        // stored and internal name
    std::string frenchName;  // what the interface shows
    std::string preview;     // swatch background, a gradient in CSS notation
    std::optional<PaletteCoefficients> coefficients; // none for Random: drawn from the seed
};

inline constexpr int kPaletteCount = 7;
inline constexpr int kRandomPaletteId = 6;

// The seven palettes, by id.
const std::vector<Palette>& palettes();

// French name of a palette `name`; an unknown name as it stands.
std::string frenchPaletteName(std::string_view name);

// fract(sin(x × 12.9898) × 43758.5453)
double paletteHash(double x);

// The coefficient row of palette `pid`: Random draws it from `seed`; 0 and
// every value that is not a palette id give the Monochrome row.
PaletteCoefficients paletteCoefficients(double pid, double seed);

// Unclamped colour of palette `pid` at t.
PaletteRgb paletteColor(double t, double pid, double seed);

// A fractional palette index crossfades between floor(id) and floor(id) + 1.
PaletteRgb palette(double t, double paletteIndex, double seed);

} // namespace velmora
