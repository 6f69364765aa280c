/*
 * Turns the corners of visible surfaces into pixel points, then tests the banner's rectangle
 * against them at a few heights. Only heights just past a handle are tried, because moving down
 * lets go of a handle nowhere else. The banner keeps its left edge and size throughout.
 */
#include "ui/banner_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

std::vector<QPointF> cornerHandlePoints(const Scene& scene, QSize size) {
    std::vector<QPointF> points;
    for (const auto& s : scene.surfaces) {
        if (!s->visible) continue;
        for (const Point& p : {s->points.p0, s->points.p1, s->points.p2, s->points.p3})
            points.emplace_back(p.x * size.width(), p.y * size.height());
    }
    return points;
}

namespace {

int handlesUnder(const QRect& banner, const std::vector<QPointF>& handles, double radius) {
    const QRectF reach = QRectF(banner).adjusted(-radius, -radius, radius, radius);
    return static_cast<int>(std::count_if(handles.begin(), handles.end(), [&](const QPointF& p) { return reach.contains(p); }));
}

} // namespace

QPoint bannerPosition(const QRect& preferred, int bottom, const std::vector<QPointF>& handles, double radius) {
    if (handlesUnder(preferred, handles, radius) == 0) return preferred.topLeft();
    // The places worth trying: just below each handle that stands in the
    // banner's columns, from the top down, then the lowest place.
    std::vector<int> tops;
    for (const QPointF& p : handles) {
        if (p.x() < preferred.left() - radius || p.x() > preferred.right() + radius) continue;
        // QRectF::contains counts its edges as inside, so the extra pixel is what frees the
        // handle. With a handle at y 40 and radius 12, a top of 52 would still reach up to 40; 53
        // reaches only to 41.
        const int top = static_cast<int>(std::ceil(p.y() + radius)) + 1;
        if (top > preferred.top()) tops.push_back(top);
    }
    tops.push_back(bottom - preferred.height());
    std::sort(tops.begin(), tops.end());
    QPoint best = preferred.topLeft();
    int fewest = std::numeric_limits<int>::max();
    for (int top : tops) {
        if (top + preferred.height() > bottom) continue;
        QRect place = preferred;
        place.moveTop(top);
        const int under = handlesUnder(place, handles, radius);
        if (under == 0) return place.topLeft();
        // The heights rise, so the strict comparison leaves a tie with the higher place.
        if (under < fewest) {
            fewest = under;
            best = place.topLeft();
        }
    }
    return best;
}

} // namespace velmora
