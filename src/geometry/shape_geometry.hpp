#pragma once

// Outlines of mask shapes and exclusion zones: flattening, inside tests,
// self-crossing, ear-clipping triangulation, and the edits of the shape
// editors (move, resize, change kind).
//
// Pure functions of plain values, in whatever space the shape lives (output
// coordinates for zones, a surface's (u, v) for masks; y grows downwards).
// Safe to call from any thread.

#include "mask_shape.hpp"
#include "point.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

// A closed outline: the last point joins the first.
using Outline = std::vector<Point>;

inline constexpr int kCircleSamples = 64;
inline constexpr int kBezierSamplesPerSegment = 24;
// Length of a quarter circle's tangent handles as a fraction of the radius.
inline constexpr double kCircleHandleRatio = 0.5522847498307936;
// Size and centre given to a polygon or Bézier outline without any vertex.
inline constexpr double kEmptyShapeSize = 0.3;
inline constexpr Point kEmptyShapeCentre{0.5, 0.5};

// (B − A) × (C − A): positive when A, B, C turn clockwise on screen (y down).
inline double cross(Point a, Point b, Point c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Rect: its four corners (top left first before rotation). Circle: 64 points
// from the right of the centre, clockwise on screen. Polygon: its points.
// Bézier: 24 samples per segment, t = 1 left out; sample k lies on the
// segment starting at anchor floor(k / 24).
Outline flattenShape(const MaskShape& shape);

// Rect and circle are placed by a centre and a size; polygons and Bézier
// outlines by their vertices.
bool isCentredShape(const MaskShape& shape);

// (cx, cy) of a rect or circle; nothing for other kinds.
std::optional<Point> shapeCentre(const MaskShape& shape);
// A copy with the centre of a rect or circle replaced; other kinds unchanged.
MaskShape withCentre(const MaskShape& shape, double x, double y);

// r of a circle, w / 2 of a rect; nothing for other kinds.
std::optional<double> shapeSize(const MaskShape& shape);
// Circle: r = s. Rect: w = h = 2s, centre and rotation kept. Other kinds
// unchanged.
MaskShape withSize(const MaskShape& shape, double s);

// Every coordinate of the shape moved by (dx, dy), Bézier handles included.
MaskShape translateShape(const MaskShape& shape, double dx, double dy);

// Centre and size a shape keeps when it changes kind: those of a rect or
// circle; for polygons and Bézier outlines the mean of the vertices (anchor
// points) and their mean distance from it, (0.5, 0.5) and 0.3 when empty.
Point shapeAnchorCentre(const MaskShape& shape);
double shapeAnchorSize(const MaskShape& shape);

// A shape of the target kind at about the same place and size; the shape
// itself when it already is of that kind. A Bézier target is a four-anchor
// circle running clockwise on screen.
MaskShape convertShape(const MaskShape& shape, ShapeKind target);

// Even-odd rule.
bool pointInOutline(Point p, std::span<const Point> outline);

// Positive when the outline turns clockwise on screen.
double signedArea(std::span<const Point> outline);

// Proper crossing only: touching at an end point or overlapping along a
// common line does not count.
bool segmentsCross(Point a, Point b, Point c, Point d);

// True when two edges that share no vertex cross. Outlines of fewer than four
// points never do.
bool outlineSelfCrosses(std::span<const Point> outline);

// Inside or on the border, whatever the triangle's winding.
bool pointInTriangle(Point p, Point a, Point b, Point c);

// Ear clipping. Three indices into the outline per triangle, in the order
// (previous, ear, next). A simple outline of either orientation is covered
// exactly; a crossing or degenerate one may be left partly uncovered, and the
// clipping never runs more than n² passes (n points). When passCount is
// given, it receives the number of passes run.
std::vector<std::uint32_t> triangulateOutline(std::span<const Point> outline,
                                              std::size_t* passCount = nullptr);

} // namespace velmora
