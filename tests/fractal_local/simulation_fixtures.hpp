#pragma once

// What the simulation tests share: a frame's time step, the obstacle lists
// they run among, and the packed picture that a seed gives after a run.

#include "fractal/local/obstacle_outlines.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace velmora::testing {

// One frame at 60 frames a second.
inline constexpr double kDt = 1.0 / 60.0;
inline constexpr double kPi = std::numbers::pi;

// Enabled zones of these shapes, in list order.
inline std::vector<ZonePtr> zonesOf(const std::vector<MaskShape>& shapes) {
    std::vector<ZonePtr> zones;
    for (const auto& shape : shapes) {
        zones.push_back(std::make_shared<const ExclusionZone>(ExclusionZone{"z", "Zone", shape, true, false}));
    }
    return zones;
}

// The outlines of zones of these shapes, then the surface's two side edges.
// The surface keeps its default corners, so a zone's coordinates are the
// surface's own.
inline ObstacleList obstaclesFor(const std::vector<MaskShape>& shapes) {
    return buildObstacleList(zonesOf(shapes), SurfacePoints{});
}

// The two side edges alone.
inline ObstacleList edgesOnly() { return obstaclesFor({}); }

// Steps a fresh state of `seed` through `frames` frames (`step(state,
// frame)`), then packs it into `floats` floats. The state lives on the heap:
// some hold thousands of slots.
template <typename State, typename Step, typename Pack>
std::vector<float> packedAfter(std::uint64_t seed, int frames, std::size_t floats, Step step, Pack pack) {
    const auto state = std::make_unique<State>(seed);
    for (int frame = 0; frame < frames; ++frame) step(*state, frame);
    std::vector<float> buffer(floats);
    pack(*state, buffer);
    return buffer;
}

// The same seed and inputs give the same picture and the next seed another.
// Returns the first picture for the caller's own checks.
template <typename State, typename Step, typename Pack>
std::vector<float> expectSeedDecides(std::uint64_t seed, int frames, std::size_t floats, Step step, Pack pack) {
    const auto first = packedAfter<State>(seed, frames, floats, step, pack);
    EXPECT_EQ(first, packedAfter<State>(seed, frames, floats, step, pack));
    EXPECT_NE(first, packedAfter<State>(seed + 1, frames, floats, step, pack));
    return first;
}

} // namespace velmora::testing
