/*
 * Flattens shapes into outlines, edits and converts shapes, and tests or triangulates outlines.
 * The edits work on a copy and leave their argument alone. Conversion between kinds goes through a
 * single centre and a single size. The outline functions take a closed list of points, joining the
 * last to the first, and the segment, triangle and ear tests rest on the sign of cross.
 */
#include "geometry/shape_geometry.hpp"

#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>

// As for the homography, formulas are written in a fixed order of operations:
// the overlay, the mask renderer and saved scenes must see the same outlines
// and the same triangles on every build.

namespace velmora {

namespace {

// Bernstein form: the four weights sum to 1. At t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    const double mt = 1.0 - t;
    const double b0 = mt * mt * mt;
    const double b1 = 3.0 * mt * mt * t;
    const double b2 = 3.0 * mt * t * t;
    const double b3 = t * t * t;
    return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
            b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
}

Point moved(Point p, double dx, double dy) { return {p.x + dx, p.y + dy}; }

// The vertices that place a polygon or a Bézier outline.
std::vector<Point> vertexPoints(const MaskShape& shape) {
    std::vector<Point> points;
    if (const auto* polygon = std::get_if<PolygonShape>(&shape)) {
        points = polygon->points;
    } else if (const auto* bezier = std::get_if<BezierShape>(&shape)) {
        points.reserve(bezier->anchors.size());
        for (const BezierAnchor& anchor : bezier->anchors) points.push_back(anchor.point);
    }
    return points;
}

// The list must not be empty, as that would divide 0 by 0; both callers return their empty-shape
// constant first.
Point meanPoint(const std::vector<Point>& points) {
    double sx = 0.0;
    double sy = 0.0;
    for (const Point& p : points) {
        sx += p.x;
        sy += p.y;
    }
    const auto n = static_cast<double>(points.size());
    return {sx / n, sy / n};
}

} // namespace

Outline flattenShape(const MaskShape& shape) {
    return std::visit(
        [](const auto& s) -> Outline {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, RectShape>) {
                const double a = s.w / 2.0;
                const double b = s.h / 2.0;
                const double c = std::cos(s.rotation);
                const double sn = std::sin(s.rotation);
                // Corners around the origin, turned by rotation in radians and then shifted to the
                // centre. With y down, a positive angle turns clockwise on screen.
                const Point local[4] = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
                Outline out;
                out.reserve(4);
                for (const Point& p : local) {
                    out.push_back({s.cx + p.x * c - p.y * sn, s.cy + p.x * sn + p.y * c});
                }
                return out;
            } else if constexpr (std::is_same_v<T, CircleShape>) {
                Outline out;
                out.reserve(kCircleSamples);
                for (int i = 0; i < kCircleSamples; ++i) {
                    // Sample 16 of 64 has theta = π/2 and lies r below the centre. The loop stops
                    // short of 2π, since that point would repeat sample 0.
                    const double theta = static_cast<double>(i) / kCircleSamples * (2.0 * std::numbers::pi);
                    out.push_back({s.cx + std::cos(theta) * s.r, s.cy + std::sin(theta) * s.r});
                }
                return out;
            } else if constexpr (std::is_same_v<T, PolygonShape>) {
                return s.points;
            } else {
                const std::size_t n = s.anchors.size();
                Outline out;
                out.reserve(n * kBezierSamplesPerSegment);
                // Without anchors the body never runs, so no remainder by 0 is taken. The last
                // segment wraps round to anchor 0.
                for (std::size_t i = 0; i < n; ++i) {
                    const BezierAnchor& from = s.anchors[i];
                    const BezierAnchor& to = s.anchors[(i + 1) % n];
                    // t = 1 is left to the next segment's t = 0, which avoids doubled points.
                    // Three anchors give 72 samples, with sample 24 on anchor 1.
                    for (int m = 0; m < kBezierSamplesPerSegment; ++m) {
                        const double t = static_cast<double>(m) / kBezierSamplesPerSegment;
                        out.push_back(cubicAt(from.point, from.handleOut, to.handleIn, to.point, t));
                    }
                }
                return out;
            }
        },
        shape);
}

bool isCentredShape(const MaskShape& shape) {
    return std::holds_alternative<RectShape>(shape) || std::holds_alternative<CircleShape>(shape);
}

std::optional<Point> shapeCentre(const MaskShape& shape) {
    if (const auto* rect = std::get_if<RectShape>(&shape)) return Point{rect->cx, rect->cy};
    if (const auto* circle = std::get_if<CircleShape>(&shape)) return Point{circle->cx, circle->cy};
    return std::nullopt;
}

MaskShape withCentre(const MaskShape& shape, double x, double y) {
    MaskShape out = shape;
    if (auto* rect = std::get_if<RectShape>(&out)) {
        rect->cx = x;
        rect->cy = y;
    } else if (auto* circle = std::get_if<CircleShape>(&out)) {
        circle->cx = x;
        circle->cy = y;
    }
    return out;
}

std::optional<double> shapeSize(const MaskShape& shape) {
    if (const auto* rect = std::get_if<RectShape>(&shape)) return rect->w / 2.0;
    if (const auto* circle = std::get_if<CircleShape>(&shape)) return circle->r;
    return std::nullopt;
}

// A rect comes out square whatever its proportions were: 0.4 × 0.2 with s = 0.2 becomes 0.4 × 0.4.
MaskShape withSize(const MaskShape& shape, double s) {
    MaskShape out = shape;
    if (auto* rect = std::get_if<RectShape>(&out)) {
        rect->w = 2.0 * s;
        rect->h = 2.0 * s;
    } else if (auto* circle = std::get_if<CircleShape>(&out)) {
        circle->r = s;
    }
    return out;
}

MaskShape translateShape(const MaskShape& shape, double dx, double dy) {
    return std::visit(
        [dx, dy](const auto& s) -> MaskShape {
            using T = std::decay_t<decltype(s)>;
            T out = s;
            if constexpr (std::is_same_v<T, RectShape> || std::is_same_v<T, CircleShape>) {
                out.cx = s.cx + dx;
                out.cy = s.cy + dy;
            } else if constexpr (std::is_same_v<T, PolygonShape>) {
                for (Point& p : out.points) p = moved(p, dx, dy);
            } else {
                for (BezierAnchor& anchor : out.anchors) {
                    anchor.point = moved(anchor.point, dx, dy);
                    anchor.handleIn = moved(anchor.handleIn, dx, dy);
                    anchor.handleOut = moved(anchor.handleOut, dx, dy);
                }
            }
            return out;
        },
        shape);
}

Point shapeAnchorCentre(const MaskShape& shape) {
    if (const auto centre = shapeCentre(shape)) return *centre;
    const std::vector<Point> points = vertexPoints(shape);
    if (points.empty()) return kEmptyShapeCentre;
    return meanPoint(points);
}

// For vertices this is a mean distance, not half a width: the four corners of the unit square give
// about 0.707.
double shapeAnchorSize(const MaskShape& shape) {
    if (const auto size = shapeSize(shape)) return *size;
    const std::vector<Point> points = vertexPoints(shape);
    if (points.empty()) return kEmptyShapeSize;
    const Point mean = meanPoint(points);
    double total = 0.0;
    for (const Point& p : points) total += std::hypot(p.x - mean.x, p.y - mean.y);
    return total / static_cast<double>(points.size());
}

MaskShape convertShape(const MaskShape& shape, ShapeKind target) {
    // Returning early keeps what a centre and a size cannot carry, such as a rect's rotation and
    // height or a polygon's vertices.
    if (shapeKind(shape) == target) return shape;
    const Point c = shapeAnchorCentre(shape);
    const double s = shapeAnchorSize(shape);
    switch (target) {
    case ShapeKind::Circle:
        return CircleShape{c.x, c.y, s};
    case ShapeKind::Rect:
        return RectShape{c.x, c.y, 2.0 * s, 2.0 * s, 0.0};
    case ShapeKind::Polygon:
        return PolygonShape{{{c.x - s, c.y - s}, {c.x + s, c.y - s}, {c.x + s, c.y + s}, {c.x - s, c.y + s}}};
    case ShapeKind::Bezier: {
        // For s = 0.3 the handles are about 0.1657 long. Each anchor below lists the handle
        // towards the previous anchor first, then the one towards the next.
        const double k = s * kCircleHandleRatio;
        const Point top{c.x, c.y - s};
        const Point right{c.x + s, c.y};
        const Point bottom{c.x, c.y + s};
        const Point left{c.x - s, c.y};
        return BezierShape{{
            {top, {top.x - k, top.y}, {top.x + k, top.y}},
            {right, {right.x, right.y - k}, {right.x, right.y + k}},
            {bottom, {bottom.x + k, bottom.y}, {bottom.x - k, bottom.y}},
            {left, {left.x, left.y + k}, {left.x, left.y - k}},
        }};
    }
    }
    return shape;
}

// Casts a ray from p towards greater x and flips the answer at each edge it meets. In the unit
// square, (0.5, 0.5) meets only the edge at x = 1: one flip, inside.
bool pointInOutline(Point p, std::span<const Point> outline) {
    bool inside = false;
    const std::size_t n = outline.size();
    // j trails i by one, starting with the closing edge. For an empty outline n − 1 wraps round,
    // but the loop never starts.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = outline[i].x, yi = outline[i].y;
        const double xj = outline[j].x, yj = outline[j].y;
        // The height test is half-open, so a vertex level with p is not counted twice where the
        // outline passes through that height. It also drops horizontal edges, which keeps the
        // divisor yj − yi from being 0.
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

// Shoelace sum, halved. The unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 and gives 1;
// in reverse order it gives −1. An empty outline gives 0.
double signedArea(std::span<const Point> outline) {
    const std::size_t n = outline.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = outline[i];
        const Point& b = outline[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2.0;
}

namespace {

// Strict on both sides: a zero gives false, so a mere touch is no crossing in segmentsCross and a
// border point is not turned away early in pointInTriangle.
bool oppositeSigns(double p, double q) { return (p > 0.0 && q < 0.0) || (p < 0.0 && q > 0.0); }

} // namespace

bool segmentsCross(Point a, Point b, Point c, Point d) {
    // Each pair of sides is decisive on its own, so the second is computed
    // only when the first allows a crossing; the values are the same either way.
    const double d3 = cross(a, b, c);
    const double d4 = cross(a, b, d);
    if (!oppositeSigns(d3, d4)) return false;
    const double d1 = cross(c, d, a);
    const double d2 = cross(c, d, b);
    return oppositeSigns(d1, d2);
}

bool outlineSelfCrosses(std::span<const Point> outline) {
    const std::size_t n = outline.size();
    if (n < 4) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = outline[i];
        const Point& b = outline[(i + 1) % n];
        // The first edge starts where the last one ends: that pair is skipped.
        const std::size_t lastEdge = i == 0 ? n - 1 : n;
        // Starts at i + 2 because edge i + 1 shares the vertex b. With four points only the edge
        // pairs (0, 2) and (1, 3) remain.
        for (std::size_t j = i + 2; j < lastEdge; ++j) {
            const Point& d = j + 1 == n ? outline[0] : outline[j + 1];
            if (segmentsCross(a, b, outline[j], d)) return true;
        }
    }
    return false;
}

bool pointInTriangle(Point p, Point a, Point b, Point c) {
    const double c1 = cross(a, b, p);
    const double c2 = cross(b, c, p);
    if (oppositeSigns(c1, c2)) return false; // already one on each side
    const double c3 = cross(c, a, p);
    const bool negative = c1 < 0.0 || c2 < 0.0 || c3 < 0.0;
    const bool positive = c1 > 0.0 || c2 > 0.0 || c3 > 0.0;
    return !(negative && positive);
}

// Each pass scans from the front of the remaining vertices for a convex corner whose triangle
// holds no other remaining vertex, cuts it off and starts again. The unit square, with points 0 to
// 3, gives 3, 0, 1 in one pass and then 1, 2, 3 as the rest.
std::vector<std::uint32_t> triangulateOutline(std::span<const Point> outline, std::size_t* passCount) {
    const std::size_t n = outline.size();
    std::vector<std::uint32_t> triangles;
    std::size_t passes = 0;
    if (n < 3) {
        if (passCount != nullptr) *passCount = passes;
        return triangles;
    }
    if (n == 3) {
        if (passCount != nullptr) *passCount = passes;
        return {0, 1, 2};
    }

    const bool clockwise = signedArea(outline) > 0.0;
    std::vector<std::uint32_t> remaining(n);
    for (std::size_t k = 0; k < n; ++k) remaining[k] = static_cast<std::uint32_t>(k);
    triangles.reserve(3 * (n - 2));

    // A pass cuts one vertex or ends the loop, so five points take at most 2 passes against a
    // limit of 25.
    const std::size_t maxPasses = n * n;
    while (remaining.size() > 3 && passes < maxPasses) {
        ++passes;
        const std::size_t m = remaining.size();
        bool clipped = false;
        for (std::size_t k = 0; k < m; ++k) {
            const std::uint32_t ia = remaining[(k + m - 1) % m];
            const std::uint32_t ib = remaining[k];
            const std::uint32_t ic = remaining[(k + 1) % m];
            const Point& a = outline[ia];
            const Point& b = outline[ib];
            const Point& c = outline[ic];
            const double turn = cross(a, b, c);
            // Strict, so a vertex in line with its neighbours is not an ear and no triangle of
            // zero area is cut here.
            const bool convex = clockwise ? turn > 0.0 : turn < 0.0;
            if (!convex) continue;
            bool empty = true;
            for (const std::uint32_t other : remaining) {
                // Compared by index, not by position: another vertex at the same coordinates as a
                // corner still counts as on the border and blocks the ear.
                if (other == ia || other == ib || other == ic) continue;
                if (pointInTriangle(outline[other], a, b, c)) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            triangles.push_back(ia);
            triangles.push_back(ib);
            triangles.push_back(ic);
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(k));
            clipped = true;
            // The erase has shifted the entries and made m stale, so the scan must start again.
            break;
        }
        if (!clipped) break;
    }
    // When a pass finds no ear, more than three vertices are left and only the triangles cut so
    // far are returned.
    if (remaining.size() == 3) {
        triangles.insert(triangles.end(), remaining.begin(), remaining.end());
    }
    if (passCount != nullptr) *passCount = passes;
    return triangles;
}

} // namespace velmora
