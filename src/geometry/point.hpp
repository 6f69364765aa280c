#pragma once

namespace velmora {

// A point in normalised output coordinates (0..1 across the output, y down)
// or in a surface's source square (u, v), depending on the owner.
struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The four corners of a surface: p0 top left, p1 top right, p2 bottom right,
// p3 bottom left of the source picture.
struct SurfacePoints {
    Point p0{0.0, 0.0};
    Point p1{1.0, 0.0};
    Point p2{1.0, 1.0};
    Point p3{0.0, 1.0};
    friend bool operator==(const SurfacePoints&, const SurfacePoints&) = default;
};

} // namespace velmora
