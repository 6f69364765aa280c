#pragma once

// The simulations' random numbers: a small seeded generator (splitmix64),
// so that a state started from a given seed and stepped with the same inputs
// always gives the same pictures (tests, velmora-cli render --time).
//
// Plain value: copying it copies the sequence. Not shared between threads.

#include <cstdint>

namespace velmora {

class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed = 0x5EEDu) : state_(seed) {}

    // Uniform in [0, 1).
    double next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

    // Uniform in [a, b).
    double uniform(double a, double b) { return a + (b - a) * next(); }

private:
    std::uint64_t state_;
};

} // namespace velmora
