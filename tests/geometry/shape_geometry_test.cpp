/*
 * Checks the geometry of mask shapes in two stages: shapes are flattened, moved, resized and
 * converted, and the resulting closed point outlines are then tested for containment, area,
 * self-crossing and triangulation. The y axis points down, so a positive signedArea means
 * clockwise on screen, and the expected corner and sample orders rely on that. Triangulations are
 * flat lists of indices into the outline, three per triangle, in the order previous vertex,
 * clipped ear, next vertex. Fixed examples pin exact results first; at the end, seeded random
 * outlines check properties that must hold for whole families of input. The tests share helpers
 * but no mutable state, so they can run in any order.
 */
#include "geometry/shape_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace velmora {
namespace {

constexpr double kPi = std::numbers::pi;

// Compares each coordinate on its own with an absolute tolerance. Both checks are non-fatal, so
// one call can report a miss in x and in y.
void expectNear(Point actual, Point expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// A Bézier outline whose anchors sit on a circle (alternating radii), with
// tangent handles: a flower that does not cross itself.
BezierShape flower(std::size_t anchors, double cx, double cy, double r) {
    BezierShape shape;
    for (std::size_t k = 0; k < anchors; ++k) {
        const double angle = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(anchors);
        // Even anchors take the full radius and odd ones 0.6 of it, so r = 0.4 alternates between
        // 0.4 and 0.24. Use an even count: an odd one puts two full-radius anchors side by side
        // where the outline wraps.
        const double radius = k % 2 == 0 ? r : 0.6 * r;
        const Point p{cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
        // A quarter of the arc between neighbouring anchors at this radius. With 4 anchors and
        // radius 0.2 that is 0.25 * 0.2 * pi / 2, about 0.079. Scaling by the anchor count keeps
        // the handles short when anchors are dense.
        const double handle = 0.25 * radius * 2.0 * kPi / static_cast<double>(anchors);
        const Point tangent{-std::sin(angle) * handle, std::cos(angle) * handle};
        // The members are the point, the incoming handle and the outgoing handle. The tangent
        // points towards growing angles, so the incoming handle lies behind the anchor and the
        // outgoing one ahead of it, on the way to the next anchor.
        shape.anchors.push_back({p, {p.x - tangent.x, p.y - tangent.y}, {p.x + tangent.x, p.y + tangent.y}});
    }
    return shape;
}

// ---------------------------------------------------------------- flattening

TEST(FlattenShape, RectCornersInOrderAndRotatedClockwise) {
    const Outline plain = flattenShape(RectShape{0.5, 0.5, 0.4, 0.2, 0.0});
    const Outline expectedPlain{{0.3, 0.4}, {0.7, 0.4}, {0.7, 0.6}, {0.3, 0.6}};
    ASSERT_EQ(plain.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) expectNear(plain[k], expectedPlain[k], 1e-15);

    // A quarter turn takes an offset (x, y) from the centre to (-y, x). The first corner's offset
    // (-0.2, -0.1) becomes (0.1, -0.2), which puts it at (0.6, 0.3), the top right. The corners
    // keep their order and are not sorted again after the turn.
    const Outline turned = flattenShape(RectShape{0.5, 0.5, 0.4, 0.2, kPi / 2});
    const Outline expectedTurned{{0.6, 0.3}, {0.6, 0.7}, {0.4, 0.7}, {0.4, 0.3}};
    ASSERT_EQ(turned.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) expectNear(turned[k], expectedTurned[k], 1e-15);
}

TEST(FlattenShape, CircleHas64ClockwiseSamplesFromTheRight) {
    const CircleShape circle{0.4, 0.6, 0.25};
    const Outline outline = flattenShape(circle);
    ASSERT_EQ(outline.size(), 64u);
    // Sample 0 is at angle zero and is compared exactly. Samples 16 and 32 lie a quarter and a
    // half turn on; the quarter turn lands at the larger y, the bottom of the circle on screen.
    EXPECT_EQ(outline[0], (Point{0.65, 0.6}));
    expectNear(outline[16], {0.4, 0.85}, 1e-15);
    expectNear(outline[32], {0.15, 0.6}, 1e-15);
    for (const Point& p : outline) EXPECT_NEAR(std::hypot(p.x - 0.4, p.y - 0.6), 0.25, 1e-15);
    EXPECT_GT(signedArea(outline), 0.0);
}

TEST(FlattenShape, PolygonIsItsPoints) {
    const PolygonShape polygon{{{0.1, 0.2}, {0.9, 0.3}, {0.4, 0.8}}};
    EXPECT_EQ(flattenShape(polygon), polygon.points);
    // An empty shape gives an empty outline and is not an error. The outline functions below are
    // tested with empty input for the same reason.
    EXPECT_TRUE(flattenShape(PolygonShape{}).empty());
}

TEST(FlattenShape, BezierSamplesPerSegment) {
    const BezierShape shape{{
        {{0.2, 0.2}, {0.1, 0.3}, {0.3, 0.1}},
        {{0.8, 0.2}, {0.7, 0.1}, {0.9, 0.3}},
        {{0.8, 0.8}, {0.9, 0.7}, {0.7, 0.9}},
        {{0.2, 0.8}, {0.3, 0.9}, {0.1, 0.7}},
    }};
    const Outline outline = flattenShape(shape);
    // 4 segments of 24 samples each, the closing segment included. Segment i starts at index 24 *
    // i, which the indices below build on.
    ASSERT_EQ(outline.size(), 96u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(outline[24 * i], shape.anchors[i].point) << i; // t = 0 is the anchor itself
        // t = 1/2: (P0 + 3 P1 + 3 P2 + P3) / 8 with the wrap from the last anchor to the first.
        const BezierAnchor& from = shape.anchors[i];
        const BezierAnchor& to = shape.anchors[(i + 1) % 4];
        const Point mid{(from.point.x + 3 * from.handleOut.x + 3 * to.handleIn.x + to.point.x) / 8,
                        (from.point.y + 3 * from.handleOut.y + 3 * to.handleIn.y + to.point.y) / 8};
        expectNear(outline[24 * i + 12], mid, 1e-15);
    }
    // The last sample of a segment is t = 23/24, just short of the next anchor.
    const double t = 23.0 / 24.0, mt = 1 - t;
    const BezierAnchor& a = shape.anchors[3];
    const BezierAnchor& b = shape.anchors[0];
    // Index 95 is 3 * 24 + 23, the last sample of the segment that runs from anchor 3 back to
    // anchor 0. Because t = 1 is not sampled, an anchor is not emitted twice, once as an end and
    // once as a start.
    expectNear(outline[95],
               {mt * mt * mt * a.point.x + 3 * mt * mt * t * a.handleOut.x + 3 * mt * t * t * b.handleIn.x +
                    t * t * t * b.point.x,
                mt * mt * mt * a.point.y + 3 * mt * mt * t * a.handleOut.y + 3 * mt * t * t * b.handleIn.y +
                    t * t * t * b.point.y},
               1e-15);
    EXPECT_TRUE(flattenShape(BezierShape{}).empty());
}

TEST(FlattenShape, FourAnchorBezierCircleStaysOnTheCircle) {
    // The tolerance grows with the radius because the error of a four-segment cubic circle is a
    // fixed fraction of it, roughly 0.00027. At s = 0.05 the allowance is 0.000015.
    for (double s : {0.3, 0.05, 2.0}) {
        const MaskShape bezier = convertShape(CircleShape{0.5, 0.4, s}, ShapeKind::Bezier);
        const Outline outline = flattenShape(bezier);
        ASSERT_EQ(outline.size(), 96u);
        for (const Point& p : outline) {
            EXPECT_NEAR(std::hypot(p.x - 0.5, p.y - 0.4), s, s * 0.0003);
        }
        EXPECT_GT(signedArea(outline), 0.0); // clockwise on screen, like the flattened circle
    }
}

// ---------------------------------------------------------------- centre, size, translation

TEST(ShapeEdits, CentreAndSizeOnlyForCentredShapes) {
    const MaskShape rect = RectShape{0.5, 0.4, 0.4, 0.2, 0.3};
    const MaskShape circle = CircleShape{0.2, 0.3, 0.1};
    const MaskShape polygon = PolygonShape{{{0, 0}, {1, 0}, {0, 1}}};
    const MaskShape bezier = flower(4, 0.5, 0.5, 0.2);

    EXPECT_TRUE(isCentredShape(rect));
    EXPECT_TRUE(isCentredShape(circle));
    EXPECT_FALSE(isCentredShape(polygon));
    EXPECT_FALSE(isCentredShape(bezier));

    EXPECT_EQ(shapeCentre(rect), (Point{0.5, 0.4}));
    EXPECT_EQ(shapeCentre(circle), (Point{0.2, 0.3}));
    EXPECT_EQ(shapeCentre(polygon), std::nullopt);
    // The size of a rect is half its longer side, here 0.4 / 2. That happens to equal this rect's
    // height too; the ShapeAnchor test uses a height of 0.1 and still expects 0.2, which tells the
    // two apart.
    EXPECT_EQ(shapeSize(rect), 0.2);
    EXPECT_EQ(shapeSize(circle), 0.1);
    EXPECT_EQ(shapeSize(bezier), std::nullopt);

    EXPECT_EQ(withCentre(rect, 0.1, 0.9), MaskShape(RectShape{0.1, 0.9, 0.4, 0.2, 0.3}));
    EXPECT_EQ(withCentre(circle, 0.1, 0.9), MaskShape(CircleShape{0.1, 0.9, 0.1}));
    // Shapes without a centre come back unchanged, with no error to notice. Moving a polygon or a
    // Bézier takes translateShape instead.
    EXPECT_EQ(withCentre(polygon, 0.1, 0.9), polygon);

    // A rect resized becomes a square, keeping its centre and rotation.
    EXPECT_EQ(withSize(rect, 0.1), MaskShape(RectShape{0.5, 0.4, 0.2, 0.2, 0.3}));
    EXPECT_EQ(withSize(circle, 0.25), MaskShape(CircleShape{0.2, 0.3, 0.25}));
    EXPECT_EQ(withSize(bezier, 0.25), bezier);
}

TEST(ShapeEdits, TranslateMovesEveryCoordinate) {
    // The moved coordinates and the offsets are multiples of 1/8, which doubles hold exactly, so
    // the sums can be compared without a tolerance. Extents and rotation must come through
    // untouched.
    EXPECT_EQ(translateShape(RectShape{0.5, 0.5, 0.3, 0.2, 1.0}, 0.25, -0.125),
              MaskShape(RectShape{0.75, 0.375, 0.3, 0.2, 1.0}));
    EXPECT_EQ(translateShape(CircleShape{0.5, 0.5, 0.3}, 0.25, -0.125), MaskShape(CircleShape{0.75, 0.375, 0.3}));
    EXPECT_EQ(translateShape(PolygonShape{{{0, 0}, {0.5, 0}, {0.5, 0.5}}}, 0.25, -0.125),
              MaskShape(PolygonShape{{{0.25, -0.125}, {0.75, -0.125}, {0.75, 0.375}}}));
    // Handles are absolute positions, not offsets from their anchor, so they have to move with it.
    // Leaving them behind would bend the curve.
    const BezierShape before{{{{0.5, 0.5}, {0.25, 0.5}, {0.75, 0.5}}, {{0, 0}, {0, 0.25}, {0, -0.25}}}};
    const BezierShape after{{{{0.75, 0.375}, {0.5, 0.375}, {1, 0.375}}, {{0.25, -0.125}, {0.25, 0.125}, {0.25, -0.375}}}};
    EXPECT_EQ(translateShape(before, 0.25, -0.125), MaskShape(after));
}

// ---------------------------------------------------------------- anchor centre and size, conversions

TEST(ShapeAnchor, VertexShapesUseTheMeanAndMeanDistance) {
    const MaskShape square = PolygonShape{{{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}}};
    expectNear(shapeAnchorCentre(square), {0.5, 0.5}, 1e-15);
    // Each corner is 0.1 away from the mean in x and in y, so the mean distance is sqrt(0.01 +
    // 0.01), about 0.141.
    EXPECT_NEAR(shapeAnchorSize(square), std::sqrt(0.02), 1e-15);

    // Only the anchor points count, not the tangent handles.
    const MaskShape bezier = BezierShape{{{{0, 0}, {5, 5}, {5, 5}}, {{1, 0}, {5, 5}, {5, 5}}, {{1, 1}, {5, 5}, {5, 5}}}};
    // The mean of (0, 0), (1, 0) and (1, 1). Counting the handles at (5, 5) would pull it far
    // outside the anchors.
    expectNear(shapeAnchorCentre(bezier), {2.0 / 3.0, 1.0 / 3.0}, 1e-15);

    // With no vertices there is nothing to average, so fixed defaults take over: the middle of the
    // unit square and a size of 0.3.
    EXPECT_EQ(shapeAnchorCentre(PolygonShape{}), (Point{0.5, 0.5}));
    EXPECT_EQ(shapeAnchorSize(PolygonShape{}), 0.3);
    EXPECT_EQ(shapeAnchorCentre(BezierShape{}), (Point{0.5, 0.5}));
    EXPECT_EQ(shapeAnchorSize(BezierShape{}), 0.3);

    EXPECT_EQ(shapeAnchorCentre(RectShape{0.2, 0.3, 0.4, 0.1, 1.0}), (Point{0.2, 0.3}));
    EXPECT_EQ(shapeAnchorSize(RectShape{0.2, 0.3, 0.4, 0.1, 1.0}), 0.2);
}

TEST(ConvertShape, EveryTargetKind) {
    const MaskShape circle = CircleShape{0.5, 0.5, 0.2};

    const MaskShape rect = convertShape(circle, ShapeKind::Rect);
    EXPECT_EQ(rect, MaskShape(RectShape{0.5, 0.5, 0.4, 0.4, 0.0}));
    // The way back is exact: radius 0.2 gave sides of 0.4, and half of 0.4 is the radius again.
    EXPECT_EQ(convertShape(rect, ShapeKind::Circle), circle);

    // A circle becomes the four corners of its bounding square, starting at the top left, and not
    // its 64 flattened samples.
    EXPECT_EQ(convertShape(circle, ShapeKind::Polygon),
              MaskShape(PolygonShape{{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}}}));

    const MaskShape square = PolygonShape{{{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}}};
    const MaskShape converted = convertShape(square, ShapeKind::Circle);
    // Fatal on purpose, because std::get would throw if the variant held another kind.
    ASSERT_TRUE(std::holds_alternative<CircleShape>(converted));
    EXPECT_NEAR(std::get<CircleShape>(converted).cx, 0.5, 1e-15);
    EXPECT_NEAR(std::get<CircleShape>(converted).cy, 0.5, 1e-15);
    EXPECT_NEAR(std::get<CircleShape>(converted).r, std::sqrt(0.02), 1e-15);

    // The handle length, about 0.11 for this radius. The expected anchors run top, right, bottom,
    // left, each handle lying along the tangent, so the curve goes clockwise but starts at the
    // top, while a flattened circle starts on the right.
    const double k = 0.2 * 0.5522847498307936;
    const BezierShape expected{{
        {{0.5, 0.3}, {0.5 - k, 0.3}, {0.5 + k, 0.3}},
        {{0.7, 0.5}, {0.7, 0.5 - k}, {0.7, 0.5 + k}},
        {{0.5, 0.7}, {0.5 + k, 0.7}, {0.5 - k, 0.7}},
        {{0.3, 0.5}, {0.3, 0.5 + k}, {0.3, 0.5 - k}},
    }};
    EXPECT_EQ(convertShape(circle, ShapeKind::Bezier), MaskShape(expected));
}

TEST(ConvertShape, SameKindKeepsTheShapeAsItIs) {
    // Each of these except the circle holds detail that its centre and size cannot express, such
    // as the rotated, non-square rect or the six-anchor flower. Rebuilding them from those two
    // values would lose it.
    const MaskShape shapes[] = {
        RectShape{0.5, 0.4, 0.4, 0.2, 0.7},
        CircleShape{0.1, 0.2, 0.3},
        PolygonShape{{{0, 0}, {1, 0}, {0.2, 1}}},
        flower(6, 0.5, 0.5, 0.3),
    };
    for (const MaskShape& s : shapes) EXPECT_EQ(convertShape(s, shapeKind(s)), s);
}

// ---------------------------------------------------------------- inside tests and areas

TEST(PointInOutline, EvenOddRule) {
    const Outline square{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
    // Pentagram: its centre is covered twice, so even-odd leaves it out.
    Outline star;
    // Each step turns by 4 * pi / 5, or 144 degrees, so every second tip is joined. The start at
    // -pi / 2 puts the first tip at (0.5, 0.1), just above the tip case below.
    for (int k = 0; k < 5; ++k) {
        const double angle = -kPi / 2 + k * 4 * kPi / 5;
        star.push_back({0.5 + 0.4 * std::cos(angle), 0.5 + 0.4 * std::sin(angle)});
    }
    const Outline bowTie{{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    struct Case {
        const char* name;
        // A reference is enough even for the empty outline: brace initialisation of this aggregate
        // extends the life of the temporary to that of the array. Giving Case a constructor would
        // end that and leave the reference dangling.
        const Outline& outline;
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {"square centre", square, {0.5, 0.5}, true},
        {"beside the square", square, {0.9, 0.5}, false},
        {"above the square", square, {0.5, 0.1}, false},
        // Borders are half-open: a point on a left edge is in, on a right edge out.
        {"on the left edge", square, {0.2, 0.5}, true},
        {"on the right edge", square, {0.8, 0.5}, false},
        {"pentagram centre", star, {0.5, 0.5}, false},
        {"pentagram tip", star, {0.5, 0.15}, true},
        {"bow tie left lobe", bowTie, {0.1, 0.5}, true},
        {"bow tie right lobe", bowTie, {0.9, 0.5}, true},
        {"bow tie above the knot", bowTie, {0.5, 0.1}, false},
        {"empty outline", Outline{}, {0.5, 0.5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(pointInOutline(c.p, c.outline), c.inside) << c.name;
}

TEST(SignedArea, PositiveWhenClockwiseOnScreen) {
    const Outline clockwise{{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    const Outline counter{{0, 0}, {0, 1}, {2, 1}, {2, 0}};
    EXPECT_EQ(signedArea(clockwise), 2.0);
    EXPECT_EQ(signedArea(counter), -2.0);
    EXPECT_EQ(signedArea(Outline{}), 0.0);
    // Two points enclose nothing: the way there and the way back cancel out.
    EXPECT_EQ(signedArea(Outline{{0, 0}, {1, 1}}), 0.0);
}

TEST(PointInTriangle, BordersInsideEitherWinding) {
    const Point a{0, 0}, b{1, 0}, c{0, 1};
    struct Case {
        Point p;
        bool inside;
    };
    // Unlike pointInOutline with its half-open borders, corners and edges all count as inside
    // here. The point at y = -1e-12 shows that no tolerance widens the triangle.
    const Case cases[] = {
        {{0.2, 0.2}, true}, {{0, 0}, true},      {{0.5, 0}, true},      {{0.5, 0.5}, true},
        {{0, 0.5}, true},   {{0.6, 0.6}, false}, {{-0.1, 0.5}, false},  {{0.5, -1e-12}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(pointInTriangle(k.p, a, b, c), k.inside) << k.p.x << "," << k.p.y;
        // Swapping b and c reverses the winding, and the answer must not change.
        EXPECT_EQ(pointInTriangle(k.p, a, c, b), k.inside) << k.p.x << "," << k.p.y;
    }
}

// ---------------------------------------------------------------- crossing

TEST(SegmentsCross, OnlyProperCrossings) {
    struct Case {
        const char* name;
        Point a, b, c, d;
        bool crosses;
    };
    // The last case needs both directions of the test. The second segment does straddle the line
    // through the first, but the first lies wholly to one side of the second, so looking at one
    // segment's end points alone would report a crossing.
    const Case cases[] = {
        {"X", {0, 0}, {1, 1}, {0, 1}, {1, 0}, true},
        {"shared end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, false},
        {"end point on the other's middle", {0, 0}, {2, 0}, {1, 0}, {1, 1}, false},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false},
        {"apart", {0, 0}, {1, 1}, {2, 0}, {3, -1}, false},
        {"lines cross beyond the segments", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segmentsCross(c.a, c.b, c.c, c.d), c.crosses) << c.name;
        EXPECT_EQ(segmentsCross(c.c, c.d, c.a, c.b), c.crosses) << c.name << " (swapped)";
    }
}

TEST(OutlineSelfCrosses, NonAdjacentEdgesOnly) {
    struct Case {
        const char* name;
        Outline outline;
        bool crosses;
    };
    // The two crossing cases are the same bow tie with the starting vertex shifted by one. In the
    // second, the edge from the last point back to the first takes part, so a loop that forgot the
    // closing edge would miss it.
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, false},
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
        {"first and third edges cross", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, true},
        {"second and closing edges cross", {{1, 1}, {1, 0}, {0, 1}, {0, 0}}, true},
        {"touching at a vertex", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}, false},
        {"spike folded back on itself", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, false},
        {"fewer than four points", {{0, 0}, {1, 1}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(outlineSelfCrosses(c.outline), c.crosses) << c.name;
}

TEST(OutlineSelfCrosses, BezierOutlinesAreTestedFlattened) {
    EXPECT_FALSE(outlineSelfCrosses(flattenShape(flower(16, 0.5, 0.5, 0.4))));
    // Swapping two anchors' order makes a figure of eight.
    BezierShape eight = std::get<BezierShape>(convertShape(CircleShape{0.5, 0.5, 0.3}, ShapeKind::Bezier));
    // Anchors 1 and 3 are the right and left ones. They take their handles along, so only the
    // visiting order changes.
    std::swap(eight.anchors[1], eight.anchors[3]);
    EXPECT_TRUE(outlineSelfCrosses(flattenShape(eight)));
}

// ---------------------------------------------------------------- triangulation

double triangleArea(std::span<const Point> outline, const std::vector<std::uint32_t>& t, std::size_t k) {
    // Half the cross product of the corners, positive when they turn the same way as an outline of
    // positive signedArea. Here k is the position of the triangle's first index, so callers step
    // it by 3.
    return cross(outline[t[k]], outline[t[k + 1]], outline[t[k + 2]]) / 2.0;
}

TEST(TriangulateOutline, SmallCases) {
    EXPECT_TRUE(triangulateOutline(Outline{}).empty());
    EXPECT_TRUE(triangulateOutline(Outline{{0, 0}, {1, 1}}).empty());
    // Three points form the triangle whatever they are, even collinear.
    EXPECT_EQ(triangulateOutline(Outline{{0, 0}, {1, 0}, {2, 0}}), (std::vector<std::uint32_t>{0, 1, 2}));
    // The first ear is the first vertex (its neighbours taken around the wrap).
    const std::vector<std::uint32_t> expected{3, 0, 1, 1, 2, 3};
    EXPECT_EQ(triangulateOutline(Outline{{0, 0}, {1, 0}, {1, 1}, {0, 1}}), expected);
    // The reversed square expects the same indices. Triangles follow the outline's own order and
    // are not turned to a fixed winding.
    EXPECT_EQ(triangulateOutline(Outline{{0, 0}, {0, 1}, {1, 1}, {1, 0}}), expected);
}

TEST(TriangulateOutline, ConvexPolygonsGiveNMinusTwoTriangles) {
    for (std::size_t n : {4u, 5u, 16u, 64u}) {
        const Outline outline = flattenShape(PolygonShape{flattenShape(CircleShape{0.5, 0.5, 0.3})});
        Outline polygon;
        // Picks n of the 64 samples in order, so the polygon stays convex even when n does not
        // divide 64. For n = 5 the indices are 0, 12, 25, 38 and 51, which are unevenly spaced.
        for (std::size_t k = 0; k < n; ++k) polygon.push_back(outline[k * 64 / n]);
        const auto triangles = triangulateOutline(polygon);
        EXPECT_EQ(triangles.size(), 3 * (n - 2)) << n;
    }
}

TEST(TriangulateOutline, LShapeIsCoveredExactly) {
    const Outline lShape{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {0, 2}};
    for (const bool reversed : {false, true}) {
        Outline outline = lShape;
        if (reversed) std::reverse(outline.begin(), outline.end());
        const auto triangles = triangulateOutline(outline);
        ASSERT_EQ(triangles.size(), 12u);
        double total = 0;
        for (std::size_t k = 0; k < triangles.size(); k += 3) {
            const double area = triangleArea(outline, triangles, k);
            EXPECT_EQ(area > 0, signedArea(outline) > 0); // every ear keeps the outline's turn
            total += std::abs(area);
            const Point& a = outline[triangles[k]];
            const Point& b = outline[triangles[k + 1]];
            const Point& c = outline[triangles[k + 2]];
            // The area sum alone could be right by accident, with one triangle in the notch making
            // up for a gap elsewhere. A centroid outside the outline gives such a triangle away.
            EXPECT_TRUE(pointInOutline({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}, outline));
        }
        // A 1 by 1 square on top of a 2 by 1 bar. The corners are whole numbers, so the halves add
        // up exactly.
        EXPECT_EQ(total, 3.0);
    }
}

TEST(TriangulateOutline, FlatVerticesAreNeverEars) {
    // Vertex 0 lies on the top edge between its neighbours: it is passed over
    // until clipping (1, 0) gives it a new neighbour. No triangle is flat.
    const Outline outline{{0.5, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const auto triangles = triangulateOutline(outline);
    // Vertex 1 is clipped first, between 0 and 2. Vertex 0 then sits between 4 and 2 and is no
    // longer flat; it goes ahead of vertex 2, which would qualify as well, so this also pins the
    // scan order. The areas are 0.25, 0.25 and 0.5.
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{0, 1, 2, 4, 0, 2, 2, 3, 4}));
    double total = 0;
    for (std::size_t k = 0; k < triangles.size(); k += 3) {
        const double area = triangleArea(outline, triangles, k);
        EXPECT_GT(area, 0.0);
        total += area;
    }
    EXPECT_EQ(total, 1.0);
}

TEST(TriangulateOutline, DuplicatePointBlocksTheEar) {
    // Two squares pinched at (1, 1), which appears as vertices 2 and 6. After
    // the first two ears, every candidate triangle touches the other copy of
    // the pinch point, which counts as a vertex inside it: the clipping stops
    // and leaves the rest uncovered rather than emit a doubtful triangle.
    const Outline outline{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}};
    std::size_t passes = 0;
    const auto triangles = triangulateOutline(outline, &passes);
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{7, 0, 1, 3, 4, 5}));
    // This agrees with one pass for each of the two ears and a last one that finds none and ends
    // the clipping.
    EXPECT_EQ(passes, 3u);
}

// ---------------------------------------------------------------- properties

// A star-shaped simple polygon around (0.5, 0.5): one vertex per angular
// sector, so consecutive vertices are less than half a turn apart.
Outline randomStar(std::mt19937& rng, std::size_t n) {
    // Jitter below 0.8 of a sector leaves at least 0.2 between neighbours, so the angles strictly
    // increase. With four vertices the widest gap is under 1.8 * 90 = 162 degrees. Radii from 0.05
    // to 0.5 keep vertices off the centre and inside the unit square that the property test
    // samples.
    std::uniform_real_distribution<double> jitter(0.0, 0.8);
    std::uniform_real_distribution<double> radius(0.05, 0.5);
    Outline outline;
    for (std::size_t k = 0; k < n; ++k) {
        const double angle = (static_cast<double>(k) + jitter(rng)) * 2.0 * kPi / static_cast<double>(n);
        const double r = radius(rng);
        outline.push_back({0.5 + r * std::cos(angle), 0.5 + r * std::sin(angle)});
    }
    return outline;
}

bool strictlyInside(Point p, Point a, Point b, Point c) {
    // All three turns must share a sign, so either winding works and a point on an edge, where one
    // turn is zero, is left out. Points on an edge shared by two triangles therefore hit neither.
    const double c1 = cross(a, b, p), c2 = cross(b, c, p), c3 = cross(c, a, p);
    return (c1 > 0 && c2 > 0 && c3 > 0) || (c1 < 0 && c2 < 0 && c3 < 0);
}

TEST(TriangulateOutlineProperty, SimplePolygonsAreCoveredExactlyOnce) {
    // The fixed seed makes a failing round repeatable with the same standard library. The
    // distributions may produce other values with a different one.
    std::mt19937 rng(31337);
    std::uniform_int_distribution<std::size_t> size(3, 384);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 300; ++round) {
        // The first 20 rounds walk through the sizes 3 to 22, so small polygons are certain to be
        // covered. Later rounds draw their size at random.
        Outline outline = randomStar(rng, round < 20 ? static_cast<std::size_t>(3 + round) : size(rng));
        if (round % 2 == 1) std::reverse(outline.begin(), outline.end());
        const std::size_t n = outline.size();
        // Full coverage is only demanded of simple outlines, so this confirms the input before the
        // result is judged.
        ASSERT_FALSE(outlineSelfCrosses(outline)) << round;

        const auto triangles = triangulateOutline(outline);
        ASSERT_EQ(triangles.size(), 3 * (n - 2)) << "round " << round << ", " << n << " points";
        const double area = signedArea(outline);
        double total = 0;
        for (std::size_t k = 0; k < triangles.size(); k += 3) {
            // These checks come before the indices are used and are fatal, since an index of n or
            // more would read past the end of the outline.
            ASSERT_LT(triangles[k], n);
            ASSERT_LT(triangles[k + 1], n);
            ASSERT_LT(triangles[k + 2], n);
            const double t = triangleArea(outline, triangles, k);
            if (n > 3) {
                ASSERT_EQ(t > 0, area > 0) << round; // no triangle folded outside
            }
            total += std::abs(t);
            const Point& a = outline[triangles[k]];
            const Point& b = outline[triangles[k + 1]];
            const Point& c = outline[triangles[k + 2]];
            ASSERT_TRUE(pointInOutline({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}, outline)) << round;
        }
        // No triangle turns the wrong way, so the absolute areas can only add up to the outline's
        // area if overlaps and gaps balance out. The sampling below looks for those directly.
        EXPECT_NEAR(total, std::abs(area), 1e-12) << round;

        // Random points inside the outline lie strictly inside exactly one triangle.
        for (int sample = 0; sample < 20; ++sample) {
            const Point p{unit(rng), unit(rng)};
            if (!pointInOutline(p, outline)) continue;
            int hits = 0;
            for (std::size_t k = 0; k < triangles.size(); k += 3) {
                hits += strictlyInside(p, outline[triangles[k]], outline[triangles[k + 1]], outline[triangles[k + 2]]);
            }
            // Zero hits would mean a gap and two or more an overlap.
            EXPECT_EQ(hits, 1) << round << " at " << p.x << "," << p.y;
        }
    }
}

TEST(TriangulateOutlineProperty, CrossingAndDegenerateOutlinesStayWithinNSquaredPasses) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::size_t> size(4, 120);
    std::uniform_real_distribution<double> coordinate(0.0, 1.0);
    std::uniform_int_distribution<int> coarse(0, 3);
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = size(rng);
        Outline outline;
        // The four kinds of outline take turns, which gives each of them 100 of the 400 rounds.
        switch (round % 4) {
        case 0: // random points: crossing almost surely
            for (std::size_t k = 0; k < n; ++k) outline.push_back({coordinate(rng), coordinate(rng)});
            break;
        case 1: // few distinct positions: many duplicates
            // Each coordinate is 0, 1/3, 2/3 or 1, which leaves 16 possible positions, so more
            // than 16 points must repeat some.
            for (std::size_t k = 0; k < n; ++k) outline.push_back({coarse(rng) / 3.0, coarse(rng) / 3.0});
            break;
        case 2: // all on one line
            for (std::size_t k = 0; k < n; ++k) {
                const double t = coordinate(rng);
                outline.push_back({t, 0.5 * t});
            }
            break;
        default: // every point the same
            outline.assign(n, Point{0.3, 0.7});
            break;
        }
        std::size_t passes = 0;
        const auto triangles = triangulateOutline(outline, &passes);
        EXPECT_LE(passes, n * n) << round;
        // An upper bound and not an equality, because clipping may stop early on such input. With
        // n at least 4, the unsigned n - 2 cannot wrap around.
        EXPECT_LE(triangles.size(), 3 * (n - 2)) << round;
        EXPECT_EQ(triangles.size() % 3, 0u);
        for (const std::uint32_t index : triangles) ASSERT_LT(index, n);
        std::set<std::uint32_t> ears;
        // The middle index of each triangle is the vertex that was clipped. A clipped vertex
        // leaves the outline, so it must not appear in that place twice; insert reports a repeat
        // through its second member.
        for (std::size_t k = 1; k < triangles.size(); k += 3) EXPECT_TRUE(ears.insert(triangles[k]).second);
    }
}

} // namespace
} // namespace velmora
