/*
 * Edits the warp mesh of the scene's active surface with pointer and keyboard, and paints its
 * points. Mesh points live in the unit square of the surface; a homography from the surface's four
 * corners takes them to the output, and its inverse brings the pointer back. A press starts a
 * gesture holding a copy of the mesh, each move computes a new mesh from that copy, and release
 * ends it. The tool does not alter the scene: it reads the one last given to setScene and hands
 * new meshes to onMeshChange. Selected points are kept as indices, so they hold for one surface
 * and one mesh shape only.
 */
#include "ui/overlay/mesh_tool.hpp"

#include "geometry/warp_mesh.hpp"
#include "ui/overlay/overlay_pens.hpp"
#include "ui/theme.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Side of a point's square handle in pixels; paintBounds also takes its margin from it, 14 pixels
// on each side.
constexpr double kNodeSize = 7.0;
// Sub-steps a cell side when drawing the mesh's curves.
constexpr int kCurveSteps = 6;

Point clampUnit(Point p) { return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)}; }

} // namespace

// The selection is cleared before followTarget runs, so that followTarget does not notify as well
// and listeners hear of the switch once.
void MeshTool::setEditing(bool on) {
    if (on == editing_) return;
    editing_ = on;
    cancel();
    selection_.clear();
    followTarget();
    changed();
}

// Runs for every new scene, including those that come in the middle of a drag. The gesture goes on
// as long as the target is still the surface it began on, and is dropped when that surface is no
// longer active, visible and unlocked.
void MeshTool::setScene(ScenePtr scene, QSizeF size) {
    scene_ = std::move(scene);
    size_ = size;
    followTarget();
    const SurfacePtr s = target();
    if (gesture_ && (!s || s->id != gesture_->surfaceId)) cancel();
}

void MeshTool::followTarget() {
    // The selection belongs to one surface's mesh of one shape.
    const SurfacePtr s = target();
    const WarpMesh mesh = s ? meshOf(*s) : WarpMesh{};
    const std::string id = s ? s->id : std::string();
    // Moved points leave id and counts alone, so the selection survives a drag. Another surface or
    // other counts would make the stored indices mean different points.
    if (id == selectionOf_ && mesh.columns == selectionColumns_ && mesh.rows == selectionRows_) return;
    selectionOf_ = id;
    selectionColumns_ = mesh.columns;
    selectionRows_ = mesh.rows;
    if (!selection_.empty()) {
        selection_.clear();
        changed();
    }
}

// The one gate for editing: null unless the tool is on and the active surface is visible and
// unlocked. Every operation asks again instead of keeping the surface, since the scene may have
// been replaced in between.
SurfacePtr MeshTool::target() const {
    if (!editing_ || !scene_ || !scene_->activeSurfaceId) return nullptr;
    for (const auto& s : scene_->surfaces) {
        if (s->id == *scene_->activeSurfaceId) return s->visible && !s->locked ? s : nullptr;
    }
    return nullptr;
}

// A missing or invalid stored mesh reads as the even default one, so callers have points to work
// with before anything is stored.
WarpMesh MeshTool::meshOf(const Surface& surface) const {
    if (surface.warp && isValidWarpMesh(*surface.warp)) return *surface.warp;
    return evenWarpMesh(kDefaultMeshCount, kDefaultMeshCount);
}

std::optional<Homography> MeshTool::forward(const Surface& s) const { return computeHomography(s.points); }

// Pixels are divided by the output size first, because the homography works in fractions of the
// output. Gives nothing for an empty size or when the corners allow no inverse.
std::optional<Point> MeshTool::toUv(const Surface& s, QPointF position) const {
    if (size_.isEmpty()) return std::nullopt;
    const auto h = forward(s);
    const auto inverse = h ? invertHomography(*h) : std::nullopt;
    if (!inverse) return std::nullopt;
    return applyHomography(*inverse, {position.x() / size_.width(), position.y() / size_.height()});
}

std::optional<QPointF> MeshTool::nodePosition(int column, int row) const {
    const SurfacePtr s = target();
    if (!s) return std::nullopt;
    const WarpMesh mesh = meshOf(*s);
    if (column < 0 || row < 0 || column >= mesh.columns || row >= mesh.rows) return std::nullopt;
    const auto h = forward(*s);
    const auto p = h ? applyHomography(*h, mesh.at(column, row)) : std::nullopt;
    if (!p) return std::nullopt;
    return QPointF(p->x * size_.width(), p->y * size_.height());
}

// Finds the nearest point within kPointHitPx. At equal distance the higher index wins, which is
// also the one paint draws last and so on top.
std::optional<int> MeshTool::nodeAt(QPointF position) const {
    const SurfacePtr s = target();
    const auto h = s ? forward(*s) : std::nullopt;
    if (!h) return std::nullopt;
    const WarpMesh mesh = meshOf(*s);
    // The four corners of the mesh sit under the surface's own corner
    // handles until moved away from them: those keep the press.
    const Point frame[4] = {s->points.p0, s->points.p1, s->points.p3, s->points.p2};
    // Points are numbered row by row, so the last row starts at its left end. That is why frame
    // lists p3 before p2: in a 5 × 5 mesh nodes 0, 4, 20 and 24 pair with p0, p1, p3 and p2.
    const int cornerNodes[4] = {0, mesh.columns - 1, (mesh.rows - 1) * mesh.columns, mesh.rows * mesh.columns - 1};
    std::optional<int> best;
    // Starts at the hit radius and shrinks to the best distance so far, so one comparison serves
    // both as limit and as search for the nearest.
    double bestDistance = kPointHitPx;
    for (int k = 0; k < static_cast<int>(mesh.points.size()); ++k) {
        const auto p = applyHomography(*h, mesh.points[static_cast<std::size_t>(k)]);
        if (!p) continue;
        const QPointF at(p->x * size_.width(), p->y * size_.height());
        const double d = std::hypot(at.x() - position.x(), at.y() - position.y());
        if (d > bestDistance) continue;
        bool underCorner = false;
        for (int c = 0; c < 4; ++c) {
            if (k != cornerNodes[c]) continue;
            const QPointF corner(frame[c].x * size_.width(), frame[c].y * size_.height());
            underCorner = std::hypot(at.x() - corner.x(), at.y() - corner.y()) < kPointHitPx;
        }
        if (underCorner) continue;
        best = k;
        bestDistance = d;
    }
    return best;
}

// Returns whether the press was used; false leaves it to the caller. A point under the pointer
// comes first, then the rubber band.
bool MeshTool::press(QPointF position, bool shift, bool alt) {
    const SurfacePtr s = target();
    if (!s) return false;
    const auto uv = toUv(*s, position);
    if (!uv) return false;
    Gesture g;
    g.surfaceId = s->id;
    // Moves are computed from this copy and not from the scene, which may already hold the earlier
    // steps of the same drag.
    g.original = meshOf(*s);
    g.startUv = *uv;
    g.startPixel = g.nowPixel = position;
    if (const auto node = nodeAt(position)) {
        g.node = *node;
        g.additive = shift;
        if (alt) {
            g.kind = Gesture::Kind::Line;
            selection_ = {*node};
        } else if (shift) {
            // Shift+click adds or takes away one point; a drag from a point
            // that stays selected moves the whole selection.
            if (!selection_.erase(*node)) selection_.insert(*node);
            // The point was just taken out of the selection, so the press is used up and no drag
            // begins.
            if (!selection_.count(*node)) {
                changed();
                return true;
            }
        } else if (!selection_.count(*node)) {
            // Pressing an unselected point selects it alone. One already selected leaves the group
            // whole so that it can be dragged; release narrows it after a plain click.
            selection_ = {*node};
        }
        gesture_ = g;
        continuation_ = false;
        changed();
        return true;
    }
    // A press inside the bent picture, or anywhere with Shift, draws a
    // rubber band; Alt away from the points moves the whole surface.
    if (alt) return false;
    // The size is not empty here, since toUv succeeded above.
    const Point pointer{position.x() / size_.width(), position.y() / size_.height()};
    if (!shift && !pointInWarpedQuad(pointer, s->points, g.original)) return false;
    g.kind = Gesture::Kind::Band;
    g.additive = shift;
    // Kept so that each move can rebuild the selection from it.
    g.before = selection_;
    gesture_ = g;
    changed();
    return true;
}

void MeshTool::move(QPointF position) {
    if (!gesture_) return;
    Gesture& g = *gesture_;
    g.nowPixel = position;
    const SurfacePtr s = target();
    if (!s || s->id != g.surfaceId) return;
    if (g.kind == Gesture::Kind::Band) {
        const QRectF band = QRectF(g.startPixel, position).normalized();
        // Rebuilt at each move rather than added to, so points the band no longer covers are let
        // go while those selected before a Shift press stay.
        std::set<int> chosen = g.additive ? g.before : std::set<int>{};
        const auto h = forward(*s);
        for (int k = 0; h && k < static_cast<int>(g.original.points.size()); ++k) {
            const auto p = applyHomography(*h, g.original.points[static_cast<std::size_t>(k)]);
            if (p && band.contains(QPointF(p->x * size_.width(), p->y * size_.height()))) chosen.insert(k);
        }
        selection_ = std::move(chosen);
        changed();
        return;
    }
    if (g.kind == Gesture::Kind::Line && !g.lineChosen) {
        const QPointF d = position - g.startPixel;
        // Nothing moves until the pointer has travelled far enough to tell a direction.
        if (std::hypot(d.x(), d.y()) < kLineChoicePx) return;
        // Moving up or down carries the row, sideways the column.
        const int column = g.node % g.original.columns;
        // With 5 columns, node 7 is column 2 of row 1: 7 % 5 = 2 and 7 / 5 = 1.
        const int row = g.node / g.original.columns;
        selection_.clear();
        if (std::abs(d.y()) >= std::abs(d.x())) {
            for (int i = 0; i < g.original.columns; ++i) selection_.insert(row * g.original.columns + i);
        } else {
            for (int j = 0; j < g.original.rows; ++j) selection_.insert(j * g.original.columns + column);
        }
        // The choice holds for the rest of the gesture; after it the line follows the pointer in
        // both directions, beginning with the whole distance since the press.
        g.lineChosen = true;
        changed();
    }
    if (const auto uv = toUv(*s, position)) moveSelection(g, *uv);
}

// Adds the pointer's total offset since the press to the original points, so steps do not pile up.
// A point at 0.75 dragged by 0.5 stops at 1.0, and when the offset falls back to 0.1 it stands at
// 0.85. Each point is held at the border on its own, so a group pushed against it flattens.
void MeshTool::moveSelection(const Gesture& g, Point uv) {
    WarpMesh mesh = g.original;
    const double dx = uv.x - g.startUv.x;
    const double dy = uv.y - g.startUv.y;
    for (const int k : selection_) {
        Point& p = mesh.points[static_cast<std::size_t>(k)];
        p = clampUnit({p.x + dx, p.y + dy});
    }
    // A step that changes nothing (points held at the border) is not
    // reported: the gesture's first change must open its own undo step
    // rather than join the one before.
    const SurfacePtr s = target();
    // Compared with what the scene holds now. Without a stored mesh the original stands in, so a
    // drag that moves nothing does not store the default mesh.
    if (!s || (s->warp ? *s->warp == mesh : mesh == g.original)) return;
    report(g.surfaceId, mesh, continuation_);
    continuation_ = true;
}

void MeshTool::release() {
    if (!gesture_) return;
    // A click beside the points, without Shift, lets the selection go.
    const QPointF d = gesture_->nowPixel - gesture_->startPixel;
    // Still means a short way and no change reported; a drag that altered the mesh and came back
    // to its start is not a click.
    const bool still = std::hypot(d.x(), d.y()) < kLineChoicePx && !continuation_;
    if (gesture_->kind == Gesture::Kind::Band && !gesture_->additive && still) selection_.clear();
    // A plain click on one point of several keeps that one.
    if (gesture_->kind == Gesture::Kind::Points && !gesture_->additive && still) selection_ = {gesture_->node};
    gesture_.reset();
    continuation_ = false;
    changed();
}

void MeshTool::cancel() {
    gesture_.reset();
    continuation_ = false;
}

// dx and dy are fractions of the output, not of the surface. Returns true whenever there are
// points to nudge, even if the corners allow no inverse and nothing moves.
bool MeshTool::nudge(double dx, double dy) {
    const SurfacePtr s = target();
    if (!s || selection_.empty()) return false;
    const auto h = forward(*s);
    const auto inverse = h ? invertHomography(*h) : std::nullopt;
    if (!inverse) return true;
    WarpMesh mesh = meshOf(*s);
    for (const int k : selection_) {
        Point& p = mesh.points[static_cast<std::size_t>(k)];
        // Each point is shifted on the output and mapped back, so under perspective the selected
        // points travel the same distance on screen, except where the border holds them.
        const auto out = applyHomography(*h, p);
        const auto back = out ? applyHomography(*inverse, {out->x + dx, out->y + dy}) : std::nullopt;
        if (back) p = clampUnit(*back);
    }
    report(s->id, mesh, false);
    return true;
}

// Steps past the limits are clamped, and a call that then changes nothing reports nothing.
void MeshTool::changeCounts(int columnDelta, int rowDelta) {
    const SurfacePtr s = target();
    if (!s) return;
    const WarpMesh mesh = meshOf(*s);
    const int columns = std::clamp(mesh.columns + columnDelta, kWarpMinCount, kWarpMaxCount);
    const int rows = std::clamp(mesh.rows + rowDelta, kWarpMinCount, kWarpMaxCount);
    if (columns == mesh.columns && rows == mesh.rows) return;
    // A running gesture holds a mesh of the old shape, and its next move would report that one
    // again.
    cancel();
    report(s->id, resampleWarpMesh(mesh, columns, rows), false);
}

void MeshTool::setSmooth(bool smooth) {
    const SurfacePtr s = target();
    if (!s) return;
    // Without a stored mesh this starts from the default one, so switching the smoothness is
    // enough to have a mesh reported.
    WarpMesh mesh = meshOf(*s);
    if (mesh.smooth == smooth) return;
    mesh.smooth = smooth;
    cancel();
    report(s->id, mesh, false);
}

void MeshTool::reset() {
    const SurfacePtr s = target();
    if (!s || !s->warp) return;
    const WarpMesh mesh = meshOf(*s);
    // Keeps the counts and the smoothness; only the positions return to the even grid.
    const WarpMesh even = evenWarpMesh(mesh.columns, mesh.rows, mesh.smooth);
    if (even == mesh) return;
    cancel();
    report(s->id, even, false);
}

void MeshTool::remove() {
    const SurfacePtr s = target();
    if (!s || !s->warp) return;
    cancel();
    selection_.clear();
    // An empty mesh stands for removal, unlike reset, which reports an even one.
    report(s->id, std::nullopt, false);
    changed();
}

void MeshTool::report(const std::string& id, const std::optional<WarpMesh>& mesh, bool continuing) {
    if (callbacks_.onMeshChange) callbacks_.onMeshChange(id, mesh, continuing);
}

void MeshTool::changed() {
    if (callbacks_.onChanged) callbacks_.onChanged();
}

QRectF MeshTool::paintBounds() const {
    const SurfacePtr s = target();
    const auto h = s ? forward(*s) : std::nullopt;
    QRectF r;
    if (h) {
        for (const Point& p : meshOf(*s).points) {
            // The size of one pixel matters: Qt takes a rectangle without width and height as null
            // and leaves it out of a union.
            if (const auto q = applyHomography(*h, p)) r |= QRectF(QPointF(q->x * size_.width(), q->y * size_.height()), QSizeF(1, 1));
        }
    }
    if (gesture_ && gesture_->kind == Gesture::Kind::Band) r |= QRectF(gesture_->startPixel, gesture_->nowPixel).normalized();
    // Room for the handles and for the curves' bulge past the points.
    return r.adjusted(-2 * kNodeSize, -2 * kNodeSize, 2 * kNodeSize, 2 * kNodeSize);
}

void MeshTool::paint(QPainter& g) const {
    const SurfacePtr s = target();
    const auto h = s ? forward(*s) : std::nullopt;
    if (!h) return;
    const WarpMesh mesh = meshOf(*s);
    // The inner curves of the mesh, faint under the points, read from one
    // tessellation of S.
    const WarpTessellation t = tessellateWarp(mesh, kCurveSteps);
    // Tessellation vertices per mesh cell: 25 across for 5 columns gives 24 / 4 = 6, so column i
    // lies at vertex 6i. Needs at least two columns and two rows.
    const int stepU = (t.across - 1) / (mesh.columns - 1);
    const int stepV = (t.down - 1) / (mesh.rows - 1);
    const auto toPixel = [&](int a, int b) -> std::optional<QPointF> {
        const auto p = applyHomography(*h, t.position[static_cast<std::size_t>(b * t.across + a)]);
        if (!p) return std::nullopt;
        return QPointF(p->x * size_.width(), p->y * size_.height());
    };
    g.setBrush(Qt::NoBrush);
    QColor faint = theme::kAccent;
    faint.setAlphaF(0.45);
    g.setPen(QPen(faint, 1.0));
    const auto curve = [&](bool alongRows, int index) {
        QPolygonF line;
        const int count = alongRows ? t.across : t.down;
        // A vertex that cannot be projected is left out, and the line joins its neighbours.
        for (int k = 0; k < count; ++k) {
            if (const auto p = alongRows ? toPixel(k, index * stepV) : toPixel(index * stepU, k)) line << *p;
        }
        g.drawPolyline(line);
    };
    // The first and last row and column are skipped because they are the mesh's outline: of 5
    // rows, 1 to 3 are drawn.
    for (int j = 1; j + 1 < mesh.rows; ++j) curve(true, j);
    for (int i = 1; i + 1 < mesh.columns; ++i) curve(false, i);

    for (int k = 0; k < static_cast<int>(mesh.points.size()); ++k) {
        const auto p = applyHomography(*h, mesh.points[static_cast<std::size_t>(k)]);
        if (!p) continue;
        const QPointF at(p->x * size_.width(), p->y * size_.height());
        const bool selected = selection_.count(k) > 0;
        g.setPen(QPen(theme::kAccent, 1.25));
        g.setBrush(selected ? theme::kAccent : theme::kPanel);
        g.drawRect(QRectF(at.x() - kNodeSize / 2, at.y() - kNodeSize / 2, kNodeSize, kNodeSize));
    }
    if (gesture_ && gesture_->kind == Gesture::Kind::Band) {
        g.setPen(dashedPen(theme::kAccent, 1.0, 4.0, 3.0));
        QColor fill = theme::kAccent;
        fill.setAlphaF(0.08);
        g.setBrush(fill);
        g.drawRect(QRectF(gesture_->startPixel, gesture_->nowPixel).normalized());
    }
}

} // namespace velmora
