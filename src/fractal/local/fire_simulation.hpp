#pragma once

// Fire: flame and ember particles that rise from the bottom (or from the top
// of a zone lying at the bottom), slide along the zones and the surface's
// own shape mask, and lick up the side edges; drawn as capsules. Lives in
// the surface's unit square (y down).
//
// A fixed ring of particles, no allocation in step or pack. One state per
// layer per frame loop; not shared between threads.

#include "fractal/local/obstacle_outlines.hpp"
#include "fractal/local/random_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

inline constexpr int kMaxFireParticles = 700;
inline constexpr std::size_t kFireBufferFloats = 8404;

struct FireParticle {
    double x = 0.0, y = 0.0;
    double vx = 0.0, vy = 0.0;
    double life = 0.0, initialLife = 1.0;
    double size = 0.0;
    bool ember = false;
    bool alive = false;
};

struct FireState {
    explicit FireState(std::uint64_t seed);

    std::array<FireParticle, kMaxFireParticles> particles{};
    int next = 0; // ring: the slot the next particle takes
    double flameAccumulator = 0.0;
    double emberAccumulator = 0.0;
    double prevKick = 0.0, prevHat = 0.0;
    double t = 0.0;
    RandomSource random;
};

struct FireParams {
    double flames = 6.0;
    double height = 0.6;
    double turbulence = 4.0;
    double embers = 0.4;
};

struct FireAudio {
    double bass = 0.0, kick = 0.0, hat = 0.0;
    std::span<const float> bands; // the spectrum; fewer than 8 values: none
    double bandGain = 0.0;
};

// `obstacles`: the fire's list (withMaskOutline), whose mask segments count
// as zone segments.
void fireStep(FireState& state, double dt, const FireParams& params, const ObstacleList& obstacles,
              const FireAudio& audio);

void firePack(const FireState& state, std::span<float> buffer);

} // namespace velmora
