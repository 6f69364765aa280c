#pragma once

// The endless dive of `mandel-dive`: its seven target points on the
// Mandelbrot boundary, the tables computed from them in double precision
// (reference orbits, cycle multipliers ρ, detail centres) and the GLSL
// constants text injected into the dive shader.

#include <complex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A Misiurewicz point c: the orbit of 0 under z → z² + c reaches, after
// `preperiod` steps, a cycle of length `period`.
struct DiveTarget {
    std::string name;
    double re = 0.0;
    double im = 0.0;
    int preperiod = 0;
    int period = 1;
};

struct DiveMeta {
    int offset = 0;   // first orbit point of the target in the orbit table
    int preperiod = 0;
    int period = 0;
    friend bool operator==(const DiveMeta&, const DiveMeta&) = default;
};

struct DiveRho {
    double logAbs = 0.0;  // ln |ρ|: one loop step descends by a factor |ρ|
    double arg = 0.0;     // arg ρ: and turns by this angle
    double detailX = 0.0; // offset, in view heights, to where the boundary is dense; within [-0.3, 0.3]
    double detailY = 0.0;
};

struct DiveTables {
    std::vector<std::complex<double>> orbit; // Z0 = 0 … Z(preperiod + period − 1) of each target, in order
    std::vector<DiveMeta> meta;
    std::vector<DiveRho> rho;
};

// Height of the view, in the complex plane, at the top of each loop step.
inline constexpr double kDiveStartScale = 1e-7;

// The line of the dive shader replaced by the constants text.
inline constexpr std::string_view kDiveTablesMarker = "// @DIVE_TABLES@";

// The seven targets, in "Spot" order (Spot 1 is the first).
const std::vector<DiveTarget>& diveTargets();

// Computes the tables for any list of targets (double precision throughout).
DiveTables computeDiveTables(std::span<const DiveTarget> targets);

// The tables of diveTargets(), computed once on first use.
const DiveTables& diveTables();

// A number as a shader float literal: "0.0" below 1e-30 in magnitude (and
// for NaN and infinities, which shaders cannot take),
// else 9 significant digits (halves rounded away from zero), fixed notation
// for decimal exponents −6..8 and "d.dddddddde-7" otherwise (no plus sign,
// no leading zero), with ".0" appended when neither a point nor an exponent
// was written.
std::string formatShaderFloat(double value);

// The five GLSL declarations DIVE_POINT_COUNT, START_SCALE, DIVE_ORBIT,
// DIVE_META and DIVE_RHO, one per line, arrays one element per line.
std::string diveConstantsText(const DiveTables& tables);

// The text for diveTables(), built once.
const std::string& diveConstantsText();

// Replaces the first occurrence of the marker with the constants text;
// a source without the marker comes back unchanged.
std::string injectDiveTables(std::string_view shaderSource);

// Seconds of the clock that one loop of the dive lasts at a given dive speed:
// ln|ρ| / (0.06 × dive). Infinite when the dive speed is 0.
double diveLoopSeconds(const DiveRho& rho, double diveSpeed);

// Where the dive shader's view is at clock t: the phase of the loop (0..<1),
// the depth in loop steps, the view height and its angle. A CPU mirror of the
// shader's arithmetic, for tests and tools.
struct DiveView {
    double phase = 0.0;
    double depth = 0.0;
    double height = 0.0;
    double angle = 0.0;
};
DiveView diveView(const DiveRho& rho, double t, double diveSpeed, double pulse, double zoom, double rotation);

} // namespace velmora
