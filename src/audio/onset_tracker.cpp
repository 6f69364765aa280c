/*
 * Scores each new band level from 0 to 1 in two ways: by its height above a running mean and by
 * its rise over roughly the last 0.15 s. Both are scaled by a running deviation. Samples must
 * arrive in time order, since the ring is trimmed and searched as if sorted.
 */
#include "audio/onset_tracker.hpp"

#include "audio/audio_math.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
constexpr double kMeanSeconds = 3.0;
constexpr double kMinDeviation = 0.06;
constexpr double kReferenceAge = 0.15;
constexpr double kKeepAge = kReferenceAge + 0.25;
} // namespace

OnsetTracker::Result OnsetTracker::update(double v, double t, double dt) {
    if (!primed_) {
        mean_ = v;
        meanSquare_ = v * v;
        primed_ = true;
    }
    const double k = 1.0 - std::exp(-dt / kMeanSeconds);
    mean_ += (v - mean_) * k;
    meanSquare_ += (v * v - meanSquare_) * k;
    double variance = std::max(0.0, meanSquare_ - mean_ * mean_);
    if (variance < 1e-9) variance = 0.0;
    const double s = std::max(std::sqrt(variance), kMinDeviation);

    if (count_ == kCapacity) dropOldest();
    samples_[(head_ + count_) % kCapacity] = {t, v};
    ++count_;
    while (count_ > 2 && at(1).time <= t - kKeepAge) dropOldest();

    // Stands in as the reference while no sample is 0.15 s old yet.
    double reference = at(0).value;
    for (std::size_t i = count_; i-- > 0;) {
        if (at(i).time <= t - kReferenceAge) {
            reference = at(i).value;
            break;
        }
    }

    return {audiomath::clamp01((v - mean_ - 0.000001) / (1.5 * s)),
            audiomath::clamp01((v - reference - 0.000001) / (2.0 * s))};
}

} // namespace velmora
