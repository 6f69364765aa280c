#pragma once
// Tempo estimate of a soundtrack, derived once from its kick curve: a steady
// grid of beats that gives the beat count and phase at any instant.

#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

struct BeatPosition {
    double phase = 0.0;      // 0..<1 inside the current beat, 0 on the beat
    std::int64_t index = 0;  // beat count, negative before the first beat
};

struct BeatGrid {
    double bpm = 0.0;           // 70..180 in steps of 0.5
    double periodFrames = 0.0;  // frames per beat
    double offsetFrames = 0.0;  // frame position of a beat, 0..<periodFrames
    double frameRate = 0.0;

    BeatPosition positionAt(double t) const;
};

// None for curves shorter than six seconds, silent curves, or curves without
// a periodic component.
std::optional<BeatGrid> computeBeatGrid(std::span<const double> kick, double frameRate);

} // namespace velmora
