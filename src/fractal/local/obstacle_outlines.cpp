/*
 * Turns zones, surface corners, an optional warp mesh and an optional shape mask into the flat
 * list of segments that the simulations collide with. Each outline is flattened, thinned, mapped
 * into the unit square and appended as a linked ring, and the two side edges close the zone list.
 * Fire works on a copy of that list with the mask's ring added behind it. Every built list takes a
 * fresh generation number, which the cache uses to tell when the fire copy is out of date.
 */
#include "fractal/local/obstacle_outlines.hpp"

#include "geometry/homography.hpp"
#include "geometry/shape_geometry.hpp"
#include "geometry/warp_mesh.hpp"

#include <atomic>
#include <cmath>

namespace velmora {

namespace {

constexpr double kShortestSegment = 1e-6;
// Room kept for the two surface edges.
constexpr std::size_t kZoneSegmentRoom = kMaxObstacleSegments - 2;

// The increment comes first, so built lists start at 1 and 0 stays the mark of a default, never
// built list. The counter is atomic because it is shared by the whole process.
std::uint64_t nextGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Every g-th point from the first, g = ceil(count / limit).
Outline thinned(const Outline& outline, std::size_t limit) {
    if (outline.size() <= limit) return outline;
    // Rounding up keeps the result within the limit: 200 points with a limit of 96 give g = 3 and
    // 67 points kept.
    const std::size_t g = (outline.size() + limit - 1) / limit;
    Outline out;
    out.reserve(outline.size() / g + 1);
    for (std::size_t i = 0; i < outline.size(); i += g) out.push_back(outline[i]);
    return out;
}

// Appends the closed ring through `points` with normals on the side given by
// `sign` times the outline's orientation, linked in a ring.
void appendRing(std::vector<ObstacleSegment>& segments, const Outline& points, double flip) {
    double s = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        s += a.x * b.y - b.x * a.y;
    }
    // s is twice the signed area. With y down, the square (0,0), (1,0), (1,1), (0,1) gives s = 2,
    // so with flip 1 its top edge gets the normal (0, -1), out of the shape.
    const double sigma = (s > 0.0 ? 1.0 : -1.0) * flip;
    const std::size_t first = segments.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        // Guards the divisions by len below; written negated so that a NaN length is skipped too.
        if (!(len >= kShortestSegment)) continue;
        ObstacleSegment seg;
        seg.ax = a.x;
        seg.ay = a.y;
        seg.tx = dx / len;
        seg.ty = dy / len;
        seg.nx = sigma * seg.ty;
        seg.ny = -sigma * seg.tx;
        seg.len = len;
        segments.push_back(seg);
    }
    // Links are made only after the short segments are dropped, so the ring has no holes. With
    // first = 4 and count = 4, segment 4 gets prev 7 and next 5.
    const std::size_t count = segments.size() - first;
    for (std::size_t k = 0; k < count; ++k) {
        segments[first + k].prev = static_cast<int>(first + (k + count - 1) % count);
        segments[first + k].next = static_cast<int>(first + (k + 1) % count);
    }
}

void appendEdges(std::vector<ObstacleSegment>& segments) {
    segments.push_back({0.0, 0.0, 0.0, 1.0, -1.0, 0.0, 1.0, -1, -1});
    segments.push_back({1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0, -1, -1});
}

} // namespace

bool ObstacleList::hasZoneSegments() const {
    for (const auto& s : segments) {
        if (s.isZone()) return true;
    }
    return false;
}

ObstacleList buildObstacleList(const std::vector<ZonePtr>& zones, const SurfacePoints& corners, const WarpMesh* warp) {
    ObstacleList list;
    list.generation = nextGeneration();
    list.segments.reserve(kMaxObstacleSegments);
    const auto forward = computeHomography(corners);
    const auto inverse = forward ? invertHomography(*forward) : std::nullopt;
    // An even mesh draws the plain picture: the corners' inverse is exact.
    const std::optional<WarpInverse> bent =
        forward && warp && isValidWarpMesh(*warp) && !isEvenWarpMesh(*warp) ? std::optional<WarpInverse>(std::in_place, *warp, *forward)
                                                                           : std::nullopt;
    if (inverse) {
        for (const auto& zone : zones) {
            if (!zone || !zone->enabled) continue;
            const Outline points = thinned(flattenShape(zone->shape), kMaxZoneOutlinePoints);
            // A zone goes in whole or not at all, since a partial ring would leave it open; a
            // later, smaller zone may still fit.
            if (points.size() < 3 || list.segments.size() + points.size() > kZoneSegmentRoom) continue;
            Outline local;
            local.reserve(points.size());
            for (const Point& p : points) {
                // A point that cannot be mapped is left out and the ring closes across the gap.
                if (const auto q = bent ? bent->sourceNear(p) : applyHomography(*inverse, p)) local.push_back(*q);
            }
            if (local.size() < 3) continue;
            appendRing(list.segments, local, 1.0);
        }
    }
    appendEdges(list.segments);
    return list;
}

ObstacleList withMaskOutline(const ObstacleList& base, const SurfaceMask* mask) {
    ObstacleList list;
    list.generation = nextGeneration();
    list.segments.reserve(base.segments.size() + kMaxMaskOutlinePoints);
    // The base stays in front, so its prev and next indices remain valid in the copy.
    list.segments = base.segments;
    if (mask && mask->kind == MaskKind::Shape) {
        const Outline points = thinned(flattenShape(mask->shape), kMaxMaskOutlinePoints);
        if (points.size() >= 3) appendRing(list.segments, points, mask->invert ? 1.0 : -1.0);
    }
    return list;
}

const ObstacleList& ObstacleCache::obstacles(const std::vector<ZonePtr>& zones, const SurfacePoints& corners,
                                             const std::shared_ptr<const WarpMesh>& warp) {
    // The mesh is compared by pointer, so a change made in place goes unnoticed; pass a new object
    // instead.
    if (!built_ || zones != zones_ || !(corners == corners_) || warp != warp_) {
        list_ = buildObstacleList(zones, corners, warp.get());
        zones_ = zones;
        corners_ = corners;
        warp_ = warp;
        built_ = true;
    }
    return list_;
}

const ObstacleList& ObstacleCache::fireObstacles(const std::vector<ZonePtr>& zones, const SurfacePoints& corners,
                                                 const std::shared_ptr<const SurfaceMask>& mask,
                                                 const std::shared_ptr<const WarpMesh>& warp) {
    // Must come first: it may rebuild the base list, and the new generation then forces the fire
    // list to follow.
    const ObstacleList& base = obstacles(zones, corners, warp);
    if (!fireBuilt_ || fireBase_ != base.generation || mask != mask_) {
        fireList_ = withMaskOutline(base, mask.get());
        fireBase_ = base.generation;
        mask_ = mask;
        fireBuilt_ = true;
    }
    return fireList_;
}

} // namespace velmora
