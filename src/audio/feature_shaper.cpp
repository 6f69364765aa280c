/*
 * Shapes six levels in two stages: each input is divided by its own slowly decaying peak, then
 * followed by an exponential smoother that rises faster than it falls. Peaks, levels and the last
 * time carry over from call to call, so each result depends on the calls before it.
 */
#include "audio/feature_shaper.hpp"

#include "audio/audio_math.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
constexpr double kPeakSeconds = 4.0;
// Least divisor for quiet input: a value of 0.1 whose peak is also 0.1 gives 0.25, not 1.
constexpr double kPeakFloor = 0.4;
constexpr double kRise = 0.006;
// Releases in the order bass, mid, treble, kick, snare, hat.
constexpr std::array<double, 6> kRelease{0.16, 0.12, 0.10, 0.09, 0.09, 0.07};
} // namespace

const AudioFeatures* FeatureShaper::shape(const AudioFeatures* r, double t) {
    if (!r) {
        running_ = false;
        lastTime_ = -1.0;
        level_.fill(0.0);
        return nullptr;
    }
    const double dt = running_ ? audiomath::stepSince(lastTime_, t) : audiomath::kFirstStep;
    running_ = true;
    lastTime_ = t;

    const std::array<double, kCount> input{r->bass, r->mid, r->treble, r->kick, r->snare, r->hat};
    for (std::size_t i = 0; i < kCount; ++i) {
        const double v = input[i];
        peak_[i] = std::max(v, peak_[i] * std::exp(-dt / kPeakSeconds));
        const double x = audiomath::clamp01(v / std::max(peak_[i], kPeakFloor));
        const double tau = x > level_[i] ? kRise : kRelease[i];
        // Covers the share 1 - exp(-dt / tau) of the gap, about 63% when dt equals tau, so a long
        // step approaches x without overshooting.
        level_[i] += (x - level_[i]) * (1.0 - std::exp(-dt / tau));
    }

    out_.bass = level_[0];
    out_.mid = level_[1];
    out_.treble = level_[2];
    out_.kick = level_[3];
    out_.snare = level_[4];
    out_.hat = level_[5];
    out_.waveform = r->waveform;
    out_.spectrum = r->spectrum;
    out_.beat = r->beat;
    out_.beatIndex = r->beatIndex;
    out_.spectrumHistory = r->spectrumHistory;
    return &out_;
}

} // namespace velmora
