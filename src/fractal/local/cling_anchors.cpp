#include "fractal/local/cling_anchors.hpp"

#include <cstddef>

namespace velmora {

namespace {

// Exactly the same place: the outlines of an unchanged zone seen through
// unchanged corners are computed the same way, to the last bit.
bool samePlace(const ObstacleSegment& a, const ObstacleSegment& b) {
    return a.isZone() == b.isZone() && a.ax == b.ax && a.ay == b.ay && a.tx == b.tx && a.ty == b.ty && a.nx == b.nx &&
           a.ny == b.ny && a.len == b.len;
}

} // namespace

ClingAnchors::ClingAnchors() { segments_.reserve(kMaxObstacleSegments + kMaxMaskOutlinePoints); }

int ClingAnchors::carry(int wall, const ObstacleList& list) const {
    if (wall < 0 || wall >= static_cast<int>(segments_.size())) return -1;
    const ObstacleSegment& old = segments_[static_cast<std::size_t>(wall)];
    const auto& now = list.segments;
    // Mostly where it was, or shifted by the outlines added or removed before it.
    if (wall < static_cast<int>(now.size()) && samePlace(now[static_cast<std::size_t>(wall)], old)) return wall;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (samePlace(now[i], old)) return static_cast<int>(i);
    }
    return -1;
}

void ClingAnchors::adopt(const ObstacleList& list) {
    segments_.assign(list.segments.begin(), list.segments.end());
    generation_ = list.generation;
}

} // namespace velmora
