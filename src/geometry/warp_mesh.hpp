#pragma once

// The warp mesh of a surface: a grid of C × R points that bends the picture
// inside the frame its four corners define. A source point (u, v) lands at
// H(S(u, v)) on the output, S being the mesh's interpolation of the grid in
// the surface's own unit square and H the corners' homography.
//
// Pure functions of plain values, no state kept; safe from any thread.

#include "homography.hpp"
#include "point.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

inline constexpr int kWarpMinCount = 3;
inline constexpr int kWarpMaxCount = 17;

struct WarpMesh {
    int columns = kWarpMinCount;
    int rows = kWarpMinCount;
    // Row by row from the top left: point (i, j) is points[j * columns + i].
    std::vector<Point> points;
    // Catmull-Rom patch (edges become curves); false: straight cells.
    bool smooth = true;
    friend bool operator==(const WarpMesh&, const WarpMesh&) = default;

    const Point& at(int column, int row) const { return points[static_cast<std::size_t>(row * columns + column)]; }
};

// Counts within 3..17, one point per node, every coordinate finite.
bool isValidWarpMesh(const WarpMesh& mesh);

// The even grid: point (i, j) at (i / (C − 1), j / (R − 1)); S is then the
// identity. Counts outside 3..17 are brought into it.
WarpMesh evenWarpMesh(int columns, int rows, bool smooth = true);

// Every point at its even place (exactly, up to the rounding of i / (C − 1)).
bool isEvenWarpMesh(const WarpMesh& mesh);

// S(u, v). Interpolates the grid: S(i / (C − 1), j / (R − 1)) is point
// (i, j). Smooth meshes use a uniform Catmull-Rom patch whose missing outer
// neighbours are extended quadratically, so an even grid is exactly the
// identity and a quadratic bend is kept exactly.
// Outside the unit square the border cells are extended. A mesh that is not
// valid maps every point to itself.
Point evaluateWarp(const WarpMesh& mesh, Point uv);

// The same shape with other counts (brought into 3..17): along each axis the
// new curves are the least-squares fit of the old ones, their ends (so the
// mesh's corners and the ends of its border rows and columns) kept exactly.
// The smooth switch is kept; an even mesh stays even.
WarpMesh resampleWarpMesh(const WarpMesh& mesh, int columns, int rows);

// The triangles the output draws a meshed surface with: `steps` × `steps`
// sub-cells a cell (steps brought into 1..16, and lowered so that no side has
// more than kWarpMaxTessellation sub-cells), two triangles each.
inline constexpr int kWarpMaxTessellation = 64;
struct WarpTessellation {
    int across = 0; // vertices along u
    int down = 0;   // vertices along v
    std::vector<Point> source;   // (u, v) of each vertex, row by row
    std::vector<Point> position; // S(u, v) of each vertex
    std::vector<std::uint32_t> indices; // triangle list, counter-clockwise in (u, v) with y down
};
WarpTessellation tessellateWarp(const WarpMesh& mesh, int steps);

// The bent picture's border on the output, H(S(u, v)) along the unit
// square's edge from the top left through (1, 0), (1, 1) and (0, 1): `steps`
// points a cell side (brought into 1..16). Points sent to infinity are left
// out. For an even mesh these are points of the four-corner frame's sides.
std::vector<Point> warpOutline(const WarpMesh& mesh, const Homography& homography, int steps);

// Whether p lies inside the picture a surface with these corners and this
// mesh draws (its border as warpOutline traces it, 8 points a cell side).
// An even or invalid mesh tests the four corners as pointInQuad does.
bool pointInWarpedQuad(Point p, const SurfacePoints& corners, const WarpMesh& mesh);

// H∘S inverted: from an output point back to the source point that lands
// there, for hit tests and zone lookups. Built once per mesh and homography
// (a lookup grid of S over sub-cells), then each query refines its start
// from that grid by Newton's method.
class WarpInverse {
public:
    WarpInverse(const WarpMesh& mesh, const Homography& homography);

    // The (u, v) in the unit square whose image is `output`; nothing when no
    // source point lands there (outside the bent picture, or H not
    // invertible). Where the mesh folds over itself, the first found.
    std::optional<Point> sourceAt(Point output) const;

    // As sourceAt, but a point outside the bent picture is followed onto the
    // extension of the border cells, so that an outline crossing the
    // picture's border stays one ring in (u, v); where that finds nothing,
    // the corners' inverse alone. Nothing only when H is not invertible.
    std::optional<Point> sourceNear(Point output) const;

private:
    std::optional<Point> refine(Point target, Point start, bool withinSquare = true) const;

    WarpMesh mesh_;
    std::optional<Homography> inverse_;
    int steps_ = 0; // sub-cells a side of the lookup grid
    std::vector<Point> samples_; // S over the lookup grid, (steps_ + 1)² row by row
    double x0_ = 0, y0_ = 0, bucketW_ = 1, bucketH_ = 1;
    int buckets_ = 0;
    std::vector<std::vector<std::uint32_t>> bucketCells_; // sub-cells whose box meets each bucket
};

} // namespace velmora
