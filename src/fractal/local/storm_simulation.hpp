#pragma once

// Lightning: bolts built by midpoint displacement that strike from the top
// onto the bottom edge or the tops of the zones, with branches, impact
// sparks, a double flash and a sky glow; drawn as capsules. Lives in the
// surface's unit square (y down).
//
// Fixed slots, no allocation in step or pack. One state per layer per frame
// loop; not shared between threads.

#include "fractal/local/obstacle_outlines.hpp"
#include "fractal/local/random_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

inline constexpr int kMaxStrikes = 8;
inline constexpr int kMaxBoltPieces = 1200;
inline constexpr std::size_t kStormBufferFloats = 14596;
inline constexpr double kStrikeLifetime = 0.9;

struct BoltPiece {
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    double widthA = 0.0, widthB = 0.0;
    double delay = 0.0;
};

struct Strike {
    int firstPiece = 0; // its pieces, in the state's shared piece pool
    int pieceCount = 0;
    double birth = 0.0;
    double strength = 1.0;
    double hue = 0.6;
    double startX = 0.0, startY = 0.0;
    double targetX = 0.0, targetY = 0.0;
    bool spark = false;
};

struct StormState {
    explicit StormState(std::uint64_t seed);

    // Live strikes oldest first; their pieces lie in `pieces` in the same
    // order, without gaps.
    std::array<Strike, kMaxStrikes> strikes{};
    int strikeCount = 0;
    std::array<BoltPiece, kMaxBoltPieces> pieces{};
    int pieceCount = 0;
    double t = 0.0;
    double idleTimer = 0.6;
    double prevKick = 0.0, prevSnare = 0.0, prevHat = 0.0;
    RandomSource random;
};

struct StormParams {
    double frequency = 3.0;
    double branching = 0.5;
    double jaggedness = 5.0;
    double thickness = 1.0;
};

struct StormAudio {
    double bass = 0.0, kick = 0.0, snare = 0.0, hat = 0.0;
};

// The double flash of a stroke at age `a` seconds.
double flashEnvelope(double a);

void stormStep(StormState& state, double dt, const StormParams& params, const ObstacleList& obstacles,
               const StormAudio& audio);

void stormPack(const StormState& state, std::span<float> buffer);

} // namespace velmora
