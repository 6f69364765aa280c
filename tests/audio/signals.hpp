#pragma once
// Synthetic test signals, sample by sample, as functions of time in seconds.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace velmora::testsignals {

inline float sine(double hz, double amplitude, double t) {
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * t));
}

// 0 before `start`, rising to 1 over `seconds` (no click at the onset).
inline double fadeIn(double start, double seconds, double t) {
    if (t < start) return 0.0;
    return std::min(1.0, (t - start) / seconds);
}

// A bass drum hit: a 60 Hz burst with a fast decay, starting at `start`.
inline float kickAt(double start, double t) {
    const double u = t - start;
    if (u < 0.0 || u > 0.25) return 0.0f;
    return static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 60.0 * u) * std::exp(-u * 18.0));
}

// Kicks every `period` seconds from `first`.
inline float kicks(double period, double first, double t) {
    if (t < first) return 0.0f;
    const double k = std::floor((t - first) / period);
    return kickAt(first + k * period, t);
}

// Deterministic white noise.
class Noise {
public:
    explicit Noise(double amplitude, std::uint32_t seed = 7) : amplitude_(amplitude), rng_(seed) {}
    float next() { return static_cast<float>(amplitude_ * dist_(rng_)); }

private:
    double amplitude_;
    std::mt19937 rng_;
    std::uniform_real_distribution<double> dist_{-1.0, 1.0};
};

template <typename Fn>
std::vector<float> render(double rate, double seconds, Fn fn) {
    const auto n = static_cast<std::size_t>(std::llround(rate * seconds));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = fn(static_cast<double>(i) / rate);
    return out;
}

} // namespace velmora::testsignals
