/*
 * Holds the plain value types for the shape of a mask or zone, gathered in one variant. The kind
 * is read from the variant's index and can then be turned into its stored name.
 */
#pragma once

#include "point.hpp"

#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

struct RectShape {
    double cx = 0.5, cy = 0.5, w = 0.3, h = 0.3, rotation = 0.0;
    friend bool operator==(const RectShape&, const RectShape&) = default;
};

struct CircleShape {
    double cx = 0.5, cy = 0.5, r = 0.3;
    friend bool operator==(const CircleShape&, const CircleShape&) = default;
};

struct PolygonShape {
    std::vector<Point> points;
    friend bool operator==(const PolygonShape&, const PolygonShape&) = default;
};

// The three points are absolute positions in one space, the handles not being offsets, so moving
// an anchor means moving them too.
struct BezierAnchor {
    Point point, handleIn, handleOut;
    friend bool operator==(const BezierAnchor&, const BezierAnchor&) = default;
};

struct BezierShape {
    std::vector<BezierAnchor> anchors;
    friend bool operator==(const BezierShape&, const BezierShape&) = default;
};

// A zone's or a mask's shape. The variant index order is the order of the
// kinds as stored ("rect", "circle", "polygon", "bezier").
using MaskShape = std::variant<RectShape, CircleShape, PolygonShape, BezierShape>;

enum class ShapeKind { Rect, Circle, Polygon, Bezier };

// The cast holds only while ShapeKind lists its enumerators in the order of the variant's
// alternatives.
inline ShapeKind shapeKind(const MaskShape& s) { return static_cast<ShapeKind>(s.index()); }

inline std::string_view shapeKindName(ShapeKind k) {
    switch (k) {
    case ShapeKind::Rect: return "rect";
    case ShapeKind::Circle: return "circle";
    case ShapeKind::Polygon: return "polygon";
    case ShapeKind::Bezier: return "bezier";
    }
    return "rect";
}

} // namespace velmora
