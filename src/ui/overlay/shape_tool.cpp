// The overlay's shape editing: the handles of the protected zones and of the
// active surface's mask shape, their drags, and the double-clicks that add
// and remove vertices. A part of CanvasOverlay kept in a file of its own,
// beside the overlay's other tools.

#include "ui/canvas_overlay.hpp"

#include "geometry/homography.hpp"
#include "geometry/shape_geometry.hpp"
#include "ui/overlay/overlay_pens.hpp"
#include "ui/theme.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmora {

// Draws one owner's outline, if asked for, then its handles on top. The handles come from
// elementsOf, the same list pressShape and mouseDoubleClickEvent test against, so what is drawn is
// what can be grabbed.
void CanvasOverlay::paintShape(QPainter& g, const ShapeOwner& owner, bool outline) const {
    if (outline) {
        QPolygonF polygon;
        for (const Point& p : flattenShape(owner.shape)) {
            if (const auto q = shapeToWidget(owner, p)) polygon << *q;
        }
        // Points that shapeToWidget cannot place were left out above, so fewer than three may
        // remain, and those enclose nothing to draw.
        if (polygon.size() >= 3) {
            // Only shapes edited by vertices pass through the crossing check in accepted, so a
            // centred shape is not drawn as refused even while the mark still names its surface.
            const bool invalid = invalidSurface_ == owner.id && !isCentredShape(owner.shape);
            g.setPen(invalid ? QPen(theme::kAccent, 2.5) : dashedPen(theme::kAccent, 1.25, 4.0, 3.0));
            g.setBrush(Qt::NoBrush);
            g.drawPolygon(polygon);
        }
    }
    const QColor ring = owner.zone ? theme::kZoneActive : theme::kAccent;
    const QColor stem = owner.zone ? theme::kZone : theme::kAccentDim;
    const QPen ringPen(ring, 1.5);
    for (const ShapeElement& e : elementsOf(owner)) {
        switch (e.part) {
        case ShapePart::Edge: break; // hit line only
        case ShapePart::Centre:
        case ShapePart::Size:
            g.setPen(ringPen);
            g.setBrush(theme::kPanel);
            g.drawEllipse(e.at, kShapeRoundRadius, kShapeRoundRadius);
            break;
        case ShapePart::Vertex:
        case ShapePart::Anchor:
            g.setPen(ringPen);
            g.setBrush(theme::kPanel);
            g.drawRect(QRectF(e.at.x() - kShapeSquareSize / 2.0, e.at.y() - kShapeSquareSize / 2.0, kShapeSquareSize, kShapeSquareSize));
            break;
        case ShapePart::HandleIn:
        case ShapePart::HandleOut:
            g.setPen(QPen(stem, 1.0));
            // The stem is drawn before the dot, which then covers its end; e.to is the other end
            // of the tangent's line.
            g.drawLine(e.to, e.at);
            g.setPen(Qt::NoPen);
            g.setBrush(ring);
            g.drawEllipse(e.at, kShapeTangentRadius, kShapeTangentRadius);
            break;
        }
    }
}

// ---- shapes ----

std::optional<CanvasOverlay::ShapeOwner> CanvasOverlay::activeZoneOwner() const {
    // Zone owners carry no homography: their shapes are already in output coordinates, which
    // shapeToWidget and pointerToShape rely on.
    if (!scene_->activeMaskId) return std::nullopt;
    for (const auto& z : scene_->masks) {
        // A locked zone shows its outline but no handles.
        if (z->id == *scene_->activeMaskId) {
            if (z->locked) return std::nullopt;
            return ShapeOwner{true, z->id, z->shape, std::nullopt};
        }
    }
    return std::nullopt;
}

// The unlocked zones that are not active, in scene order. With no active zone, this is every
// unlocked one.
std::vector<CanvasOverlay::ShapeOwner> CanvasOverlay::otherZoneOwners() const {
    std::vector<ShapeOwner> owners;
    for (const auto& z : scene_->masks) {
        if (z->locked || (scene_->activeMaskId && *scene_->activeMaskId == z->id)) continue;
        owners.push_back(ShapeOwner{true, z->id, z->shape, std::nullopt});
    }
    return owners;
}

// The active surface's mask as an editable owner, or nothing when the surface is absent, hidden or
// locked, or its mask is not a shape.
std::optional<CanvasOverlay::ShapeOwner> CanvasOverlay::maskOwner() const {
    const SurfacePtr s = scene_->activeSurfaceId ? surface(*scene_->activeSurfaceId) : nullptr;
    if (!s || !s->visible || s->locked || !s->mask || s->mask->kind != MaskKind::Shape) return std::nullopt;
    const auto h = computeHomography(s->points);
    // Both directions are needed: the homography places the handles on the canvas, and its inverse
    // brings the pointer back into the mask's coordinates. Corners that allow only one would show
    // handles that could not follow the pointer.
    if (!h || !invertHomography(*h)) return std::nullopt;
    return ShapeOwner{false, s->id, s->mask->shape, h};
}

// A mask point goes through the surface's homography to output coordinates and then to pixels; a
// zone point needs only the last step. Nothing comes back when the homography has no image for the
// point.
std::optional<QPointF> CanvasOverlay::shapeToWidget(const ShapeOwner& owner, Point p) const {
    if (!owner.forward) return toWidget(p);
    const auto q = applyHomography(*owner.forward, p);
    if (!q) return std::nullopt;
    return toWidget(*q);
}

// The reverse of shapeToWidget: pixels to output coordinates, then, for a mask, through the
// inverse homography into the surface's own frame. Drags and insertions are computed in the frame
// the shape is stored in.
std::optional<Point> CanvasOverlay::pointerToShape(bool zone, const std::string& id, QPointF position) const {
    const Point pointer = toNormalized(position);
    if (zone) return pointer;
    // Recomputed at each event: the corners may have moved since the press.
    const SurfacePtr s = surface(id);
    if (!s) return std::nullopt;
    const auto h = computeHomography(s->points);
    const auto inverse = h ? invertHomography(*h) : std::nullopt;
    if (!inverse) return std::nullopt;
    return applyHomography(*inverse, pointer);
}

// Reads the shape from the scene again during a drag. Nothing comes back once the zone or surface
// is gone or locked, or the mask is no longer a shape, and moveShape then ignores the pointer.
std::optional<MaskShape> CanvasOverlay::currentShape(bool zone, const std::string& id) const {
    if (zone) {
        for (const auto& z : scene_->masks) {
            if (z->id == id) return z->locked ? std::nullopt : std::optional<MaskShape>(z->shape);
        }
        return std::nullopt;
    }
    const SurfacePtr s = surface(id);
    if (!s || s->locked || !s->mask || s->mask->kind != MaskKind::Shape) return std::nullopt;
    return s->mask->shape;
}

// The projection is handed to shapeElements, so elements come back in widget pixels and hit
// distances do not depend on how the surface is warped.
std::vector<ShapeElement> CanvasOverlay::elementsOf(const ShapeOwner& owner) const {
    return shapeElements(owner.shape, [&](Point p) { return shapeToWidget(owner, p); });
}

// Selects the owner and starts a handle drag. Returns true when the press is taken, false to let
// the caller try what lies under.
bool CanvasOverlay::pressShape(const ShapeOwner& owner, QPointF position) {
    const auto hit = shapeElementAt(elementsOf(owner), position);
    // Edges only take double-clicks; a press there goes on to what lies under.
    if (!hit || hit->part == ShapePart::Edge) return false;
    if (owner.zone) {
        if (callbacks_.onSelectMask) callbacks_.onSelectMask(owner.id);
    } else if (callbacks_.onSelectSurface) {
        callbacks_.onSelectSurface(owner.id);
    }
    Drag drag;
    drag.kind = Drag::Kind::ShapeHandle;
    drag.zone = owner.zone;
    drag.surfaceId = owner.id;
    drag.part = hit->part;
    drag.index = hit->index;
    // The size handle follows the pointer's distance to the centre: no offset.
    if (hit->part != ShapePart::Size) {
        const auto pointer = pointerToShape(owner.zone, owner.id, position);
        const auto grabbed = grabbedPoint(owner.shape, hit->part, hit->index);
        // The press landed on a handle and has already selected the owner, so it is taken even
        // though no drag can start.
        if (!pointer || !grabbed) return true;
        // Keeps the handle from jumping under the pointer: a vertex at x = 0.50 pressed at 0.51
        // gives an offset of 0.01, and a pointer moved to 0.61 then puts the vertex at 0.60.
        drag.offset = {pointer->x - grabbed->x, pointer->y - grabbed->y};
    }
    drag_ = drag;
    grabMouse();
    grabbing_ = true;
    updateCursor();
    update();
    return true;
}

// Applies one pointer move to the shape as it now stands in the scene, not to a copy from the
// press, except for a whole-shape translation.
void CanvasOverlay::moveShape(const Drag& drag, QPointF position) {
    const auto shape = currentShape(drag.zone, drag.surfaceId);
    if (!shape) return;
    const auto pointer = pointerToShape(drag.zone, drag.surfaceId, position);
    if (!pointer) return;
    if (drag.kind == Drag::Kind::ShapeTranslate) {
        // The result is built from the shape at the press, so if the kind changed meanwhile,
        // writing it would bring the old kind back.
        if (shapeKind(*shape) != shapeKind(drag.originalShape)) return;
        // The total displacement is applied to the original, so moves do not add up: pressed at x
        // = 0.30 and now at 0.45, the shape lies 0.15 from where it began, however many events
        // came between. A translation cannot create a crossing, so accepted is not needed.
        const MaskShape moved = translateShape(drag.originalShape, pointer->x - drag.startCursor.x, pointer->y - drag.startCursor.y);
        editedShape(drag.zone, drag.surfaceId, moved, false, true);
        return;
    }
    const Point p{pointer->x - drag.offset.x, pointer->y - drag.offset.y};
    switch (drag.part) {
    case ShapePart::Centre:
        if (isCentredShape(*shape)) editedShape(drag.zone, drag.surfaceId, withCentre(*shape, p.x, p.y), false, true);
        return;
    case ShapePart::Size:
        if (const auto c = shapeCentre(*shape)) {
            // Measured from the raw pointer, since this handle has no offset: a centre at (0.5,
            // 0.5) and a pointer at (0.8, 0.9) give 0.5. The lower bound keeps the shape from
            // collapsing when the pointer reaches the centre.
            const double r = std::max(kSmallestShapeSize, std::hypot(pointer->x - c->x, pointer->y - c->y));
            editedShape(drag.zone, drag.surfaceId, withSize(*shape, r), true, true);
        }
        return;
    case ShapePart::Vertex:
        // The index dates from the press while the shape is read anew, so it is looked up again
        // before being used.
        if (!grabbedPoint(*shape, drag.part, drag.index)) return;
        accepted(drag.zone, drag.surfaceId, withVertex(*shape, drag.index, p), true);
        return;
    case ShapePart::Anchor:
    case ShapePart::HandleIn:
    case ShapePart::HandleOut:
        if (!grabbedPoint(*shape, drag.part, drag.index)) return;
        accepted(drag.zone, drag.surfaceId,
                 drag.part == ShapePart::Anchor ? withAnchorPoint(*shape, drag.index, p)
                                                : withTangent(*shape, drag.index, drag.part == ShapePart::HandleOut, p),
                 true);
        return;
    case ShapePart::Edge: return;
    }
}

// The gate for edits that can make an outline cross itself. A crossing shape is not reported, so
// the scene keeps its last valid one while the pointer goes on moving; the next valid shape clears
// the mark and is reported.
void CanvasOverlay::accepted(bool zone, const std::string& id, const MaskShape& shape, bool fromDrag) {
    if (shapeCrossesItself(shape)) {
        refuse(zone, id);
        return;
    }
    auto& mark = zone ? invalidZone_ : invalidSurface_;
    if (mark) {
        mark.reset();
        update();
    }
    editedShape(zone, id, shape, false, fromDrag);
}

void CanvasOverlay::refuse(bool zone, const std::string& id) {
    auto& mark = zone ? invalidZone_ : invalidSurface_;
    // Repaints only when the mark changes, not at each refused move of the same drag.
    if (mark != id) {
        mark = id;
        update();
    }
}

// Reports an edit to the callbacks. A zone takes the whole shape; a mask goes through the callback
// for its kind, with sizeChange telling a centred shape's size from its position.
void CanvasOverlay::editedShape(bool zone, const std::string& id, const MaskShape& shape, bool sizeChange, bool fromDrag) {
    // A double-click edit is an undo step of its own and leaves the flag alone.
    bool flag = false;
    if (fromDrag) {
        // The first report of a drag passes false and opens the undo step; later ones pass true
        // and join it. This relies on continuation_ being false when the drag begins.
        flag = continuation_;
        continuation_ = true;
    }
    if (zone) {
        if (callbacks_.onMaskZoneShapeChange) callbacks_.onMaskZoneShapeChange(id, shape, flag);
        return;
    }
    if (const auto* polygon = std::get_if<PolygonShape>(&shape)) {
        if (callbacks_.onMaskShapePolygonChange) callbacks_.onMaskShapePolygonChange(id, polygon->points, flag);
    } else if (const auto* bezier = std::get_if<BezierShape>(&shape)) {
        if (callbacks_.onMaskShapeBezierChange) callbacks_.onMaskShapeBezierChange(id, bezier->anchors, flag);
    } else if (sizeChange) {
        if (const auto size = shapeSize(shape); size && callbacks_.onMaskShapeRadiusChange) callbacks_.onMaskShapeRadiusChange(id, *size, flag);
    } else if (const auto c = shapeCentre(shape); c && callbacks_.onMaskShapeCenterChange) {
        callbacks_.onMaskShapeCenterChange(id, c->x, c->y, flag);
    }
}

void CanvasOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF position = event->position();
    // In the order presses take them: the other zones lie under the active
    // surface's corners.
    std::vector<ShapeOwner> owners;
    for (auto& owner : {activeZoneOwner(), maskOwner()}) {
        if (owner) owners.push_back(*owner);
    }
    // A corner of the active surface under the pointer keeps the other zones out of the search, as
    // it would for a press.
    if (const auto handle = handleAt(position); !handle || scene_->activeSurfaceId != handle->surfaceId) {
        for (auto& owner : otherZoneOwners()) owners.push_back(std::move(owner));
    }
    for (const ShapeOwner& owner : owners) {
        const auto hit = shapeElementAt(elementsOf(owner), position);
        // The first owner with an element here takes the double-click, even when that element is a
        // centre, size or tangent handle, which changes nothing.
        if (!hit) continue;
        event->accept();
        // The press that came with the double-click may have grabbed the handle.
        if (drag_) endDrag();
        if (owner.zone && callbacks_.onSelectMask) callbacks_.onSelectMask(owner.id);
        if (hit->part == ShapePart::Vertex || hit->part == ShapePart::Anchor) {
            // Removal cannot make an outline cross itself that did not already.
            if (const auto next = withoutVertex(owner.shape, hit->index)) editedShape(owner.zone, owner.id, *next, false, false);
        } else if (hit->part == ShapePart::Edge) {
            const auto pointer = pointerToShape(owner.zone, owner.id, position);
            if (!pointer) return;
            // Unlike a removal, an insertion goes through accepted, because the new vertex lies at
            // the pointer and not exactly on the edge.
            if (const auto next = withInsertedVertex(owner.shape, hit->index, *pointer)) accepted(owner.zone, owner.id, *next, false);
        }
        return;
    }
    // Qt sends a double-click in place of the second press, so one that meets no shape is handled
    // as a press; otherwise quick successive clicks would lose every other one.
    mousePressEvent(event);
}

} // namespace velmora
