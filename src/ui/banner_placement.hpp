#pragma once

// Where the banner stack stands over the output: at the top, between the
// panel and the corner actions, unless a corner handle of a shown surface
// lies under it there. Then it slides down just past the handles in its
// way, so a message never hides the corner it may be about.
//
// Plain functions, so the rule is tested without a window.

#include "scene/records.hpp"

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <vector>

namespace velmora {

// The corner handles of the shown surfaces, in the pixels of an output of
// `size` (the overlay's, which fills the window).
std::vector<QPointF> cornerHandlePoints(const Scene& scene, QSize size);

// The banner's top-left corner: `preferred` (its place at the top) when no
// handle lies within `radius` of it, else the highest place below that keeps
// every handle clear and stays within `bottom`; when none does, the one with
// the fewest handles under it.
QPoint bannerPosition(const QRect& preferred, int bottom, const std::vector<QPointF>& handles, double radius);

} // namespace velmora
