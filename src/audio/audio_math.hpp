#pragma once
// Small numeric rules shared by the analyses. Kept in their own namespace so
// that files with helpers of the same name elsewhere do not clash with them.

#include <cmath>

namespace velmora::audiomath {

// x limited to 0..1; NaN reads as 0.
inline double clamp01(double x) {
    if (!(x > 0.0)) return 0.0;
    return x < 1.0 ? x : 1.0;
}

inline double clamp(double x, double lo, double hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

// Half-up rounding, the rounding the analyses' formulas are written with
// (round(-0.5) is 0, round(2.5) is 3).
inline double roundHalfUp(double x) {
    return std::floor(x + 0.5);
}

// Moves `current` towards `target` with time constant `rise` when the target
// is above, `fall` otherwise.
inline double ease(double current, double target, double dt, double rise, double fall) {
    const double tau = target > current ? rise : fall;
    return current + (target - current) * (1.0 - std::exp(-dt / tau));
}

// Step between two analysis calls: the first call counts as one display frame,
// later gaps are limited so that a stall does not blow the envelopes away.
inline constexpr double kFirstStep = 1.0 / 60.0;
inline constexpr double kMinStep = 0.001;
inline constexpr double kMaxStep = 0.25;

inline double stepSince(double previous, double now) {
    const double d = now - previous;
    if (!(d > kMinStep)) return kMinStep;  // also a NaN clock
    return d < kMaxStep ? d : kMaxStep;
}

} // namespace velmora::audiomath
