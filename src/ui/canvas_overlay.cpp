/*
 * Paints the outlines and handles for editing over the output and turns the pointer's actions into
 * callbacks. It edits nothing itself: a gesture reports new points or shapes, and the result shows
 * once setScene brings a new snapshot, which refreshes the bent outlines, the mesh, the handle
 * widgets, the cursor and the area to repaint. A press starts at most one gesture, kept in drag_
 * or inside mesh_, and a release or hiding the overlay ends it. Presses are tested in the reverse
 * of the painting order, so what is drawn on top answers first; a change to one order needs the
 * same change to the other.
 */
#include "ui/canvas_overlay.hpp"

#include "geometry/homography.hpp"
#include "geometry/shape_geometry.hpp"
#include "geometry/warp_mesh.hpp"
#include "ui/overlay/mesh_bar.hpp"
#include "ui/overlay/overlay_pens.hpp"
#include "ui/theme.hpp"

#include <QKeyEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace velmora {

static_assert(std::is_same_v<Homography, std::array<double, 9>>, "ShapeOwner::forward holds a Homography");

namespace {

// Sizes in screen pixels; they do not follow the output's size.
constexpr double kLabelDx = kCornerLabelDx;
constexpr double kLabelDy = kCornerLabelDy;
constexpr int kProxySize = 14;
// Room around a quadrilateral's bounds for its handles, halos and labels.
constexpr int kPaintMargin = 32;

double clampCoordinate(double v) { return std::clamp(v, CanvasOverlay::kCornerMin, CanvasOverlay::kCornerMax); }

// A frame needs a projection that can also be undone: pointer positions are taken back into the
// surface through the inverse.
bool isDegenerate(const SurfacePoints& points) {
    const auto h = computeHomography(points);
    return !h || !invertHomography(*h);
}

QFont labelFont() {
    QFont mono(theme::monospaceFamily());
    mono.setPixelSize(11);
    return mono;
}

} // namespace

// Any index other than 0 to 2 reads p3, and withCorner writes by the same rule, so the two stay a
// matching pair.
Point cornerOf(const SurfacePoints& points, int corner) {
    switch (corner) {
    case 0: return points.p0;
    case 1: return points.p1;
    case 2: return points.p2;
    default: return points.p3;
    }
}

// `points` is a copy, so the scene's shared surface keeps its own corners.
SurfacePoints withCorner(SurfacePoints points, int corner, Point p) {
    switch (corner) {
    case 0: points.p0 = p; break;
    case 1: points.p1 = p; break;
    case 2: points.p2 = p; break;
    default: points.p3 = p; break;
    }
    return points;
}

// ---- overlay ----

CanvasOverlay::CanvasOverlay(Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      callbacks_(std::move(callbacks)),
      mesh_({[this](const std::string& id, const std::optional<WarpMesh>& mesh, bool continuing) {
                 if (callbacks_.onMeshChange) callbacks_.onMeshChange(id, mesh, continuing);
             },
             [this] {
                 update();
                 syncMeshBar();
             }}) {
    setObjectName(QStringLiteral("canvas-overlay"));
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is down, and hovering would show nothing.
    setMouseTracking(true);
    // The first four entries of handles_ are reserved for the active surface. syncHandles and
    // paintEvent both rely on entry i standing for its corner i.
    for (int i = 0; i < 4; ++i) {
        auto* h = new CornerHandle(*this, true);
        h->hide();
        handles_.push_back(h);
    }
    // scene_ is dereferenced unchecked throughout, so it starts as an empty scene, and setScene
    // puts an empty one in place of null.
    scene_ = std::make_shared<const Scene>();
    meshBar_ = new MeshBar(mesh_, this);
}

CanvasOverlay::~CanvasOverlay() = default;

// Keeps one outline per surface and reuses it while the scene holds the same surface pointer, so a
// drag retraces only the surface it replaces. Surfaces no longer in the scene drop out with the
// old list.
void CanvasOverlay::traceBentOutlines() {
    std::vector<std::pair<SurfacePtr, std::vector<Point>>> next;
    next.reserve(scene_->surfaces.size());
    for (const auto& s : scene_->surfaces) {
        const auto kept = std::find_if(bentOutlines_.begin(), bentOutlines_.end(), [&](const auto& e) { return e.first == s; });
        if (kept != bentOutlines_.end()) {
            next.push_back(std::move(*kept));
            continue;
        }
        std::vector<Point> outline;
        const auto h = s->warp ? computeHomography(s->points) : std::nullopt;
        // Four points a cell side draw a smooth enough edge; an even mesh's is the frame.
        if (h && isValidWarpMesh(*s->warp) && !isEvenWarpMesh(*s->warp)) outline = warpOutline(*s->warp, *h, 4);
        // An empty outline is stored too: it tells paintEvent to draw the straight four-corner
        // frame, and spares checking this surface again.
        next.emplace_back(s, std::move(outline));
    }
    bentOutlines_ = std::move(next);
}

void CanvasOverlay::syncMeshBar() {
    // mesh_ is constructed before the bar and holds a callback that leads here.
    if (!meshBar_) return;
    const SurfacePtr active = scene_->activeSurfaceId ? surface(*scene_->activeSurfaceId) : nullptr;
    const bool editable = active && active->visible && !active->locked;
    // The target and position are set before the visibility, so the bar does not appear at an old
    // place.
    meshBar_->showTarget(mesh_.target().get());
    meshBar_->place();
    if (meshBar_->isVisible() != editable) meshBar_->setVisible(editable);
}

void CanvasOverlay::setScene(ScenePtr scene) {
    if (!scene) scene = std::make_shared<const Scene>();
    // Snapshots are compared by pointer: handing in the same one again costs nothing, and a change
    // must come as a new Scene.
    if (scene == scene_) return;
    // The old snapshot is held until the end of the call, because changedArea compares the two.
    const ScenePtr before = std::exchange(scene_, std::move(scene));
    traceBentOutlines();
    mesh_.setScene(scene_, size());
    syncMeshBar();
    // A surface that was locked, hidden or removed under a resting pointer can no longer be
    // grabbed, so its highlight must go without waiting for a mouse move.
    if (hovered_) {
        const SurfacePtr s = surface(hovered_->surfaceId);
        if (!s || s->locked || !s->visible) hovered_.reset();
    }
    syncHandles();
    updateCursor();
    update(changedArea(*before, *scene_));
}

QRect CanvasOverlay::changedArea(const Scene& before, const Scene& after) const {
    // A drag changes the corners of one surface: repainting around that
    // surface alone keeps each move cheap, whatever the size of the output.
    if (before.activeSurfaceId != after.activeSurfaceId || before.activeMaskId != after.activeMaskId ||
        before.masks != after.masks || before.surfaces.size() != after.surfaces.size()) {
        return rect();
    }
    QRectF area;
    // Pairing by index works because the sizes were found equal above; a changed order shows up as
    // differing ids and repaints everything.
    for (std::size_t i = 0; i < after.surfaces.size(); ++i) {
        const SurfacePtr& a = before.surfaces[i];
        const SurfacePtr& b = after.surfaces[i];
        if (a == b) continue;
        if (a->id != b->id || a->visible != b->visible || a->locked != b->locked || a->mask != b->mask) return rect();
        // The active surface's mask shape may reach well outside its frame.
        if (after.activeSurfaceId == b->id && b->mask && b->mask->kind == MaskKind::Shape) return rect();
        // Both versions count: the old corners so that their drawing is erased, the new ones so
        // that they are drawn.
        for (const Surface* s : {a.get(), b.get()}) {
            for (int c = 0; c < 4; ++c) {
                const QPointF p = toWidget(cornerOf(s->points, c));
                // Uniting rectangles skips one whose width and height are both zero, so each
                // corner is given one pixel of size to be counted.
                area |= QRectF(p, QSizeF(1.0, 1.0));
            }
        }
    }
    // Nothing visible differs, and update() with an empty rectangle does nothing.
    if (area.isNull()) return {};
    if (mesh_.target()) area |= mesh_.paintBounds();
    return area.toAlignedRect().adjusted(-kPaintMargin, -kPaintMargin, kPaintMargin, kPaintMargin);
}

Point CanvasOverlay::toNormalized(QPointF position) const {
    return clientToNormalized({position.x(), position.y()}, {0.0, 0.0, static_cast<double>(width()), static_cast<double>(height())});
}

// Scales each axis on its own: in a 1000 by 500 overlay, (0.25, 0.5) lands at (250, 250).
QPointF CanvasOverlay::toWidget(Point p) const { return {p.x * width(), p.y * height()}; }

SurfacePtr CanvasOverlay::surface(const std::string& id) const {
    for (const auto& s : scene_->surfaces) {
        if (s->id == id) return s;
    }
    return nullptr;
}

// Gives each draggable corner a small child widget. The active surface uses entries 0 to 3, the
// others share the rest in scene order, made on demand and hidden rather than deleted. With two
// other draggable surfaces, entries 4 to 11 are in use; when one gets locked, 8 to 11 are hidden
// for later use.
void CanvasOverlay::syncHandles() {
    const Scene& scene = *scene_;
    const SurfacePtr active = scene.activeSurfaceId ? surface(*scene.activeSurfaceId) : nullptr;
    const bool full = active && active->visible && !active->locked;
    auto place = [this](CornerHandle* h, const Surface& s, int corner) {
        h->assign(s.id, corner);
        const QPointF c = toWidget(cornerOf(s.points, corner));
        // The widget is centred on the rounded corner: for a corner at (100, 60) the 14-pixel
        // square starts at (93, 53).
        const QRect r(static_cast<int>(std::lround(c.x())) - kProxySize / 2, static_cast<int>(std::lround(c.y())) - kProxySize / 2,
                      kProxySize, kProxySize);
        if (h->geometry() != r) h->setGeometry(r);
        if (h->isHidden()) h->show();
    };
    for (int i = 0; i < 4; ++i) {
        if (full) {
            place(handles_[static_cast<std::size_t>(i)], *active, i);
        } else {
            handles_[static_cast<std::size_t>(i)]->hide();
        }
    }
    std::size_t next = 4;
    for (const auto& s : scene.surfaces) {
        if (!s->visible || s->locked || s == active) continue;
        for (int i = 0; i < 4; ++i) {
            if (next == handles_.size()) handles_.push_back(new CornerHandle(*this, false));
            place(handles_[next++], *s, i);
        }
    }
    for (; next < handles_.size(); ++next) handles_[next]->hide();
}

void CanvasOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The mesh, its bar and the handle widgets are placed in pixels, so the same scene has to be
    // laid out again for the new size.
    mesh_.setScene(scene_, size());
    syncMeshBar();
    syncHandles();
}

void CanvasOverlay::setCoveredArea(const QRect& area) {
    if (area == covered_) return;
    // Both areas are repainted: edges come back where the cover was and disappear where it is now.
    update(covered_ | area);
    covered_ = area;
}

// Collects the places inside `area` where a press would meet a handle, label, zone, mask, mesh or
// the mesh bar. The plain inside of a surface is left out. Anything new that mousePressEvent
// reacts to there has to be added here as well.
QRegion CanvasOverlay::pointerRegion(const QRect& area) const {
    QRegion region;
    const SurfacePtr active = scene_->activeSurfaceId ? surface(*scene_->activeSurfaceId) : nullptr;
    const QFontMetricsF metrics(labelFont());
    for (const auto& s : scene_->surfaces) {
        if (!s->visible || s->locked) continue;
        for (int i = 0; i < 4; ++i) {
            const QPointF c = toWidget(cornerOf(s->points, i));
            // The circle has the same radius as the test in handleAt, so the region matches what
            // can really be grabbed.
            region += QRegion(QRectF(c.x() - kHitRadiusPx, c.y() - kHitRadiusPx, 2 * kHitRadiusPx, 2 * kHitRadiusPx).toAlignedRect(), QRegion::Ellipse);
            if (s == active) region += metrics.boundingRect(cornerLabel(i)).translated(c + QPointF(kLabelDx, kLabelDy)).toAlignedRect();
        }
    }
    std::vector<ShapeOwner> owners = otherZoneOwners();
    for (const auto& owner : {activeZoneOwner(), maskOwner()}) {
        if (owner) owners.push_back(*owner);
    }
    for (const auto& owner : owners) region += shapeElementsRegion(elementsOf(owner), area);
    // Presses inside a zone, locked or not, or inside the mask select it.
    auto inside = [&](const ShapeOwner& owner) {
        QPolygonF polygon;
        for (const Point& p : flattenShape(owner.shape)) {
            // A point that has no place on the widget is left out; the polygon is used only if
            // three or more remain.
            if (const auto q = shapeToWidget(owner, p)) polygon << *q;
        }
        if (polygon.size() >= 3 && polygon.boundingRect().intersects(area)) region += QRegion(polygon.toPolygon(), Qt::OddEvenFill);
    };
    for (const auto& z : scene_->masks) inside(ShapeOwner{true, z->id, z->shape, std::nullopt});
    if (const auto mask = maskOwner()) inside(*mask);
    if (mesh_.target()) region += mesh_.paintBounds().toAlignedRect();
    if (meshBar_->isVisible()) region += meshBar_->geometry();
    return region & area;
}

// ---- drawing ----

void CanvasOverlay::paintEvent(QPaintEvent* event) {
    // Only what crosses the repainted area is drawn: during a drag that is
    // the dragged surface's surroundings.
    const QRectF dirty = QRectF(event->rect()).adjusted(-kPaintMargin, -kPaintMargin, kPaintMargin, kPaintMargin);
    auto quadBounds = [this](const SurfacePoints& p) {
        // The one-pixel size again keeps a corner from being skipped in the union; the margin
        // added below leaves room for the pen.
        QRectF r(toWidget(p.p0), QSizeF(1.0, 1.0));
        for (const Point& c : {p.p1, p.p2, p.p3}) r |= QRectF(toWidget(c), QSizeF(1.0, 1.0));
        return r.adjusted(-1.0, -1.0, 1.0, 1.0);
    };
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setBrush(Qt::NoBrush);
    const Scene& scene = *scene_;
    const SurfacePtr active = scene.activeSurfaceId ? surface(*scene.activeSurfaceId) : nullptr;

    // Surface edges, under a covering widget.
    if (!covered_.isEmpty()) g.setClipRegion(QRegion(rect()) - covered_);
    for (const auto& s : scene.surfaces) {
        if (!s->visible || !quadBounds(s->points).intersects(dirty)) continue;
        const bool isActive = s == active;
        const QColor colour = isActive ? theme::kText : theme::kIdleLine;
        const double width = isActive ? 1.25 : 1.0;
        g.setPen(s->locked ? dashedPen(colour, width, 4.0, 3.0) : QPen(colour, width));
        // A meshed surface's edge is the bent picture's.
        const auto bent = std::find_if(bentOutlines_.begin(), bentOutlines_.end(), [&](const auto& e) { return e.first == s; });
        // Uses the outline that traceBentOutlines kept for this very surface pointer.
        if (bent != bentOutlines_.end() && !bent->second.empty()) {
            QPolygonF outline;
            outline.reserve(static_cast<qsizetype>(bent->second.size()));
            for (const Point& p : bent->second) outline << toWidget(p);
            g.drawPolygon(outline);
            continue;
        }
        const QPointF quad[4] = {toWidget(s->points.p0), toWidget(s->points.p1), toWidget(s->points.p2), toWidget(s->points.p3)};
        g.drawPolygon(quad, 4);
    }
    // The cover hides only the surface edges; zones, meshes and handles are still drawn across it.
    g.setClipping(false);

    // Zone outlines, enabled or not.
    if (zoneOutlinesOf_ != scene.masks) {
        // Flattening the curves is repeated only when the list of zones differs from the one last
        // painted. zoneOutlines_ keeps the order of scene.masks, which the loop below relies on
        // when it pairs them by index.
        zoneOutlinesOf_ = scene.masks;
        zoneOutlines_.clear();
        for (const auto& z : scene.masks) zoneOutlines_.push_back(flattenShape(z->shape));
    }
    for (std::size_t i = 0; i < scene.masks.size(); ++i) {
        const auto& z = scene.masks[i];
        const Outline& outline = zoneOutlines_[i];
        if (outline.size() < 3) continue;
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(outline.size()));
        for (const Point& p : outline) polygon << toWidget(p);
        if (!polygon.boundingRect().adjusted(-2.0, -2.0, 2.0, 2.0).intersects(dirty)) continue;
        const bool isActive = scene.activeMaskId == z->id;
        // Being active outweighs being disabled, and the mark for invalidZone_ below replaces
        // either colour.
        const QColor colour = isActive ? theme::kZoneActive : !z->enabled ? theme::kZoneDisabled : theme::kZone;
        if (invalidZone_ == z->id) {
            g.setPen(dashedPen(theme::kAccent, 2.5, 5.0, 4.0));
        } else {
            g.setPen(dashedPen(colour, isActive ? 1.75 : 1.25, 5.0, 4.0));
        }
        g.drawPolygon(polygon);
    }

    const Drag* drag = drag_ ? &*drag_ : nullptr;
    auto drawHandle = [&](const Surface& s, int corner, bool full, bool degenerate, const CornerHandle* proxy) {
        const QPointF c = toWidget(cornerOf(s.points, corner));
        const HandleRef ref{s.id, corner};
        const bool pressed = drag && drag->kind == Drag::Kind::SurfacePoint && drag->surfaceId == s.id && drag->corner == corner;
        const bool hover = hovered_ && *hovered_ == ref;
        const bool focus = proxy && proxy->hasFocus();
        // The first state that applies sets the last value: a handle both focused and pressed gets
        // 0.8, not 0.6. Handles drawn without a proxy can show only pressed and hover.
        paintCornerHandle(g, c, corner, {full, degenerate, hover || pressed, focus ? 0.8 : pressed ? 0.6 : hover ? 0.35 : 0.0});
    };

    // Compact handles of the other surfaces that can be dragged.
    for (const auto& s : scene.surfaces) {
        if (!s->visible || s->locked || s == active || !quadBounds(s->points).intersects(dirty)) continue;
        const bool degenerate = isDegenerate(s->points);
        for (int i = 0; i < 4; ++i) drawHandle(*s, i, false, degenerate, nullptr);
    }

    // The handles of the other zones.
    for (const auto& zone : otherZoneOwners()) paintShape(g, zone, false);

    // The mesh's points under the corners they may share.
    if (mesh_.target() && mesh_.paintBounds().intersects(dirty)) mesh_.paint(g);

    // Full handles of the active surface, on top.
    if (active && active->visible && !active->locked) {
        g.setFont(labelFont());
        const bool degenerate = isDegenerate(active->points);
        for (int i = 0; i < 4; ++i) drawHandle(*active, i, true, degenerate, handles_[static_cast<std::size_t>(i)]);
    }

    // The active surface's mask shape, then the active zone's handles on top
    // of everything.
    if (const auto mask = maskOwner()) paintShape(g, *mask, true);
    if (const auto zone = activeZoneOwner()) paintShape(g, *zone, false);
}

// ---- pointer ----

std::optional<CanvasOverlay::HandleRef> CanvasOverlay::handleAt(QPointF position) const {
    const Scene& scene = *scene_;
    const SurfacePtr active = scene.activeSurfaceId ? surface(*scene.activeSurfaceId) : nullptr;
    auto hit = [&](const Surface& s) -> std::optional<HandleRef> {
        // The last drawn corner lies on top.
        for (int i = 3; i >= 0; --i) {
            const QPointF d = toWidget(cornerOf(s.points, i)) - position;
            if (std::hypot(d.x(), d.y()) <= kHitRadiusPx) return HandleRef{s.id, i};
        }
        return std::nullopt;
    };
    // The active surface is asked first wherever it stands in the stack, because its full handles
    // are painted over the others.
    if (active && active->visible && !active->locked) {
        if (auto h = hit(*active)) return h;
    }
    // Going backwards finds the surface drawn last, which is the one seen where handles overlap.
    for (auto it = scene.surfaces.rbegin(); it != scene.surfaces.rend(); ++it) {
        const Surface& s = **it;
        if (!s.visible || s.locked || *it == active) continue;
        if (auto h = hit(s)) return h;
    }
    return std::nullopt;
}

void CanvasOverlay::mousePressEvent(QMouseEvent* event) {
    // A second left press during a gesture is refused, since it would overwrite the drag record.
    if (event->button() != Qt::LeftButton || drag_ || mesh_.gestureUnderway()) {
        event->ignore();
        return;
    }
    event->accept();
    if (invalidZone_ || invalidSurface_) {
        invalidZone_.reset();
        invalidSurface_.reset();
        update();
    }
    const QPointF position = event->position();
    const Point pointer = toNormalized(position);
    const ScenePtr scene = scene_; // callbacks may replace scene_ under us

    // The active zone's handles lie on top, then the mask's.
    if (const auto zone = activeZoneOwner(); zone && pressShape(*zone, position)) return;
    if (const auto mask = maskOwner(); mask && pressShape(*mask, position)) return;

    // The active surface's corners lie above the other zones' handles, which
    // lie above the other surfaces' corners.
    auto handle = handleAt(position);
    // Only a corner of the active surface outranks the mesh and the other zones. A corner of
    // another surface is kept in `handle` and used further down, if neither of those takes the
    // press.
    const bool fullHandle = handle && scene->activeSurfaceId == handle->surfaceId;
    // Then the mesh's points, and its rubber band inside the bent picture.
    if (!fullHandle && mesh_.press(position, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::AltModifier)) {
        // A press may be used up by the mesh without starting a gesture, and then nothing is
        // grabbed. meshGrab_ records the grab separately, so the release can undo it even if the
        // gesture has ended by then.
        if (mesh_.gestureUnderway()) {
            grabMouse();
            meshGrab_ = true;
        }
        return;
    }
    if (!fullHandle) {
        for (const auto& zone : otherZoneOwners()) {
            if (pressShape(zone, position)) return;
        }
    }
    if (handle) {
        const SurfacePtr s = surface(handle->surfaceId);
        if (!s || s->locked) return;
        if (callbacks_.onSelectSurface) callbacks_.onSelectSurface(s->id);
        if (callbacks_.onSurfacePointGrab) callbacks_.onSurfacePointGrab(s->id, handle->corner);
        // `s` still points to the surface as it was when pressed, even if the two callbacks above
        // replaced the scene.
        const Point corner = cornerOf(s->points, handle->corner);
        Drag drag;
        drag.kind = Drag::Kind::SurfacePoint;
        drag.surfaceId = s->id;
        drag.corner = handle->corner;
        // Remembers where inside the handle the press landed, so the corner does not jump to the
        // pointer. A corner at 0.50 pressed at 0.51 gives 0.01; moving to 0.61 then puts it at
        // 0.60.
        drag.offset = {pointer.x - corner.x, pointer.y - corner.y};
        drag_ = drag;
        // Moves and the release reach the overlay wherever the pointer goes.
        grabMouse();
        // Marks that this drag took the mouse explicitly; endDrag gives it back only in that case.
        grabbing_ = true;
        updateCursor();
        update();
        return;
    }

    const bool alt = event->modifiers() & Qt::AltModifier;
    // Zones first, the last one on top, enabled or locked or not.
    for (auto it = scene->masks.rbegin(); it != scene->masks.rend(); ++it) {
        const Outline outline = flattenShape((*it)->shape);
        if (pointInOutline(pointer, outline)) {
            const ZonePtr zone = *it;
            if (callbacks_.onSelectMask) callbacks_.onSelectMask(zone->id);
            // A plain press only selects. Moving the whole zone needs Alt and an unlocked zone;
            // either way the press stops here and does not reach the surfaces below.
            if (alt && !zone->locked) {
                Drag drag;
                drag.kind = Drag::Kind::ShapeTranslate;
                drag.zone = true;
                drag.surfaceId = zone->id;
                drag.startCursor = pointer;
                drag.originalShape = zone->shape;
                drag_ = drag;
            }
            return;
        }
    }
    // Then the active surface's own mask shape keeps the click for that surface.
    const SurfacePtr active = scene->activeSurfaceId ? surface(*scene->activeSurfaceId) : nullptr;
    if (active && active->visible && !active->locked && active->mask && active->mask->kind == MaskKind::Shape) {
        // The mask shape is stored in the surface's own coordinates, so the pointer is taken back
        // through the inverse projection before the test. When there is no inverse, the mask is
        // skipped and the press goes on to the surfaces.
        const auto h = computeHomography(active->points);
        const auto inverse = h ? invertHomography(*h) : std::nullopt;
        const auto uv = inverse ? applyHomography(*inverse, pointer) : std::nullopt;
        if (uv && pointInOutline(*uv, flattenShape(active->mask->shape))) {
            if (callbacks_.onSelectSurface) callbacks_.onSelectSurface(active->id);
            if (alt) {
                Drag drag;
                drag.kind = Drag::Kind::ShapeTranslate;
                drag.zone = false;
                drag.surfaceId = active->id;
                // Measured in the surface's coordinates, like the shape it moves; the start of a
                // zone drag is measured in those of the output.
                drag.startCursor = *uv;
                drag.originalShape = active->mask->shape;
                drag_ = drag;
            }
            return;
        }
    }
    // Then the surfaces, top down; a locked one is selected but stays put.
    if (const auto id = surfaceAt(pointer, scene->surfaces)) {
        const SurfacePtr s = surface(*id);
        if (callbacks_.onSelectSurface) callbacks_.onSelectSurface(*id);
        if (alt && s && !s->locked) {
            Drag drag;
            drag.kind = Drag::Kind::SurfaceTranslate;
            drag.surfaceId = s->id;
            drag.startCursor = pointer;
            drag.originalPoints = s->points;
            drag_ = drag;
        }
    }
}

void CanvasOverlay::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    if (mesh_.gestureUnderway()) {
        mesh_.move(position);
        return;
    }
    if (!drag_) {
        // While no button drags anything, finds what lies under the pointer. The active zone and
        // the mask are asked before the other zones, as for a press.
        std::optional<ShapePart> shapeHover;
        for (const auto& owner : {activeZoneOwner(), maskOwner()}) {
            if (!owner) continue;
            if (const auto hit = shapeElementAt(elementsOf(*owner), position)) {
                shapeHover = hit->part;
                break;
            }
        }
        if (!shapeHover) {
            for (const auto& owner : otherZoneOwners()) {
                if (const auto hit = shapeElementAt(elementsOf(owner), position)) {
                    shapeHover = hit->part;
                    break;
                }
            }
        }
        // A shape's own handle hides a corner beneath it, but an edge does not, so a corner lying
        // on a zone's outline still lights up.
        const auto hover = shapeHover && *shapeHover != ShapePart::Edge ? std::nullopt : handleAt(position);
        const bool meshHover = !hover && !shapeHover && mesh_.pointAt(position);
        if (hover != hovered_ || shapeHover != hoveredShape_ || meshHover != meshHover_) {
            // Drawing a corner handle depends on hovered_, so only that change repaints; the other
            // two just go to the cursor.
            const bool repaint = hover != hovered_;
            hovered_ = hover;
            hoveredShape_ = shapeHover;
            meshHover_ = meshHover;
            updateCursor();
            if (repaint) update();
        }
        return;
    }
    if (drag_->kind == Drag::Kind::ShapeHandle || drag_->kind == Drag::Kind::ShapeTranslate) {
        moveShape(*drag_, position);
    } else {
        movePoint(*drag_, toNormalized(position));
    }
}

void CanvasOverlay::movePoint(const Drag& drag, Point pointer) {
    const SurfacePtr s = surface(drag.surfaceId);
    // The surface is looked up anew on each move. If it was removed or locked in the middle of a
    // drag, the remaining moves do nothing.
    if (!s || s->locked) return;
    if (drag.kind == Drag::Kind::SurfacePoint) {
        Point p{clampCoordinate(pointer.x - drag.offset.x), clampCoordinate(pointer.y - drag.offset.y)};
        // The snap distance is in pixels and must be divided by each side, which an empty widget
        // does not allow. At 1000 by 500, 10 pixels would be 0.01 across and 0.02 down.
        if (width() > 0 && height() > 0) {
            std::vector<Point> candidates;
            candidates.reserve(scene_->surfaces.size() * 4);
            for (const auto& other : scene_->surfaces) {
                // Only the dragged surface is left out; corners of hidden and locked surfaces
                // attract as well.
                if (other->id == s->id) continue;
                for (int i = 0; i < 4; ++i) candidates.push_back(cornerOf(other->points, i));
            }
            p = snapToCorners(p, candidates, kSnapRadiusPx / width(), kSnapRadiusPx / height());
        }
        // Replaces one corner in the latest points, so the other three stay as the current scene
        // has them.
        report(s->id, withCorner(s->points, drag.corner, p));
        return;
    }
    const double dx = pointer.x - drag.startCursor.x;
    const double dy = pointer.y - drag.startCursor.y;
    // Starts from the points at the press and adds the whole distance each time. A frame deformed
    // at the bounds thus regains its shape when the pointer comes back, which adding up single
    // steps would not give.
    SurfacePoints moved = drag.originalPoints;
    // Each coordinate stops at its bound on its own, which may deform the frame.
    for (Point* corner : {&moved.p0, &moved.p1, &moved.p2, &moved.p3}) {
        corner->x = clampCoordinate(corner->x + dx);
        corner->y = clampCoordinate(corner->y + dy);
    }
    report(s->id, moved);
}

void CanvasOverlay::report(const std::string& surfaceId, const SurfacePoints& points) {
    // The first report of a drag goes out with false, the following ones with true, until endDrag
    // resets the flag. It is set before the callback, so an endDrag during the callback is not
    // overwritten.
    const bool continuing = continuation_;
    continuation_ = true;
    if (callbacks_.onPointsChange) callbacks_.onPointsChange(surfaceId, points, continuing);
}

void CanvasOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A mesh gesture the scene cut short (its surface locked or gone) still
    // lets the pointer go.
    if (mesh_.gestureUnderway() || meshGrab_) {
        mesh_.release();
        // Clears the flag and the grab together, so a later release does not let go of the mouse
        // twice.
        if (std::exchange(meshGrab_, false)) releaseMouse();
        return;
    }
    // The release that ends a double-click leaves a refused edit marked.
    if (drag_) endDrag();
}

void CanvasOverlay::endDrag() {
    // The record is cleared before updateCursor runs, which would otherwise still choose the
    // closed hand.
    drag_.reset();
    continuation_ = false;
    invalidZone_.reset();
    invalidSurface_.reset();
    if (grabbing_) {
        grabbing_ = false;
        releaseMouse();
    }
    updateCursor();
    update();
}

void CanvasOverlay::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // During a drag the pointer may leave the widget, and the highlight then stays with what is
    // being dragged.
    if ((hovered_ || hoveredShape_ || meshHover_) && !drag_) {
        hovered_.reset();
        hoveredShape_.reset();
        meshHover_ = false;
        updateCursor();
        update();
    }
}

void CanvasOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving editing mode drops whatever drag was under way.
    if (drag_ || continuation_) endDrag();
    // A mesh gesture lives outside drag_, so endDrag does not reach it and its grab is released
    // separately.
    mesh_.cancel();
    if (std::exchange(meshGrab_, false)) releaseMouse();
    hovered_.reset();
    hoveredShape_.reset();
}

// A drag of a corner or shape handle comes first, then a hovered shape part, then a corner or mesh
// point. Where a corner lies on an edge, the open hand wins over the copy cursor, as the corner is
// what a press would take.
void CanvasOverlay::updateCursor() {
    Qt::CursorShape shape = Qt::ArrowCursor;
    bool any = false;
    if (drag_ && (drag_->kind == Drag::Kind::SurfacePoint || drag_->kind == Drag::Kind::ShapeHandle)) {
        shape = Qt::ClosedHandCursor;
        any = true;
    } else if (!drag_ && hoveredShape_) {
        // Edges and curves take a double-click that adds a vertex.
        shape = *hoveredShape_ == ShapePart::Edge && !hovered_ ? Qt::DragCopyCursor : Qt::OpenHandCursor;
        any = true;
    } else if (hovered_ || (!drag_ && meshHover_)) {
        shape = Qt::OpenHandCursor;
        any = true;
    }
    if (!any) {
        // Unsetting lets the parent's cursor show through, which setting an arrow would not.
        // WA_SetCursor tells whether this widget has a cursor of its own, so unchanged states
        // touch nothing.
        if (testAttribute(Qt::WA_SetCursor)) unsetCursor();
    } else if (!testAttribute(Qt::WA_SetCursor) || cursor().shape() != shape) {
        setCursor(shape);
    }
}

void CanvasOverlay::activate(const HandleRef& handle) {
    if (callbacks_.onSurfacePointActivate) callbacks_.onSurfacePointActivate(handle.surfaceId, handle.corner);
}

// Focus reports through the same callback as a mouse press on a corner, so its receiver cannot
// tell the two apart.
void CanvasOverlay::focused(const HandleRef& handle) {
    if (callbacks_.onSurfacePointGrab) callbacks_.onSurfacePointGrab(handle.surfaceId, handle.corner);
}

} // namespace velmora
