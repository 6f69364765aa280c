#pragma once
// Follows one band envelope and tells how far it stands above its running mean
// ("swell") and how fast it has just risen ("attack"), both against the
// band's own running deviation.
//
// Not thread-safe; allocation-free.

#include <array>
#include <cstddef>

namespace velmora {

class OnsetTracker {
public:
    struct Result {
        double swell = 0.0;   // 0..1
        double attack = 0.0;  // 0..1
    };

    // v: the band envelope; t: time in seconds; dt: the step since the last call.
    Result update(double v, double t, double dt);

private:
    struct Sample {
        double time;
        double value;
    };
    // At display rates the samples of the last 0.4 s fit many times over; if
    // calls ever come faster than that, the oldest samples are dropped first.
    static constexpr std::size_t kCapacity = 512;

    const Sample& at(std::size_t i) const { return samples_[(head_ + i) % kCapacity]; }
    void dropOldest() {
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }

    double mean_ = 0.0;
    double meanSquare_ = 0.0;
    bool primed_ = false;
    std::array<Sample, kCapacity> samples_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace velmora
