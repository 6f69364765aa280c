#pragma once

// Rain: drops that fall, drift in the wind, bounce off the zones or cling to
// them and run down their outlines, swell and drip under overhangs, and
// splash on impact. Lives in the surface's unit square (y down).
//
// Fixed slots, no allocation in step or pack. One state per layer per frame
// loop; not shared between threads.

#include "fractal/local/cling_anchors.hpp"
#include "fractal/local/obstacle_outlines.hpp"
#include "fractal/local/random_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

inline constexpr int kMaxDrops = 480;
inline constexpr int kMaxSplashes = 640;
inline constexpr std::size_t kRainBufferFloats = 8996;
// Float offsets in the packed buffer.
inline constexpr std::size_t kRainDropsOffset = 36;
inline constexpr std::size_t kRainSplashesOffset = 36 + 8 * kMaxDrops; // 3876

struct RainDrop {
    double x = 0.0, y = 0.0;
    double vx = 0.0, vy = 0.0;
    double size = 1.0;
    int wall = -1; // clinging segment, -1 falling
    double wallS = 0.0, wallV = 0.0;
    double wallDir = 1.0;
    double stickPause = 0.0;
};

struct RainSplash {
    double sx = 0.0, sy = 0.0, svx = 0.0, svy = 0.0;
    double slife = 0.0, smax = 0.0;
    double ssize = 0.0;
};

struct RainState {
    explicit RainState(std::uint64_t seed); // every drop placed at random, vy = 0.2

    std::array<RainDrop, kMaxDrops> drops;
    std::array<RainSplash, kMaxSplashes> splashes;
    int nextSplash = 0; // ring index
    double t = 0.0;
    ClingAnchors anchors; // the list the clinging drops' segments belong to
    RandomSource random;
};

struct RainParams {
    int drops = 150;       // round(Drops), clamped by the catalogue
    double speed = 12.0;
    double bounce = 5.0;
    double trickle = 0.35;
};

struct RainAudio {
    double strength = 1.0;
    double burst = 0.0;
};

void rainStep(RainState& state, double dt, const RainParams& params, const ObstacleList& obstacles,
              const RainAudio& audio);

// Clears `buffer` (kRainBufferFloats floats) and writes the active drops and
// the live splashes.
void rainPack(const RainState& state, int dropCount, std::span<float> buffer, double length);

} // namespace velmora
