#pragma once
// Per-surface shaping of raw audio features: each of the six levels is taken
// relative to its own peak of the last few seconds, with an almost instant
// rise and a release of 70 to 160 ms, so that the picture reacts crisply
// however loud the source is.
//
// Threading: one shaper per generator surface, used from that surface's
// frame loop only. `shape` allocates nothing.

#include "audio/audio_features.hpp"

#include <array>

namespace velmora {

class FeatureShaper {
public:
    // Shaped features of raw record r at time t (seconds), or null when r is
    // null. Losing the features resets the levels and the clock but keeps the
    // peaks. The returned record is the shaper's own, overwritten by the next
    // call; waveform, spectrum, beat and history pass through unchanged.
    const AudioFeatures* shape(const AudioFeatures* r, double t);

private:
    static constexpr std::size_t kCount = 6;  // bass, mid, treble, kick, snare, hat
    std::array<double, kCount> peak_{};
    std::array<double, kCount> level_{};
    bool running_ = false;
    double lastTime_ = -1.0;
    AudioFeatures out_;
};

} // namespace velmora
