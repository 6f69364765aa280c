#pragma once

// The handles of a zone's or a mask's shape as the overlay shows them, and
// the edits they make. Positions live in the owner's shape space (output
// coordinates for a zone, the surface's (u, v) for a mask); the caller gives
// the mapping to overlay pixels, which may fail for points sent to infinity.
//
// Threading: interface thread only (pure functions of their arguments).

#include "geometry/mask_shape.hpp"

#include <QPointF>
#include <QRegion>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

inline constexpr std::size_t kFewestShapeVertices = 3;
inline constexpr std::size_t kMostShapeVertices = 16;
// The size handle never collapses a shape to a point.
inline constexpr double kSmallestShapeSize = 0.01;
inline constexpr double kInsertedHandleRatio = 0.15;
inline constexpr double kInsertedHandleLength = 0.02;
inline constexpr double kDegenerateChord = 1e-9;

// Pointer reach and drawn size of each kind of handle, in screen pixels.
inline constexpr double kShapeRoundHitRadius = 16.0;   // centre and size
inline constexpr double kShapeRoundRadius = 5.0;
inline constexpr double kShapeSquareHitSize = 16.0;    // vertices and anchor points
inline constexpr double kShapeSquareSize = 10.0;
inline constexpr double kShapeTangentHitRadius = 12.0;
inline constexpr double kShapeTangentRadius = 4.0;
inline constexpr double kShapeLineHitWidth = 14.0;     // edges and curves

enum class ShapePart { Edge, Centre, Size, Vertex, Anchor, HandleIn, HandleOut };

// One element, bottom to top in drawing order. Edge: a piece of the outline
// from `at` to `to`, `index` being its polygon edge or Bézier segment.
// HandleIn / HandleOut: `to` is the anchor point, the other end of its stem.
struct ShapeElement {
    ShapePart part = ShapePart::Edge;
    int index = 0;
    QPointF at;
    QPointF to;
};

using ShapeToScreen = std::function<std::optional<QPointF>(Point)>;

std::vector<ShapeElement> shapeElements(const MaskShape& shape, const ShapeToScreen& toScreen);

// The topmost element whose hit area holds the position.
std::optional<ShapeElement> shapeElementAt(const std::vector<ShapeElement>& elements, QPointF position);

// Where the elements take the pointer, as far as it lies inside `area`.
QRegion shapeElementsRegion(const std::vector<ShapeElement>& elements, const QRect& area);

// The point a handle grabs, in shape space; nothing when the shape has no
// such handle.
std::optional<Point> grabbedPoint(const MaskShape& shape, ShapePart part, int index);

// Drag edits. They leave the shape unchanged when it is not of their kind or
// the index is out of range.
MaskShape withVertex(const MaskShape& shape, int index, Point p);        // polygon
MaskShape withAnchorPoint(const MaskShape& shape, int index, Point p);   // Bézier, handles follow
MaskShape withTangent(const MaskShape& shape, int index, bool out, Point p);

// Double-click edits; nothing when the vertex count forbids them or the shape
// is not a polygon or a Bézier outline.
std::optional<MaskShape> withInsertedVertex(const MaskShape& shape, int edge, Point p);
std::optional<MaskShape> withoutVertex(const MaskShape& shape, int index);

// The flattened outline crosses itself.
bool shapeCrossesItself(const MaskShape& shape);

} // namespace velmora
