/*
 * Tracks which corner handles of the editing overlay lie under other widgets, paints them again on
 * a transparent layer, and reroutes presses on them. An application-wide event filter drives it:
 * stacking, geometry and overlay paint events lead to refresh, which recomputes the covered
 * handles and repaints only on a change. A left press near a covered handle sets forwarding_, and
 * moves and the release then go to the overlay until that flag is cleared.
 */
#include "ui/handle_reach.hpp"

#include "ui/canvas_overlay.hpp"
#include "ui/corner_handle.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Layers over the whole window: while one shows, the handles are theirs to hide.
bool isLayer(const QWidget* w) {
    const QString name = w->objectName();
    if (name == QLatin1String("help-overlay") || name == QLatin1String("confirm-overlay") || name == QLatin1String("splash-screen"))
        return true;
    // A crash screen counts only when it is visible and the child of the window holding it fills
    // its parent exactly.
    const QWidget* crash = w->findChild<QWidget*>(QStringLiteral("crash-screen"));
    return crash && crash->isVisible() && w->parentWidget() && w->geometry() == w->parentWidget()->rect();
}

} // namespace

HandleReach::HandleReach(QWidget& window, CanvasOverlay& overlay) : QWidget(&window), window_(window), overlay_(&overlay) {
    setObjectName(QStringLiteral("handle-reach"));
    // The hit test in covered depends on this: otherwise childAt could return this widget, which
    // spans the window, and handles would count as covered by their own copies.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window.rect());
    // Filtering on the application shows this object the presses meant for covering widgets,
    // including ones created later.
    qApp->installEventFilter(this);
    show();
    keepOnTop();
}

HandleReach::~HandleReach() { qApp->removeEventFilter(this); }

bool HandleReach::layerShown() const {
    for (QObject* child : window_.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w != this && w->isVisible() && isLayer(w)) return true;
    }
    return false;
}

bool HandleReach::covered(QPoint windowPoint) const {
    QWidget* top = window_.childAt(windowPoint); // skips this layer: it takes no pointer
    if (!top || !overlay_) return false;
    // An ancestor of the overlay on top means the overlay does not reach this point, so nothing is
    // covering it there.
    return top != overlay_ && !overlay_->isAncestorOf(top) && !top->isAncestorOf(overlay_);
}

std::vector<HandleReach::Covered> HandleReach::coveredHandles() const {
    std::vector<Covered> out;
    // An empty list clears what is drawn and also stops presses from being taken, since
    // eventFilter tests against the same list.
    if (!overlay_ || !overlay_->isVisible() || !overlay_->scene() || layerShown()) return out;
    const Scene& scene = *overlay_->scene();
    const QSize size = overlay_->size();
    for (const auto& s : scene.surfaces) {
        if (!s->visible || s->locked) continue;
        const bool full = scene.activeSurfaceId == s->id;
        for (int corner = 0; corner < 4; ++corner) {
            const Point p = cornerOf(s->points, corner);
            // Corners are fractions of the overlay's size: x = 0.25 in an overlay 800 wide, placed
            // 100 from the window's left edge, gives 300.
            const QPointF at = QPointF(overlay_->mapTo(&window_, QPoint(0, 0))) + QPointF(p.x * size.width(), p.y * size.height());
            if (covered(at.toPoint())) out.push_back({at, corner, full});
        }
    }
    return out;
}

QRegion HandleReach::regionOf(const std::vector<Covered>& handles) const {
    QRegion region;
    const QFontMetrics metrics(font());
    for (const Covered& h : handles) {
        const int r = static_cast<int>(kCornerHandleRadius) + 3;
        // The box reaches r pixels each way from the centre pixel, hence a side of 2r + 1.
        region += QRect(h.at.toPoint() - QPoint(r, r), QSize(2 * r + 1, 2 * r + 1));
        if (h.full) {
            region += metrics.boundingRect(cornerLabel(h.corner))
                          .translated((h.at + QPointF(kCornerLabelDx, kCornerLabelDy)).toPoint())
                          .adjusted(-2, -2, 2, 2);
        }
    }
    return region;
}

void HandleReach::refresh() {
    auto handles = coveredHandles();
    const auto same = [](const Covered& a, const Covered& b) { return a.at == b.at && a.corner == b.corner && a.full == b.full; };
    // Painting this translucent layer can make Qt paint the overlay beneath it, which calls
    // refresh again; stopping on an unchanged list ends that round.
    if (std::equal(handles.begin(), handles.end(), drawn_.begin(), drawn_.end(), same)) return;
    // The old region is included so that a handle that moved or was uncovered is erased where it
    // stood.
    update(regionOf(drawn_) + regionOf(handles));
    drawn_ = std::move(handles);
}

void HandleReach::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    // The active surface's handles last: on top, as in the overlay.
    for (bool full : {false, true}) {
        for (const Covered& h : drawn_) {
            if (h.full == full) paintCornerHandle(g, h.at, h.corner, {h.full, false, false, 0.0});
        }
    }
}

void HandleReach::keepOnTop() {
    // raise sends ZOrderChange events straight back through eventFilter; the flag keeps them from
    // starting keepOnTop again.
    raising_ = true;
    raise();
    // The layers over the whole window stay above.
    for (QObject* child : window_.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w != this && w->isVisible() && isLayer(w)) w->raise();
    }
    raising_ = false;
}

void HandleReach::forward(QMouseEvent& event, QEvent::Type type) {
    const QPointF global = event.globalPosition();
    // The position is worked out from the global one, because the event's local position belongs
    // to the widget it was first sent to.
    QMouseEvent copy(type, overlay_->mapFromGlobal(global), global, event.button(), event.buttons(), event.modifiers());
    QCoreApplication::sendEvent(overlay_, &copy);
}

bool HandleReach::eventFilter(QObject* watched, QEvent* event) {
    // Null for objects that are not widgets, such as the native window; mouse events sent to those
    // pass through.
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ZOrderChange:
    case QEvent::Show:
        // A panel raised or shown above: come back over it.
        if (!raising_ && widget && widget != this && widget->parentWidget() == &window_ && !isLayer(widget)) keepOnTop();
        if (widget && widget->parentWidget() == &window_) refresh();
        break;
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (widget == &window_ && event->type() == QEvent::Resize) setGeometry(window_.rect());
        if (widget && widget != this && (widget == &window_ || widget->parentWidget() == &window_)) refresh();
        break;
    case QEvent::Paint:
        // The overlay repaints for every change of the scene and every drag step.
        if (widget == overlay_) refresh();
        break;
    case QEvent::MouseButtonPress: {
        if (!overlay_ || !widget || widget->window() != &window_ || forwarding_) break;
        auto& mouse = static_cast<QMouseEvent&>(*event);
        if (mouse.button() != Qt::LeftButton) break;
        const QPoint at = window_.mapFromGlobal(mouse.globalPosition()).toPoint();
        // Where the overlay is bare at the pressed point, the press reaches it in the ordinary
        // way.
        if (!covered(at)) break;
        bool near = false;
        for (const Covered& h : coveredHandles()) {
            // A press 6 pixels right of and 8 below a handle's centre is exactly 10 away and still
            // counts.
            near = near || std::hypot(h.at.x() - at.x(), h.at.y() - at.y()) <= kGrabRadiusPx;
        }
        if (!near || !overlay_->cornerAt(overlay_->mapFrom(&window_, at))) break;
        // Set before forwarding, because the copied press comes through this filter too and the
        // guard above must let it reach the overlay.
        forwarding_ = true;
        forward(mouse, QEvent::MouseButtonPress);
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // What this sends the overlay passes through.
        if (!forwarding_ || !overlay_ || widget == overlay_) break;
        if (!widget || widget->window() != &window_) break;
        forward(static_cast<QMouseEvent&>(*event), event->type());
        if (event->type() == QEvent::MouseButtonRelease) forwarding_ = false;
        update();
        return true;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
