#pragma once

// What the CPU-simulated generators bump into: the enabled exclusion zones
// brought into the surface's own unit square (x right, y down, (0, 0) the
// top-left corner of the surface's picture) through the inverse of the
// surface's homography (and, on a meshed surface, of its mesh: the zones
// are met where the bent picture puts them), as closed rings of straight segments, followed by
// the surface's left and right edges.
//
// A zone segment's normal points out of the zone, into free space; the two
// edges' normals point out of the surface, so a drop only ever meets an edge
// from outside. Zone segments are linked in rings (prev/next are indices in
// the whole list); the edges are unlinked (-1).
//
// Pure values and functions; the cache is owned by one frame loop and used
// on its thread only.

#include "geometry/point.hpp"
#include "scene/records.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

inline constexpr std::size_t kMaxObstacleSegments = 720;
// Zone outlines longer than this are thinned by keeping every g-th point.
inline constexpr std::size_t kMaxZoneOutlinePoints = 96;
// The fire's own shape mask is thinned harder.
inline constexpr std::size_t kMaxMaskOutlinePoints = 64;

struct ObstacleSegment {
    double ax = 0.0, ay = 0.0; // start
    double tx = 0.0, ty = 0.0; // unit tangent, start to end
    double nx = 0.0, ny = 0.0; // unit normal, into free space
    double len = 0.0;
    int prev = -1; // -1 for the surface edges
    int next = -1;

    bool isZone() const { return prev >= 0; }
};

struct ObstacleList {
    std::vector<ObstacleSegment> segments;
    // Different for every list built: a simulation that derives something
    // from the list (the ripple's blocked cells) rebuilds it when this moves.
    std::uint64_t generation = 0;

    bool hasZoneSegments() const;
};

// Enabled zones in list order, seen from the surface with these corners.
// Without an invertible homography the list holds only the two edges. A
// warp mesh (null: none) takes each outline point back through H∘S.
ObstacleList buildObstacleList(const std::vector<ZonePtr>& zones, const SurfacePoints& corners,
                               const WarpMesh* warp = nullptr);

// `base` followed by the segments of the surface's own shape mask (its
// points are already in the unit square), oriented so that their normals
// point where flames may be: inside a normal mask, outside an inverted one.
// A file mask or no mask adds nothing.
ObstacleList withMaskOutline(const ObstacleList& base, const SurfaceMask* mask);

// Keeps the lists of one surface until its zones, corners, mesh or mask change.
class ObstacleCache {
public:
    const ObstacleList& obstacles(const std::vector<ZonePtr>& zones, const SurfacePoints& corners,
                                  const std::shared_ptr<const WarpMesh>& warp = nullptr);
    const ObstacleList& fireObstacles(const std::vector<ZonePtr>& zones, const SurfacePoints& corners,
                                      const std::shared_ptr<const SurfaceMask>& mask,
                                      const std::shared_ptr<const WarpMesh>& warp = nullptr);

private:
    std::vector<ZonePtr> zones_;
    SurfacePoints corners_;
    std::shared_ptr<const WarpMesh> warp_;
    bool built_ = false;
    ObstacleList list_;
    std::shared_ptr<const SurfaceMask> mask_;
    std::uint64_t fireBase_ = 0; // generation of list_ the fire list was built from
    bool fireBuilt_ = false;
    ObstacleList fireList_;
};

} // namespace velmora
