#include "ui/panels/panel_side.hpp"

#include <QPolygonF>

#include <algorithm>

namespace velmora {

namespace {

// How much of `place` the surface's outline covers, in square pixels (its
// bounding box, which is plenty to tell one side from the other).
double overlap(const QRectF& bounds, const QRect& place) {
    const QRectF common = bounds.intersected(QRectF(place));
    return common.isEmpty() ? 0.0 : common.width() * common.height();
}

} // namespace

QPoint settingsPanelPosition(QSize window, QSize panel, int top, int rightMargin, int leftX, const Surface* surface) {
    const QPoint right(window.width() - rightMargin - panel.width(), top);
    if (!surface || leftX + panel.width() > right.x()) return right;
    QPolygonF outline;
    for (const Point& p : {surface->points.p0, surface->points.p1, surface->points.p2, surface->points.p3})
        outline << QPointF(p.x * window.width(), p.y * window.height());
    const QRectF bounds = outline.boundingRect();
    const QPoint left(leftX, top);
    return overlap(bounds, QRect(left, panel)) < overlap(bounds, QRect(right, panel)) ? left : right;
}

} // namespace velmora
