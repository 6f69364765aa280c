/*
 * Bends the unit square through a grid of nodes and finds the way back. weightsAt turns a
 * parameter into at most four node weights and evaluateValid applies them along u and v;
 * tessellation, outlines and the inverse all evaluate the mesh through that pair. An invalid mesh
 * leads to the identity, an even grid or an empty result. WarpInverse samples the mesh once on
 * construction, then answers a query by a bucket lookup followed by Newton steps. The homography
 * applies after the mesh, so the inverse undoes it first.
 */
#include "geometry/warp_mesh.hpp"

#include "geometry/shape_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

int clampCount(int n) { return std::clamp(n, kWarpMinCount, kWarpMaxCount); }

// The weight of each node in a patch's one-dimensional curve at parameter
// s (node units, 0..count − 1), at most four nodes: the curve is
// sum(weight · node). Smooth: uniform Catmull-Rom, the node beyond each
// border extended as the parabola through the three nearest nodes (so the
// curve reproduces any quadratic exactly and resampling keeps a bend up to
// third-order terms, border cells included). Straight: linear in each cell.
// Beyond the borders the border cells go on.
struct Weights {
    int first = 0; // index of weight[0]
    double weight[4] = {0, 0, 0, 0};
    int size = 0;
};

Weights weightsAt(double s, int count, bool smooth) {
    // A parameter that is not finite gives a point that is not finite either,
    // through cell 0 rather than an undefined conversion.
    const int cell = std::isfinite(s) ? static_cast<int>(std::clamp(std::floor(s), 0.0, double(count - 2))) : 0;
    // The cell is clamped but t is not: s = −0.5 gives cell 0 with t = −0.5, which continues the
    // border cell's curve. At s = count − 1 the last cell is used with t = 1.
    const double t = s - cell;
    Weights w;
    if (!smooth) {
        w.first = cell;
        w.size = 2;
        w.weight[0] = 1.0 - t;
        w.weight[1] = t;
        return w;
    }
    const double t2 = t * t, t3 = t2 * t;
    // The four weights sum to 1. At t = 0.5 they are −0.0625, 0.5625, 0.5625 and −0.0625; at t = 0
    // only the node at cell counts.
    double raw[4] = {0.5 * (-t + 2.0 * t2 - t3), 0.5 * (2.0 - 5.0 * t2 + 3.0 * t3), 0.5 * (t + 4.0 * t2 - 3.0 * t3),
                     0.5 * (t3 - t2)};
    // Nodes cell − 1 .. cell + 2, folded into the real ones at the borders.
    int first = cell - 1;
    // The node before the first is 3·P0 − 3·P1 + P2, so its weight is spread over those three and
    // the array then shifts to begin at node 0. At t = 0.5 the weights become 0.375, 0.75, −0.125
    // and 0.
    if (first < 0) {
        raw[1] += 3.0 * raw[0], raw[2] -= 3.0 * raw[0], raw[3] += raw[0];
        raw[0] = raw[1], raw[1] = raw[2], raw[2] = raw[3], raw[3] = 0.0;
        first = 0;
    }
    // The same at the far end. With five nodes, cell 3 starts at node 2 and raw[3] belongs to a
    // node 5 that does not exist, so its weight goes to nodes 4, 3 and 2.
    if (first + 3 >= count) {
        const int last = count - 1 - first; // raw index of the last real node
        raw[last] += 3.0 * raw[last + 1], raw[last - 1] -= 3.0 * raw[last + 1], raw[last - 2] += raw[last + 1];
        raw[last + 1] = 0.0;
    }
    w.first = first;
    w.size = std::min(4, count - first);
    for (int k = 0; k < 4; ++k) w.weight[k] = raw[k];
    return w;
}

// The linear map from old node values to new ones along one axis: each new
// curve is the least-squares fit of the old one over dense samples, its two
// ends kept exactly. Row-major newCount × oldCount.
std::vector<double> resamplingMap(int oldCount, int newCount, bool smooth) {
    std::vector<double> map(static_cast<std::size_t>(newCount * oldCount), 0.0);
    map[0] = 1.0;
    map[static_cast<std::size_t>((newCount - 1) * oldCount + oldCount - 1)] = 1.0;
    const int inner = newCount - 2; // unknowns: the inside nodes
    // 64 steps per cell of the finer grid: going from 3 nodes to 5 takes 257 samples.
    const int samples = 64 * (std::max(oldCount, newCount) - 1) + 1;
    // Normal equations of the fit, with one right-hand column per old node. Solving for node
    // weights rather than positions gives one map that serves x and y alike.
    std::vector<double> normal(static_cast<std::size_t>(inner * inner), 0.0);
    std::vector<double> right(static_cast<std::size_t>(inner * oldCount), 0.0);
    for (int k = 0; k < samples; ++k) {
        const double u = double(k) / (samples - 1);
        const Weights a = weightsAt(u * (newCount - 1), newCount, smooth);
        const Weights b = weightsAt(u * (oldCount - 1), oldCount, smooth);
        // Residual target: old curve minus the fixed ends' share.
        std::vector<double> target(static_cast<std::size_t>(oldCount), 0.0);
        for (int q = 0; q < b.size; ++q) target[static_cast<std::size_t>(b.first + q)] += b.weight[q];
        for (int q = 0; q < a.size; ++q) {
            const int n = a.first + q;
            // The end nodes of the new curve equal those of the old one, so their known share
            // moves to the right-hand side and only the inside nodes are solved for.
            if (n == 0) target[0] -= a.weight[q];
            if (n == newCount - 1) target[static_cast<std::size_t>(oldCount - 1)] -= a.weight[q];
        }
        for (int q = 0; q < a.size; ++q) {
            const int r = a.first + q - 1;
            if (r < 0 || r >= inner) continue;
            for (int q2 = 0; q2 < a.size; ++q2) {
                const int c = a.first + q2 - 1;
                if (c >= 0 && c < inner) normal[static_cast<std::size_t>(r * inner + c)] += a.weight[q] * a.weight[q2];
            }
            for (int o = 0; o < oldCount; ++o)
                right[static_cast<std::size_t>(r * oldCount + o)] += a.weight[q] * target[static_cast<std::size_t>(o)];
        }
    }
    // Gaussian elimination with partial pivoting; the system is small
    // (at most 15 unknowns) and well conditioned.
    for (int col = 0; col < inner; ++col) {
        int pivot = col;
        for (int r = col + 1; r < inner; ++r)
            if (std::abs(normal[r * inner + col]) > std::abs(normal[pivot * inner + col])) pivot = r;
        for (int c = 0; c < inner; ++c) std::swap(normal[col * inner + c], normal[pivot * inner + c]);
        for (int o = 0; o < oldCount; ++o) std::swap(right[col * oldCount + o], right[pivot * oldCount + o]);
        // Clears the column above the pivot as well as below, which leaves a diagonal matrix: the
        // last step is one division per row, without back substitution.
        for (int r = 0; r < inner; ++r) {
            if (r == col) continue;
            const double f = normal[r * inner + col] / normal[col * inner + col];
            if (f == 0.0) continue;
            for (int c = 0; c < inner; ++c) normal[r * inner + c] -= f * normal[col * inner + c];
            for (int o = 0; o < oldCount; ++o) right[r * oldCount + o] -= f * right[col * oldCount + o];
        }
    }
    for (int r = 0; r < inner; ++r)
        for (int o = 0; o < oldCount; ++o)
            map[static_cast<std::size_t>((r + 1) * oldCount + o)] = right[r * oldCount + o] / normal[r * inner + r];
    return map;
}

// S(u, v) of a mesh already known to be valid.
Point evaluateValid(const WarpMesh& mesh, Point uv) {
    // Multiplying by columns − 1 turns u into node units: with five columns u = 0.5 gives s = 2,
    // the middle node. Each row of nodes is blended along u first, then the results along v. The
    // mesh must be valid, or the lookups could leave the grid.
    const Weights wu = weightsAt(uv.x * (mesh.columns - 1), mesh.columns, mesh.smooth);
    const Weights wv = weightsAt(uv.y * (mesh.rows - 1), mesh.rows, mesh.smooth);
    Point out;
    for (int r = 0; r < wv.size; ++r) {
        Point across;
        for (int c = 0; c < wu.size; ++c) {
            const Point& p = mesh.at(wu.first + c, wv.first + r);
            across.x += wu.weight[c] * p.x;
            across.y += wu.weight[c] * p.y;
        }
        out.x += wv.weight[r] * across.x;
        out.y += wv.weight[r] * across.y;
    }
    return out;
}

} // namespace

bool isValidWarpMesh(const WarpMesh& mesh) {
    if (mesh.columns < kWarpMinCount || mesh.columns > kWarpMaxCount || mesh.rows < kWarpMinCount ||
        mesh.rows > kWarpMaxCount)
        return false;
    if (mesh.points.size() != static_cast<std::size_t>(mesh.columns * mesh.rows)) return false;
    return std::ranges::all_of(mesh.points, [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Each node lies at its own parameter, so the mesh maps (u, v) to itself up to rounding, smooth or
// not. Counts out of range are clamped, not refused, and the points go row by row.
WarpMesh evenWarpMesh(int columns, int rows, bool smooth) {
    WarpMesh mesh;
    mesh.columns = clampCount(columns);
    mesh.rows = clampCount(rows);
    mesh.smooth = smooth;
    mesh.points.reserve(static_cast<std::size_t>(mesh.columns * mesh.rows));
    for (int j = 0; j < mesh.rows; ++j)
        for (int i = 0; i < mesh.columns; ++i)
            mesh.points.push_back({double(i) / (mesh.columns - 1), double(j) / (mesh.rows - 1)});
    return mesh;
}

// Exact comparison works because the reference grid comes from the same expressions. A node moved
// by the smallest amount makes the mesh uneven, and an invalid mesh is not even.
bool isEvenWarpMesh(const WarpMesh& mesh) {
    if (!isValidWarpMesh(mesh)) return false;
    return mesh.points == evenWarpMesh(mesh.columns, mesh.rows, mesh.smooth).points;
}

Point evaluateWarp(const WarpMesh& mesh, Point uv) {
    if (!isValidWarpMesh(mesh)) return uv;
    return evaluateValid(mesh, uv);
}

WarpMesh resampleWarpMesh(const WarpMesh& mesh, int columns, int rows) {
    WarpMesh out = evenWarpMesh(columns, rows, mesh.smooth);
    // An invalid mesh has no bend to carry over and an even one stays even, so both get the plain
    // grid.
    if (!isValidWarpMesh(mesh) || isEvenWarpMesh(mesh)) return out;
    const std::vector<double> mu = resamplingMap(mesh.columns, out.columns, mesh.smooth);
    const std::vector<double> mv = resamplingMap(mesh.rows, out.rows, mesh.smooth);
    // Along u for every old row, then along v for every new column.
    std::vector<Point> half(static_cast<std::size_t>(mesh.rows * out.columns));
    // Going from 4 columns and 3 rows to 6 and 5, half holds 3 rows of 6 points, and the second
    // pass turns those 3 rows into 5.
    for (int j = 0; j < mesh.rows; ++j)
        for (int i = 0; i < out.columns; ++i) {
            Point p;
            for (int o = 0; o < mesh.columns; ++o) {
                const double w = mu[static_cast<std::size_t>(i * mesh.columns + o)];
                p.x += w * mesh.at(o, j).x;
                p.y += w * mesh.at(o, j).y;
            }
            half[static_cast<std::size_t>(j * out.columns + i)] = p;
        }
    for (int j = 0; j < out.rows; ++j)
        for (int i = 0; i < out.columns; ++i) {
            Point p;
            for (int o = 0; o < mesh.rows; ++o) {
                const double w = mv[static_cast<std::size_t>(j * mesh.rows + o)];
                p.x += w * half[static_cast<std::size_t>(o * out.columns + i)].x;
                p.y += w * half[static_cast<std::size_t>(o * out.columns + i)].y;
            }
            out.points[static_cast<std::size_t>(j * out.columns + i)] = p;
        }
    return out;
}

WarpTessellation tessellateWarp(const WarpMesh& mesh, int steps) {
    WarpTessellation t;
    if (!isValidWarpMesh(mesh)) return t;
    // Then lowered until the longer side has no more than kWarpMaxTessellation sub-cells, or s
    // reaches 1.
    int s = std::clamp(steps, 1, 16);
    while (s > 1 && std::max(mesh.columns, mesh.rows) - 1 > kWarpMaxTessellation / s) --s;
    const int cellsU = (mesh.columns - 1) * s;
    const int cellsV = (mesh.rows - 1) * s;
    t.across = cellsU + 1;
    t.down = cellsV + 1;
    t.source.reserve(static_cast<std::size_t>(t.across * t.down));
    t.position.reserve(t.source.capacity());
    for (int b = 0; b <= cellsV; ++b) {
        for (int a = 0; a <= cellsU; ++a) {
            // Node columns and rows land on exact parameters, so the grid's
            // own points are vertices and neighbouring cells share their edges.
            const Point uv{double(a) / cellsU, double(b) / cellsV};
            t.source.push_back(uv);
            t.position.push_back(evaluateValid(mesh, uv));
        }
    }
    t.indices.reserve(static_cast<std::size_t>(cellsU * cellsV * 6));
    for (int b = 0; b < cellsV; ++b) {
        for (int a = 0; a < cellsU; ++a) {
            const auto v00 = static_cast<std::uint32_t>(b * t.across + a);
            const auto v10 = v00 + 1;
            const auto v01 = v00 + static_cast<std::uint32_t>(t.across);
            const auto v11 = v01 + 1;
            // Both triangles share the diagonal v00 to v11 and wind the same way. In a grid 17
            // vertices wide the first cell gives 0, 17, 18 and 0, 18, 1.
            t.indices.insert(t.indices.end(), {v00, v01, v11, v00, v11, v10});
        }
    }
    return t;
}

// Samples the mesh on a regular grid of sub-cells, takes the box around the samples and files each
// sub-cell in every bucket its own box touches. All of this is in mesh space, before the
// homography. A homography without an inverse leaves inverse_ empty, which the queries check.
WarpInverse::WarpInverse(const WarpMesh& mesh, const Homography& homography)
    : mesh_(isValidWarpMesh(mesh) ? mesh : evenWarpMesh(kWarpMinCount, kWarpMinCount)),
      inverse_(invertHomography(homography)) {
    // Four sub-cells per cell of the longer side, used in both directions: 5 × 3 nodes ask for 16
    // × 16.
    steps_ = std::min(kWarpMaxTessellation, 4 * (std::max(mesh_.columns, mesh_.rows) - 1));
    const int side = steps_ + 1;
    samples_.reserve(static_cast<std::size_t>(side * side));
    double x1 = -1e300, y1 = -1e300;
    x0_ = y0_ = 1e300;
    for (int b = 0; b <= steps_; ++b) {
        for (int a = 0; a <= steps_; ++a) {
            const Point p = evaluateValid(mesh_, {double(a) / steps_, double(b) / steps_});
            samples_.push_back(p);
            x0_ = std::min(x0_, p.x);
            y0_ = std::min(y0_, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    buckets_ = 32;
    // The lower bound keeps a mesh flattened to a line from giving a width of 0 and then a
    // division by it.
    bucketW_ = std::max(1e-12, (x1 - x0_) / buckets_);
    bucketH_ = std::max(1e-12, (y1 - y0_) / buckets_);
    bucketCells_.assign(static_cast<std::size_t>(buckets_ * buckets_), {});
    // A sample on the far border gives about 32, one past the end, so it is clamped into bucket
    // 31.
    const auto bucketX = [&](double x) { return std::clamp(static_cast<int>((x - x0_) / bucketW_), 0, buckets_ - 1); };
    const auto bucketY = [&](double y) { return std::clamp(static_cast<int>((y - y0_) / bucketH_), 0, buckets_ - 1); };
    for (int b = 0; b < steps_; ++b) {
        for (int a = 0; a < steps_; ++a) {
            const Point c[4] = {samples_[b * side + a], samples_[b * side + a + 1], samples_[(b + 1) * side + a + 1],
                                samples_[(b + 1) * side + a]};
            double lx = c[0].x, ly = c[0].y, hx = c[0].x, hy = c[0].y;
            for (const Point& p : c) {
                lx = std::min(lx, p.x), ly = std::min(ly, p.y), hx = std::max(hx, p.x), hy = std::max(hy, p.y);
            }
            for (int by = bucketY(ly); by <= bucketY(hy); ++by)
                for (int bx = bucketX(lx); bx <= bucketX(hx); ++bx)
                    bucketCells_[static_cast<std::size_t>(by * buckets_ + bx)].push_back(
                        static_cast<std::uint32_t>(b * steps_ + a));
        }
    }
}

// Newton's method on S(uv) = target, with slopes from central differences. Where a folded mesh has
// several solutions, the start decides which one is reached. Nothing comes back when the slopes
// degenerate or the steps do not settle.
std::optional<Point> WarpInverse::refine(Point target, Point start, bool withinSquare) const {
    Point uv = start;
    constexpr double h = 1e-6;
    for (int iteration = 0; iteration < 40; ++iteration) {
        const Point s = evaluateValid(mesh_, uv);
        const double fx = s.x - target.x, fy = s.y - target.y;
        if (std::abs(fx) < 1e-12 && std::abs(fy) < 1e-12) break;
        const Point su0 = evaluateValid(mesh_, {uv.x - h, uv.y}), su1 = evaluateValid(mesh_, {uv.x + h, uv.y});
        const Point sv0 = evaluateValid(mesh_, {uv.x, uv.y - h}), sv1 = evaluateValid(mesh_, {uv.x, uv.y + h});
        const double a = (su1.x - su0.x) / (2 * h), b = (sv1.x - sv0.x) / (2 * h);
        const double c = (su1.y - su0.y) / (2 * h), d = (sv1.y - sv0.y) / (2 * h);
        const double det = a * d - b * c;
        // Written as a negated comparison so that a NaN determinant is refused along with the
        // near-zero ones.
        if (!(std::abs(det) > 1e-18)) return std::nullopt;
        // The inverse of the 2 × 2 slope matrix times the residual. On an even mesh that matrix is
        // nearly the identity, so the first step all but lands on the target.
        uv.x -= (d * fx - b * fy) / det;
        uv.y -= (a * fy - c * fx) / det;
        if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return std::nullopt;
    }
    const Point s = evaluateValid(mesh_, uv);
    // The loop can also end by running out of steps, so the result is checked again, with a wider
    // tolerance than the 1e-12 that stops it.
    if (std::hypot(s.x - target.x, s.y - target.y) > 1e-9) return std::nullopt;
    if (!withinSquare) return uv;
    constexpr double edge = 1e-9;
    // u = 1 + 5e-10 passes and is clamped to 1; u = 1.1 is refused.
    if (uv.x < -edge || uv.x > 1 + edge || uv.y < -edge || uv.y > 1 + edge) return std::nullopt;
    return Point{std::clamp(uv.x, 0.0, 1.0), std::clamp(uv.y, 0.0, 1.0)};
}

std::optional<Point> WarpInverse::sourceAt(Point output) const {
    if (!inverse_) return std::nullopt;
    const auto target = applyHomography(*inverse_, output);
    if (!target) return std::nullopt;
    const Point p = *target;
    const double fx = std::floor((p.x - x0_) / bucketW_);
    const double fy = std::floor((p.y - y0_) / bucketH_);
    // The negation makes NaN fail too, and testing while the values are still doubles means none
    // outside the int range is converted.
    if (!(fx >= 0 && fy >= 0 && fx <= buckets_ && fy <= buckets_)) return std::nullopt;
    // A point on the far border of the box belongs to the last bucket.
    const int cx = std::min(static_cast<int>(fx), buckets_ - 1);
    const int cy = std::min(static_cast<int>(fy), buckets_ - 1);
    const auto& cells = bucketCells_[static_cast<std::size_t>(cy * buckets_ + cx)];
    const int side = steps_ + 1;
    const auto startOf = [&](std::uint32_t cell) {
        const int a = static_cast<int>(cell) % steps_, b = static_cast<int>(cell) / steps_;
        // The centre of the sub-cell: with steps_ = 16, cell 37 is a = 5, b = 2 and starts at
        // (0.34375, 0.15625).
        return Point{(a + 0.5) / steps_, (b + 0.5) / steps_};
    };
    // The sub-cells whose sampled quadrilateral holds the point first; then,
    // as curved or folded cells may bulge past their chords, every sub-cell
    // of the bucket.
    for (const std::uint32_t cell : cells) {
        const int a = static_cast<int>(cell) % steps_, b = static_cast<int>(cell) / steps_;
        const SurfacePoints quad{samples_[b * side + a], samples_[b * side + a + 1],
                                 samples_[(b + 1) * side + a + 1], samples_[(b + 1) * side + a]};
        if (!pointInQuad(p, quad)) continue;
        // Refining may end in another sub-cell; a solution within the square is accepted, and
        // where a fold offers several, the first found wins.
        if (auto uv = refine(p, startOf(cell))) return uv;
    }
    for (const std::uint32_t cell : cells) {
        if (auto uv = refine(p, startOf(cell))) return uv;
    }
    return std::nullopt;
}

// Loosens the demand in stages: a source within the square, then a solution that may lie outside
// 0..1, then the mesh-space point itself, as if the mesh were even. Nothing is returned only
// without an inverse or for a point sent to infinity.
std::optional<Point> WarpInverse::sourceNear(Point output) const {
    if (auto uv = sourceAt(output)) return uv;
    if (!inverse_) return std::nullopt;
    const auto target = applyHomography(*inverse_, output);
    if (!target) return std::nullopt;
    if (auto uv = refine(*target, *target, false)) return uv;
    return target;
}

std::vector<Point> warpOutline(const WarpMesh& mesh, const Homography& homography, int steps) {
    // The conditional yields a temporary, either a copy of mesh or the even grid, and the const
    // reference keeps it alive until the function returns.
    const WarpMesh& m = isValidWarpMesh(mesh) ? mesh : evenWarpMesh(kWarpMinCount, kWarpMinCount);
    steps = std::clamp(steps, 1, 16);
    const int across = (m.columns - 1) * steps;
    const int down = (m.rows - 1) * steps;
    std::vector<Point> out;
    out.reserve(static_cast<std::size_t>(2 * (across + down)));
    const auto add = [&](double u, double v) {
        if (const auto p = applyHomography(homography, evaluateValid(m, {u, v}))) out.push_back(*p);
    };
    // Each side stops short of its last corner, where the next side starts, so no corner is added
    // twice. A 3 × 3 mesh with 8 steps gives 16 points a side, 64 in all, fewer if some go to
    // infinity.
    for (int a = 0; a < across; ++a) add(double(a) / across, 0.0);
    for (int b = 0; b < down; ++b) add(1.0, double(b) / down);
    for (int a = across; a > 0; --a) add(double(a) / across, 1.0);
    for (int b = down; b > 0; --b) add(0.0, double(b) / down);
    return out;
}

bool pointInWarpedQuad(Point p, const SurfacePoints& corners, const WarpMesh& mesh) {
    // Without a bend to follow, the straight test on the corners is enough, and it counts the
    // border as inside.
    if (!isValidWarpMesh(mesh) || isEvenWarpMesh(mesh)) return pointInQuad(p, corners);
    const auto h = computeHomography(corners);
    if (!h) return false;
    const std::vector<Point> outline = warpOutline(mesh, *h, 8);
    return outline.size() >= 3 && pointInOutline(p, outline);
}

} // namespace velmora
