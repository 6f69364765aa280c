#pragma once

// Waves: a 128 x 72 height field under a damped wave equation, fed by timed
// drips and the music, reflecting off the surface's edges and off the zones
// (cells inside a zone are blocked and stay flat). Lives in the surface's
// unit square (y down; row 0 is the top).
//
// Fixed arrays, no allocation in step or pack. One state per layer per frame
// loop; not shared between threads.

#include "fractal/local/obstacle_outlines.hpp"
#include "fractal/local/random_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

inline constexpr int kRippleGridW = 128;
inline constexpr int kRippleGridH = 72;
inline constexpr std::size_t kRippleCells = static_cast<std::size_t>(kRippleGridW) * kRippleGridH;
inline constexpr std::size_t kRippleBufferFloats = 9220;
inline constexpr int kRippleBands = 8;

struct RippleState {
    explicit RippleState(std::uint64_t seed); // flat water

    std::array<float, kRippleCells> h{};
    std::array<float, kRippleCells> v{};
    std::array<std::uint8_t, kRippleCells> blocked{};
    std::uint64_t obstacleGeneration = 0; // list the flags were computed from; 0 none yet
    double accumulator = 0.0;             // wave sub-steps
    double dripTimer = 0.0;
    double prevKick = 0.0, prevSnare = 0.0, prevHat = 0.0;
    std::array<double, kRippleBands> prevBands{};
    double t = 0.0;
    RandomSource random;
};

struct RippleParams {
    double dripRate = 4.0;
    double speed = 14.0;
    double damping = 5.0;
    double swell = 0.5;
    double zoom = 1.0;
};

struct RippleAudio {
    double bass = 0.0, kick = 0.0, treble = 0.0, snare = 0.0, hat = 0.0;
    std::span<const float> bands; // the spectrum; fewer than 8 values: none
    double bandGain = 0.0;
};

void rippleStep(RippleState& state, double dt, const RippleParams& params, const ObstacleList& obstacles,
                const RippleAudio& audio);

// One drip: adds a bump amount * exp(-d^2 / radius^2) (d in cells from the
// point (x, y) of the unit square; radius in cells, at least 0.8) to every
// free cell within ceil(2.5 radius) cells, heights held to +-3. Blocked cells
// are left alone, as flagged by the last step. The step's drips and the
// music all come through here; tests use it to start a wave by hand.
void rippleImpulse(RippleState& state, double x, double y, double amount, double radius);

// 128, 72, 0, 0, then the 9216 heights row-major from the top row.
void ripplePack(const RippleState& state, std::span<float> buffer);

} // namespace velmora
