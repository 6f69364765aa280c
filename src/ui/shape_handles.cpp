/*
 * Turns a mask shape into the handles and edges drawn on screen, finds which one lies under a
 * position, and produces edited copies of the shape. shapeElements maps the shape through
 * toScreen; shapeElementAt and shapeElementsRegion work on that list in screen coordinates, with
 * the same hit sizes. The editing functions work in the shape's own coordinates and leave their
 * input untouched. The part and index of an element are what link a hit to the point or edge to
 * edit.
 */
#include "ui/shape_handles.hpp"

#include "geometry/shape_geometry.hpp"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Projects p on the line and clamps t to the segment, so beyond an end the distance is to that
// end. For a (0,0), b (10,0) and p (13,4), t is 130/100, clamped to 1, and the distance is
// hypot(3,4) = 5. A segment of zero length uses t = 0, which avoids a division by zero.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    double t = length2 > 0.0 ? QPointF::dotProduct(p - a, ab) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + ab * t);
    return std::hypot(d.x(), d.y());
}

bool validIndex(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

} // namespace

// The order of the list matters: edges come before the points, because shapeElementAt searches
// from the end and a vertex must win over the edges that meet in it. Points that toScreen cannot
// map are left out.
std::vector<ShapeElement> shapeElements(const MaskShape& shape, const ShapeToScreen& toScreen) {
    std::vector<ShapeElement> out;
    if (const auto centre = shapeCentre(shape)) {
        const double size = shapeSize(shape).value_or(0.0);
        const auto c = toScreen(*centre);
        // The size handle sits to the right of the centre: centre x 0.5 and size 0.2 put it at x
        // 0.7. grabbedPoint must use the same place, or the handle would not match its point.
        const auto s = toScreen({centre->x + size, centre->y});
        if (c && s) {
            out.push_back({ShapePart::Centre, 0, *c, *c});
            out.push_back({ShapePart::Size, 0, *s, *s});
        }
        return out;
    }
    if (const auto* polygon = std::get_if<PolygonShape>(&shape)) {
        const auto& pts = polygon->points;
        std::vector<std::optional<QPointF>> screen;
        screen.reserve(pts.size());
        for (const Point& p : pts) screen.push_back(toScreen(p));
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = screen[i];
            // The modulo closes the outline: with four points, edge 3 runs from point 3 to point
            // 0. An edge is dropped when either end has no screen position.
            const auto& b = screen[(i + 1) % pts.size()];
            if (a && b) out.push_back({ShapePart::Edge, static_cast<int>(i), *a, *b});
        }
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (screen[i]) out.push_back({ShapePart::Vertex, static_cast<int>(i), *screen[i], *screen[i]});
        }
        return out;
    }
    if (const auto* bezier = std::get_if<BezierShape>(&shape)) {
        const Outline outline = flattenShape(shape);
        std::vector<std::optional<QPointF>> screen;
        screen.reserve(outline.size());
        for (const Point& p : outline) screen.push_back(toScreen(p));
        for (std::size_t k = 0; k < outline.size(); ++k) {
            const auto& a = screen[k];
            const auto& b = screen[(k + 1) % outline.size()];
            // The curve is drawn as short pieces, but each carries the index of its whole segment:
            // with n samples per segment, pieces 0 to n-1 give 0 and n to 2n-1 give 1. This relies
            // on flattenShape giving exactly that many points for each segment, in anchor order.
            if (a && b) out.push_back({ShapePart::Edge, static_cast<int>(k / kBezierSamplesPerSegment), *a, *b});
        }
        for (std::size_t i = 0; i < bezier->anchors.size(); ++i) {
            const BezierAnchor& anchor = bezier->anchors[i];
            const auto p = toScreen(anchor.point);
            const auto in = toScreen(anchor.handleIn);
            const auto hOut = toScreen(anchor.handleOut);
            if (!p || !in || !hOut) continue;
            const int index = static_cast<int>(i);
            // For a tangent handle, the second point is its anchor, the other end of the tangent
            // line. The anchor is added last, so it is the one found when a handle lies on top of
            // it.
            out.push_back({ShapePart::HandleIn, index, *in, *p});
            out.push_back({ShapePart::HandleOut, index, *hOut, *p});
            out.push_back({ShapePart::Anchor, index, *p, *p});
        }
    }
    return out;
}

// Returns the last element in the list that is hit, not the nearest one. Edges are measured along
// their length, round handles by radius, and vertices and anchors by a square.
std::optional<ShapeElement> shapeElementAt(const std::vector<ShapeElement>& elements, QPointF position) {
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const QPointF d = position - it->at;
        bool hit = false;
        switch (it->part) {
        case ShapePart::Edge: hit = distanceToSegment(position, it->at, it->to) <= kShapeLineHitWidth / 2.0; break;
        case ShapePart::Centre:
        case ShapePart::Size: hit = std::hypot(d.x(), d.y()) <= kShapeRoundHitRadius; break;
        case ShapePart::Vertex:
        case ShapePart::Anchor:
            hit = std::abs(d.x()) <= kShapeSquareHitSize / 2.0 && std::abs(d.y()) <= kShapeSquareHitSize / 2.0;
            break;
        case ShapePart::HandleIn:
        case ShapePart::HandleOut: hit = std::hypot(d.x(), d.y()) <= kShapeTangentHitRadius; break;
        }
        if (hit) return *it;
    }
    return std::nullopt;
}

// Builds the area in which shapeElementAt would find something, in whole pixels: rectangles are
// rounded outwards, so a handle's box is not cut at a fractional position.
QRegion shapeElementsRegion(const std::vector<ShapeElement>& elements, const QRect& area) {
    QRegion region;
    QPainterPath lines;
    auto disc = [](QPointF c, double r) { return QRegion(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect(), QRegion::Ellipse); };
    for (const ShapeElement& e : elements) {
        switch (e.part) {
        case ShapePart::Edge:
            lines.moveTo(e.at);
            lines.lineTo(e.to);
            break;
        case ShapePart::Centre:
        case ShapePart::Size: region += disc(e.at, kShapeRoundHitRadius); break;
        case ShapePart::Vertex:
        case ShapePart::Anchor: {
            const double h = kShapeSquareHitSize / 2.0;
            region += QRectF(e.at.x() - h, e.at.y() - h, 2 * h, 2 * h).toAlignedRect();
            break;
        }
        case ShapePart::HandleIn:
        case ShapePart::HandleOut: region += disc(e.at, kShapeTangentHitRadius); break;
        }
    }
    if (!lines.isEmpty()) {
        // Round caps: the hit line holds the points within half its width of the edge.
        QPainterPathStroker stroker;
        // This is the full width, half on either side of the line, which matches the half width
        // tested in shapeElementAt.
        stroker.setWidth(kShapeLineHitWidth);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        for (const QPolygonF& polygon : stroker.createStroke(lines).toFillPolygons()) {
            // Pieces outside the area are skipped before the costly conversion to a region. The
            // winding fill keeps places where the stroke overlaps itself from becoming holes.
            if (polygon.boundingRect().intersects(area)) region += QRegion(polygon.toPolygon(), Qt::WindingFill);
        }
    }
    return region & area;
}

// Gives the point behind a handle in the shape's coordinates. Empty when the part does not belong
// to this kind of shape, when the index is out of range, and for an edge, which has no single
// point.
std::optional<Point> grabbedPoint(const MaskShape& shape, ShapePart part, int index) {
    switch (part) {
    case ShapePart::Centre: return shapeCentre(shape);
    case ShapePart::Size: {
        const auto c = shapeCentre(shape);
        const auto s = shapeSize(shape);
        if (!c || !s) return std::nullopt;
        return Point{c->x + *s, c->y};
    }
    case ShapePart::Vertex:
        if (const auto* polygon = std::get_if<PolygonShape>(&shape); polygon && validIndex(index, polygon->points.size())) {
            return polygon->points[static_cast<std::size_t>(index)];
        }
        return std::nullopt;
    case ShapePart::Anchor:
    case ShapePart::HandleIn:
    case ShapePart::HandleOut:
        if (const auto* bezier = std::get_if<BezierShape>(&shape); bezier && validIndex(index, bezier->anchors.size())) {
            const BezierAnchor& a = bezier->anchors[static_cast<std::size_t>(index)];
            return part == ShapePart::Anchor ? a.point : part == ShapePart::HandleIn ? a.handleIn : a.handleOut;
        }
        return std::nullopt;
    case ShapePart::Edge: return std::nullopt;
    }
    return std::nullopt;
}

// A wrong index or another kind of shape gives back an unchanged copy; withAnchorPoint and
// withTangent do the same.
MaskShape withVertex(const MaskShape& shape, int index, Point p) {
    MaskShape next = shape;
    if (auto* polygon = std::get_if<PolygonShape>(&next); polygon && validIndex(index, polygon->points.size())) {
        polygon->points[static_cast<std::size_t>(index)] = p;
    }
    return next;
}

MaskShape withAnchorPoint(const MaskShape& shape, int index, Point p) {
    MaskShape next = shape;
    if (auto* bezier = std::get_if<BezierShape>(&next); bezier && validIndex(index, bezier->anchors.size())) {
        BezierAnchor& a = bezier->anchors[static_cast<std::size_t>(index)];
        // The offset must be taken before the point is overwritten. Both handles move by it, which
        // keeps the curve's form at the anchor: from (2,2) to (5,3) the offset is (3,1), so a
        // handle at (1,2) goes to (4,3).
        const double dx = p.x - a.point.x;
        const double dy = p.y - a.point.y;
        a.point = p;
        a.handleIn = {a.handleIn.x + dx, a.handleIn.y + dy};
        a.handleOut = {a.handleOut.x + dx, a.handleOut.y + dy};
    }
    return next;
}

// Moves one handle only; the opposite one stays, so the two need not remain in line.
MaskShape withTangent(const MaskShape& shape, int index, bool out, Point p) {
    MaskShape next = shape;
    if (auto* bezier = std::get_if<BezierShape>(&next); bezier && validIndex(index, bezier->anchors.size())) {
        BezierAnchor& a = bezier->anchors[static_cast<std::size_t>(index)];
        (out ? a.handleOut : a.handleIn) = p;
    }
    return next;
}

// Edge i joins points i and i+1, so the new point goes in at i+1. For the closing edge of four
// points, edge 3, that is position 4, the end of the list. Empty when the shape already has
// kMostShapeVertices points, when the edge does not exist, or for a shape without vertices.
std::optional<MaskShape> withInsertedVertex(const MaskShape& shape, int edge, Point p) {
    if (const auto* polygon = std::get_if<PolygonShape>(&shape)) {
        if (polygon->points.size() >= kMostShapeVertices || !validIndex(edge, polygon->points.size())) return std::nullopt;
        PolygonShape next = *polygon;
        next.points.insert(next.points.begin() + edge + 1, p);
        return MaskShape{std::move(next)};
    }
    if (const auto* bezier = std::get_if<BezierShape>(&shape)) {
        const auto& anchors = bezier->anchors;
        if (anchors.size() >= kMostShapeVertices || !validIndex(edge, anchors.size())) return std::nullopt;
        // The new handles follow the straight line between the two neighbours: from (0,0) to (3,4)
        // the chord is 5 and the direction (0.6, 0.8), with one handle behind p and one ahead. The
        // neighbours' own handles are not adjusted.
        const Point a = anchors[static_cast<std::size_t>(edge)].point;
        const Point b = anchors[(static_cast<std::size_t>(edge) + 1) % anchors.size()].point;
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        // Coincident anchors give no direction: lie the new handles flat.
        const Point direction = chord > kDegenerateChord ? Point{(b.x - a.x) / chord, (b.y - a.y) / chord} : Point{1.0, 0.0};
        // The length grows with the chord but has a floor, so that handles on a very short segment
        // can still be told from their anchor.
        const double length = std::max(kInsertedHandleRatio * chord, kInsertedHandleLength);
        BezierShape next = *bezier;
        next.anchors.insert(next.anchors.begin() + edge + 1,
                            BezierAnchor{p,
                                         {p.x - direction.x * length, p.y - direction.y * length},
                                         {p.x + direction.x * length, p.y + direction.y * length}});
        return MaskShape{std::move(next)};
    }
    return std::nullopt;
}

// Empty when removal would leave fewer than kFewestShapeVertices points, or for a bad index. The
// points on either side become neighbours; a removed Bézier anchor takes both its handles with it.
std::optional<MaskShape> withoutVertex(const MaskShape& shape, int index) {
    if (const auto* polygon = std::get_if<PolygonShape>(&shape)) {
        if (polygon->points.size() <= kFewestShapeVertices || !validIndex(index, polygon->points.size())) return std::nullopt;
        PolygonShape next = *polygon;
        next.points.erase(next.points.begin() + index);
        return MaskShape{std::move(next)};
    }
    if (const auto* bezier = std::get_if<BezierShape>(&shape)) {
        if (bezier->anchors.size() <= kFewestShapeVertices || !validIndex(index, bezier->anchors.size())) return std::nullopt;
        BezierShape next = *bezier;
        next.anchors.erase(next.anchors.begin() + index);
        return MaskShape{std::move(next)};
    }
    return std::nullopt;
}

// Curves are tested as the polyline from flattenShape, so the answer is as fine as its sampling.
bool shapeCrossesItself(const MaskShape& shape) { return outlineSelfCrosses(flattenShape(shape)); }

} // namespace velmora
