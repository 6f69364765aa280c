#pragma once

// Ivy: stems that grow up from the bottom edge, wander, branch, cling to the
// zones and creep along their outlines, and bear leaves; drawn as capsules.
// Lives in the surface's unit square (y down).
//
// Fixed slots and rings, no allocation in step or pack. One state per layer
// per frame loop; not shared between threads.

#include "fractal/local/cling_anchors.hpp"
#include "fractal/local/obstacle_outlines.hpp"
#include "fractal/local/random_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

inline constexpr int kMaxIvyTips = 72;
inline constexpr int kMaxIvyPieces = 1500;
inline constexpr int kMaxIvyLeaves = 420;
inline constexpr std::size_t kIvyBufferFloats = 23044;

struct IvyTip {
    double x = 0.0, y = 0.0;
    double heading = 0.0;
    double width = 0.0;
    int depth = 0;
    bool alive = false;
    int wall = -1; // clinging segment, -1 free
    double wallS = 0.0;
    double wallDir = 1.0;
    double travelled = 0.0; // since the last recorded piece
    double length = 0.0;
    double maxLength = 0.0;
    double lastX = 0.0, lastY = 0.0; // end of the last recorded piece
    double hue = 0.0;
};

struct IvyPiece {
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    double widthA = 0.0, widthB = 0.0;
    double birth = 0.0;
    double hue = 0.0;
};

struct IvyLeaf {
    double x = 0.0, y = 0.0;   // base
    double dx = 0.0, dy = 0.0; // unit direction
    double size = 0.0;
    double birth = 0.0;
    double hue = 0.0;
};

struct IvyState {
    explicit IvyState(std::uint64_t seed);

    std::array<IvyTip, kMaxIvyTips> tips{};
    std::array<IvyPiece, kMaxIvyPieces> pieces{};
    int pieceHead = 0, pieceCount = 0; // ring: head is the next slot written
    std::array<IvyLeaf, kMaxIvyLeaves> leaves{};
    int leafHead = 0, leafCount = 0;
    double t = 0.0;
    double rootTimer = 0.0;
    ClingAnchors anchors; // the list the clinging tips' segments belong to
    RandomSource random;
};

struct IvyParams {
    double maxDepth = 5.0;
    double growthSpeed = 14.0;
    double curl = 4.0;
    double leaves = 0.5;
};

struct IvyAudio {
    double bass = 0.0, kick = 0.0, treble = 0.0;
};

void ivyStep(IvyState& state, double dt, const IvyParams& params, const ObstacleList& obstacles,
             const IvyAudio& audio);

// Stem pieces oldest first, then the leaves (capsule_elements.hpp layout).
void ivyPack(const IvyState& state, std::span<float> buffer);

} // namespace velmora
