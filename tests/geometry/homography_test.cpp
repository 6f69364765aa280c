/*
 * Checks the plane geometry behind projected surfaces: solving the 3×3 matrix that takes the unit
 * square to a quad, inverting it, applying it to points and laying it out as shader floats, then
 * hit testing, corner snapping and client coordinates. Most solver tests run a chain, from a quad
 * to its matrix, to the inverse, to mapped points, which are held against the corners they started
 * from. Geometry without a solution must come back as an empty optional; only a wrong number of
 * points throws. Results worked by hand are compared exactly, rounded ones within a tolerance. Two
 * seeded property tests repeat the main rules over thousands of random quads.
 */
#include "geometry/homography.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Listed around the square in the order p0 to p3, the order corners() returns, so index k means
// the same corner on both sides of a mapping.
const std::array<Point, 4> kUnitCorners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

SurfacePoints quad(Point p0, Point p1, Point p2, Point p3) { return {p0, p1, p2, p3}; }

std::array<Point, 4> corners(const SurfacePoints& q) { return {q.p0, q.p1, q.p2, q.p3}; }

// Maps a point that must have an image. When there is none the EXPECT records it, and the NaN
// point returned makes the caller's comparison fail too instead of reading an empty optional.
Point mapped(const Homography& m, Point p) {
    const auto out = applyHomography(m, p);
    EXPECT_TRUE(out.has_value());
    return out.value_or(Point{kNaN, kNaN});
}

void expectNear(Point actual, Point expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// ---------------------------------------------------------------- solver

TEST(ComputeHomography, WrongCountThrowsTheFrenchMessage) {
    // One buffer of five points serves every count, since the span only takes its first `count`
    // entries. Four is left out because it is the one accepted count: four equal points do not
    // throw, they give an empty result.
    const std::vector<Point> five(5);
    for (std::size_t count : {0u, 1u, 3u, 5u}) {
        const std::span<const Point> points(five.data(), count);
        try {
            (void)computeHomography(points);
            ADD_FAILURE() << "no error for " << count << " points";
        } catch (const std::invalid_argument& error) {
            // The whole text is compared, so rewording the message or changing its accented letter
            // breaks this test.
            EXPECT_EQ(std::string(error.what()),
                      "computeHomography attend 4 points, reçu " + std::to_string(count));
        }
    }
}

TEST(ComputeHomography, UnitSquareGivesTheExactIdentityBothWays) {
    const Homography identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Default SurfacePoints are the unit square itself, so the matrix must be the identity to the
    // last bit, with no rounding left over from the solver.
    const auto h = computeHomography(SurfacePoints{});
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, identity);
    const auto inverse = invertHomography(*h);
    ASSERT_TRUE(inverse);
    EXPECT_EQ(*inverse, identity);
}

TEST(ComputeHomography, SpanAndSurfacePointsOverloadsAgree) {
    const SurfacePoints q = quad({0.1, 0.1}, {0.9, 0.2}, {0.8, 0.9}, {0.2, 0.8});
    const auto list = corners(q);
    // Two empty optionals would also compare equal. This quad is the one
    // PerspectiveQuadMapsCornersBothWays shows to have a solution, so matrices are what is
    // compared here.
    EXPECT_EQ(computeHomography(q), computeHomography(std::span<const Point>(list)));
}

TEST(ComputeHomography, ParallelogramsTakeTheAffineBranch) {
    // In a parallelogram p0 − p1 + p2 − p3 is zero on both axes, for the sheared one 0.1 − 0.7 +
    // 0.9 − 0.3 in x. Such decimals may leave a rounding residue, so the branch has to be chosen
    // within a tolerance for the last row to be exactly 0, 0, 1.
    const SurfacePoints cases[] = {
        quad({0.25, 0.5}, {1.25, 0.5}, {1.25, 1.5}, {0.25, 1.5}),     // translated square
        quad({0, 0}, {2, 0}, {2, 0.5}, {0, 0.5}),                     // scaled
        quad({0.1, 0.2}, {0.7, 0.3}, {0.9, 0.8}, {0.3, 0.7}),         // sheared and rotated
        quad({1, 0}, {0, 0}, {0, 1}, {1, 1}),                         // mirrored winding
        quad({-0.5, -0.5}, {1.5, -0.5}, {1.5, 1.5}, {-0.5, 1.5}),     // overlay's full corner range
    };
    for (const SurfacePoints& q : cases) {
        const auto h = computeHomography(q);
        ASSERT_TRUE(h);
        EXPECT_EQ((*h)[6], 0.0);
        EXPECT_EQ((*h)[7], 0.0);
        EXPECT_EQ((*h)[8], 1.0);
        const auto target = corners(q);
        for (std::size_t k = 0; k < 4; ++k) expectNear(mapped(*h, kUnitCorners[k]), target[k], 1e-15);
    }
}

TEST(ComputeHomography, PerspectiveQuadMapsCornersBothWays) {
    const SurfacePoints q = quad({0.1, 0.1}, {0.9, 0.2}, {0.8, 0.9}, {0.2, 0.8});
    const auto h = computeHomography(q);
    ASSERT_TRUE(h);
    // In x the corners give 0.1 − 0.9 + 0.8 − 0.2 = −0.2, so this is no parallelogram; the closed
    // form yields g of about −0.047 and h of about 0.33.
    EXPECT_NE((*h)[6], 0.0);
    EXPECT_EQ((*h)[8], 1.0);
    const auto inverse = invertHomography(*h);
    ASSERT_TRUE(inverse);
    EXPECT_EQ((*inverse)[8], 1.0);
    const auto target = corners(q);
    for (std::size_t k = 0; k < 4; ++k) {
        expectNear(mapped(*h, kUnitCorners[k]), target[k], 1e-12);
        expectNear(mapped(*inverse, target[k]), kUnitCorners[k], 1e-12);
    }
}

TEST(ComputeHomography, FollowsTheClosedFormExactly) {
    // Trapezoid worked by hand: Σx = -0.5, Σy = 0, Δx1 = 0, Δx2 = -0.5,
    // Δy1 = -1, Δy2 = 0, D = -0.5, g = 0, h = 1.
    const auto h = computeHomography(quad({0, 0}, {1, 0}, {1, 1}, {0.5, 1}));
    ASSERT_TRUE(h);
    const Homography expected{1, 1, 0, 0, 2, 0, 0, 1, 1};
    // Read back through the matrix, the unit corner (0, 1) becomes (1, 2) with w = 2, which is p3
    // = (0.5, 1). Every intermediate value is exact in binary, hence the equality without
    // tolerance.
    EXPECT_EQ(*h, expected);

    // Off a parallelogram by less than the tolerance: the affine branch, with
    // b and e read from p2 − p1 (p3 is then matched only within 4e-10).
    const auto nearly = computeHomography(quad({0, 0}, {1, 0}, {1.5, 1}, {0.5 + 4e-10, 1}));
    ASSERT_TRUE(nearly);
    const Homography affine{1, 0.5, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(*nearly, affine);
}

TEST(ComputeHomography, DegenerateQuadsGiveNothing) {
    struct Case {
        const char* name;
        SurfacePoints q;
    };
    // D is, up to sign, twice the area of p1 p2 p3, so it vanishes in only some of these cases.
    // With p0 p1 p3 collinear D is −2 and the perspective terms can be computed, yet the finished
    // matrix is singular. A solver that looked at D alone would let that quad through.
    const Case cases[] = {
        {"p1 p2 p3 collinear", quad({0, 0}, {1, 0}, {1, 0.5}, {1, 1})},
        {"three corners on the top edge", quad({0, 0}, {0.5, 0}, {1, 0}, {0.5, 1})},
        {"p0 p1 p3 collinear", quad({0, 0}, {1, 0}, {1, 1}, {-1, 0})},
        {"p0 p2 p3 collinear", quad({0, 0}, {1, 0}, {0, 1}, {0, 0.5})},
        {"p0 equals p1", quad({0, 0}, {0, 0}, {1, 1}, {0, 1})},
        {"p1 equals p2", quad({0, 0}, {1, 0}, {1, 0}, {0, 1})},
        {"p0 equals p2", quad({0, 0}, {1, 0}, {0, 0}, {0, 1})},
        {"four equal corners", quad({0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3})},
        {"flat parallelogram (affine branch)", quad({0, 0}, {1, 0}, {2, 0}, {1, 0})},
        {"collinear within the tolerance", quad({0, 0}, {1, 0}, {1, 0.5}, {1 + 1e-12, 1})},
        {"NaN coordinate", quad({kNaN, 0}, {1, 0}, {1, 1}, {0, 1})},
        {"infinite coordinate", quad({0, 0}, {1, 0}, {1, kInf}, {0, 1})},
        {"overflowing products", quad({0, 0}, {1e300, 0}, {1e300, 1e300}, {-1e300, 1e300})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(computeHomography(c.q).has_value()) << c.name;
    }
}

TEST(ComputeHomography, ConcaveAndCrossedQuadsStillMapTheirCorners) {
    // No three corners are collinear, so a matrix exists although the shape is not convex. For the
    // first quad g = h = −1.75, which makes w 1 at p0 but −0.75, −2.5 and −0.75 at the others. The
    // line w = 0 therefore crosses the unit square, and only the corners are checked.
    const SurfacePoints cases[] = {
        quad({0, 0}, {1, 0}, {0.3, 0.3}, {0, 1}), // reflex corner at p2
        quad({0, 0}, {1, 0}, {0, 1}, {1, 1}),     // p1-p2 crosses p3-p0
    };
    for (const SurfacePoints& q : cases) {
        const auto h = computeHomography(q);
        ASSERT_TRUE(h);
        const auto inverse = invertHomography(*h);
        ASSERT_TRUE(inverse);
        const auto target = corners(q);
        for (std::size_t k = 0; k < 4; ++k) {
            expectNear(mapped(*h, kUnitCorners[k]), target[k], 1e-12);
            expectNear(mapped(*inverse, target[k]), kUnitCorners[k], 1e-12);
        }
    }
}

// ---------------------------------------------------------------- inverse, apply, shader layout

TEST(InvertHomography, SingularOrNonFiniteGivesNothing) {
    // The determinant is judged by its absolute size: the third matrix is a plain diagonal that
    // could be inverted on paper, yet 1e-4 · 1e-4 · 1e-2 is refused. NaN and infinity must be
    // refused as well, wherever they stand.
    const Homography cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 2, 3, 2, 4, 6, 0, 0, 1},          // rows 1 and 2 proportional
        {1e-4, 0, 0, 0, 1e-4, 0, 0, 0, 1e-2}, // det 1e-10 is below the tolerance
        {kNaN, 0, 0, 0, 1, 0, 0, 0, 1},
        {1, 0, 0, 0, kInf, 0, 0, 0, 1},
    };
    for (const Homography& m : cases) EXPECT_FALSE(invertHomography(m).has_value());
}

TEST(InvertHomography, ScalesTheLastElementToOne) {
    const Homography m{2, 1, 0.5, -1, 3, 0.25, 0.1, 0.2, 4};
    const auto inverse = invertHomography(m);
    ASSERT_TRUE(inverse);
    EXPECT_EQ((*inverse)[8], 1.0);
    // m · inverse is a multiple of the identity.
    Homography product{};
    // The product adds into entries that start at zero. Scaling the inverse so that its last
    // element is 1 leaves det / (a·e − b·d) on the diagonal, here 27.675 / 7 or about 3.95, which
    // is why the diagonal is compared with product[0] and not with 1.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) product[r * 3 + c] += m[r * 3 + k] * (*inverse)[k * 3 + c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product[r * 3 + c], r == c ? product[0] : 0.0, 1e-12) << r << "," << c;
}

TEST(InvertHomography, KeepsTheUnscaledQuotientWhenTheLastElementVanishes) {
    // a·e − b·d = 0, so the inverse's last element is 0 and no scaling applies.
    const Homography m{1, 1, 0, 1, 1, 1, 0, 1, 1};
    const auto inverse = invertHomography(m);
    ASSERT_TRUE(inverse);
    // The determinant is −1, so these are the adjugate's entries with their signs turned. Dividing
    // by the last one would be a division by zero.
    const Homography expected{0, 1, -1, 1, -1, 1, -1, 1, 0};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ((*inverse)[k], expected[k]) << k;

    // Non-zero but within the tolerance: still left unscaled.
    const double tiny = std::ldexp(1.0, -40); // about 9.1e-13
    const auto small = invertHomography({1, 1, 0, 1, 1 + tiny, 1, 0, 1, 1});
    ASSERT_TRUE(small);
    // The determinant is tiny − 1, so this element is tiny / (tiny − 1), about −tiny. Had the
    // inverse been scaled it would read 1, and the entry of about 1 checked next would have grown
    // to roughly −1.1e12.
    EXPECT_NEAR((*small)[8], -tiny, 1e-24);
    EXPECT_NEAR((*small)[1], 1.0, 1e-11);
    EXPECT_NEAR((*small)[0], -tiny, 1e-24);
}

TEST(ApplyHomography, PointsOnTheLineAtInfinityGiveNothing) {
    // w = u − 0.5: the column u = 0.5 goes to infinity.
    const Homography m{1, 0, 0, 0, 1, 0, 1, 0, -0.5};
    EXPECT_FALSE(applyHomography(m, {0.5, 0.3}).has_value());
    // These two lines bracket the cut-off on w: 5e-10 is refused, while 2e-9 is accepted and gives
    // x = 0.5 / 2e-9, about 2.5e8. Large but finite results are therefore possible, and callers
    // have to cope with them.
    EXPECT_FALSE(applyHomography(m, {0.5 + 5e-10, 0.3}).has_value());
    const auto far = applyHomography(m, {0.5 + 2e-9, 0.3});
    ASSERT_TRUE(far);
    EXPECT_GT(far->x, 1e8);
    EXPECT_FALSE(applyHomography(m, {kNaN, 0.3}).has_value());
    // Here w = 1.5 − 0.5 = 1, so the point maps to itself.
    const auto plain = applyHomography(m, {1.5, 2});
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (Point{1.5, 2}));
}

TEST(ToShaderMatrix, WritesTheTransposeAsFloats) {
    const Homography m{1, 2, 3, 4, 5, 6, 7, 8, 9.5};
    // The input is stored row by row and the output column by column, the order OpenGL takes for a
    // uniform matrix without transposing. 9.5 is exact as a float, so the narrowing loses nothing.
    const ShaderMatrix expected{1, 4, 7, 2, 5, 8, 3, 6, 9.5f};
    EXPECT_EQ(toShaderMatrix(m), expected);

    ShaderMatrix reused;
    // Filled with a value the result does not contain, so an element the overload failed to write
    // would show.
    reused.fill(-1.0f);
    toShaderMatrix(m, reused);
    EXPECT_EQ(reused, expected);

    // Nine floats for the matrix and one guard on each side; the pointer passed is raw + 1.
    float raw[11];
    std::fill(std::begin(raw), std::end(raw), -1.0f);
    toShaderMatrix(m, raw + 1);
    EXPECT_EQ(raw[0], -1.0f); // nothing written outside the nine floats
    EXPECT_EQ(raw[10], -1.0f);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(raw[k + 1], expected[k]) << k;
}

// ---------------------------------------------------------------- point in quad, surfaceAt

TEST(PointInQuad, BordersCountAsInsideForBothWindings) {
    const SurfacePoints clockwise = quad({0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8});
    // The same square with its corners listed the other way round, which flips the sign of every
    // edge test. The expected answers do not change.
    const SurfacePoints counter = quad({0.2, 0.2}, {0.2, 0.8}, {0.8, 0.8}, {0.8, 0.2});
    struct Case {
        Point p;
        bool inside;
    };
    // The border belongs to the quad, but a step of 1e-12 beyond it does not. The point (0, 0.2)
    // lies on the line through the top edge and left of the square: its test against that edge is
    // zero, and the other edges must still reject it. A NaN point has to end up outside although
    // every comparison with it is false.
    const Case cases[] = {
        {{0.5, 0.5}, true},          {{0.2, 0.2}, true},          {{0.8, 0.8}, true},
        {{0.5, 0.2}, true},          {{0.8, 0.5}, true},          {{0.5, 0.8}, true},
        {{0.2, 0.5}, true},          {{0.5, 0.2 - 1e-12}, false}, {{0.8 + 1e-12, 0.5}, false},
        {{0.5, 0.8 + 1e-12}, false}, {{0.2 - 1e-12, 0.5}, false}, {{0.9, 0.9}, false},
        {{0.0, 0.2}, false},         {{kNaN, 0.5}, false},
    };
    for (const SurfacePoints& q : {clockwise, counter}) {
        for (const Case& c : cases) {
            EXPECT_EQ(pointInQuad(c.p, q), c.inside) << c.p.x << "," << c.p.y;
        }
    }
}

TEST(PointInQuad, AllZeroEdgeTestsCountAsInside) {
    // Every corner at one point: every s is exactly zero.
    const SurfacePoints collapsed = quad({0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3});
    EXPECT_TRUE(pointInQuad({0.3, 0.3}, collapsed));
    // A quad collapsed to one point thus claims every finite point, even one far from it, because
    // no edge test gives a sign to reject it by.
    EXPECT_TRUE(pointInQuad({0.9, 0.1}, collapsed));
}

// The least a surface needs for surfaceAt, which accepts this local type and so does not depend on
// the program's own surface class.
struct FakeSurface {
    std::string id;
    SurfacePoints points;
    bool visible = true;
    bool locked = false;
};

class SurfaceAtTest : public ::testing::Test {
protected:
    // "low" and "high" overlap on 0.4..0.6; "hidden" is drawn on top of both.
    std::vector<FakeSurface> surfaces{
        {"low", quad({0, 0}, {0.6, 0}, {0.6, 0.6}, {0, 0.6})},
        {"high", quad({0.4, 0.4}, {1, 0.4}, {1, 1}, {0.4, 1}), true, true},
        {"hidden", quad({0, 0}, {1, 0}, {1, 1}, {0, 1}), false},
    };
};

TEST_F(SurfaceAtTest, TopmostVisibleWinsLockedIncluded) {
    // Later entries are drawn above earlier ones. At (0.5, 0.5) all three quads contain the point:
    // the hidden one is passed over and "high" wins although it is locked, so refusing to edit a
    // locked surface is left to the caller.
    EXPECT_EQ(surfaceAt({0.5, 0.5}, surfaces), "high");
    EXPECT_EQ(surfaceAt({0.1, 0.1}, surfaces), "low");
    EXPECT_EQ(surfaceAt({0.9, 0.1}, surfaces), std::nullopt); // only the hidden one is there
    EXPECT_EQ(surfaceAt({1.2, 0.5}, surfaces), std::nullopt);
    EXPECT_EQ(surfaceAt({0.5, 0.5}, std::vector<FakeSurface>{}), std::nullopt);
}

TEST_F(SurfaceAtTest, WorksThroughSharedPointersAndSkipsNull) {
    std::vector<std::shared_ptr<const FakeSurface>> shared;
    for (const FakeSurface& s : surfaces) shared.push_back(std::make_shared<const FakeSurface>(s));
    // The null comes last, where the topmost surface would stand, so the search has to step over
    // it before it finds anything.
    shared.push_back(nullptr);
    EXPECT_EQ(surfaceAt({0.5, 0.5}, shared), "high");
    EXPECT_EQ(surfaceAt({0.1, 0.1}, shared), "low");
    EXPECT_EQ(surfaceAt({0.9, 0.1}, shared), std::nullopt);
}

// ---------------------------------------------------------------- snapping, client coordinates

TEST(SnapToCorners, NearestWithinTheRadiusLaterWinsTies) {
    struct Case {
        const char* name;
        Point p;
        std::vector<Point> candidates;
        double rx, ry;
        Point expected;
    };
    // A candidate counts when its offsets, each divided by the radius of its axis, lie within the
    // unit circle, border included: 0.08 with radius 0.1 gives 0.8 and snaps, with radius 0.01 it
    // gives 8 and does not. The tie cases use offsets of 0.125, exact in binary, so the distances
    // are truly equal. Squaring hides a sign, so a negative radius needs a check of its own. With
    // nothing in reach the point comes back unchanged.
    const Case cases[] = {
        {"tie goes to the later", {0.5, 0.5}, {{0.375, 0.5}, {0.625, 0.5}}, 0.25, 0.25, {0.625, 0.5}},
        {"tie across axes", {0.5, 0.5}, {{0.5, 0.625}, {0.375, 0.5}}, 0.25, 0.25, {0.375, 0.5}},
        {"nearest beats earlier", {0.5, 0.5}, {{0.45, 0.5}, {0.52, 0.5}, {0.56, 0.5}}, 0.1, 0.1, {0.52, 0.5}},
        {"exactly on the radius", {0.5, 0.5}, {{0.75, 0.5}}, 0.25, 0.25, {0.75, 0.5}},
        {"just beyond the radius", {0.5, 0.5}, {{0.75, 0.5}}, 0.25 - 1e-12, 0.25, {0.5, 0.5}},
        {"radius zero never snaps", {0.5, 0.5}, {{0.5, 0.5}}, 0, 0, {0.5, 0.5}},
        {"one axis zero never snaps", {0.5, 0.5}, {{0.5, 0.5}}, 0.1, 0, {0.5, 0.5}},
        {"negative radius never snaps", {0.5, 0.5}, {{0.52, 0.5}}, -0.1, 0.1, {0.5, 0.5}},
        {"elliptic zone", {0.5, 0.5}, {{0.5, 0.58}}, 0.01, 0.1, {0.5, 0.58}},
        {"elliptic zone, other axis", {0.5, 0.5}, {{0.58, 0.5}}, 0.01, 0.1, {0.5, 0.5}},
        {"no candidates", {0.5, 0.5}, {}, 0.1, 0.1, {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(snapToCorners(c.p, c.candidates, c.rx, c.ry), c.expected) << c.name;
    }
}

TEST(ClientToNormalized, NoClamping) {
    const ClientRect element{100, 50, 800, 400};
    EXPECT_EQ(clientToNormalized({100, 50}, element), (Point{0, 0}));
    EXPECT_EQ(clientToNormalized({500, 250}, element), (Point{0.5, 0.5}));
    EXPECT_EQ(clientToNormalized({900, 450}, element), (Point{1, 1}));
    // (−300 − 100) / 800 = −0.5 and (650 − 50) / 400 = 1.5: a point dragged off the element keeps
    // its true position.
    EXPECT_EQ(clientToNormalized({-300, 650}, element), (Point{-0.5, 1.5}));
}

// ---------------------------------------------------------------- properties

double triangleArea2(Point a, Point b, Point c) {
    // Twice the signed area, its sign following the winding: (0, 0), (1, 0), (0, 1) gives 1, and
    // swapping the last two points gives −1.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Smallest magnitude of the four corner-triangle areas: the quantities whose
// vanishing makes a quadrilateral degenerate.
double smallestCornerArea(const SurfacePoints& q) {
    return std::min({std::abs(triangleArea2(q.p1, q.p2, q.p3)), std::abs(triangleArea2(q.p0, q.p2, q.p3)),
                     std::abs(triangleArea2(q.p0, q.p1, q.p3)), std::abs(triangleArea2(q.p0, q.p1, q.p2))});
}

TEST(HomographyProperty, InverseAfterForwardReturnsThePoint) {
    // A fixed seed repeats the generator's numbers, but the distributions and the order in which
    // quad's arguments are evaluated are up to the toolchain, so another compiler may test other
    // quads.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> corner(-0.5, 1.5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int quads = 0;
    int points = 0;
    while (quads < 2000) {
        const SurfacePoints q = quad({corner(rng), corner(rng)}, {corner(rng), corner(rng)},
                                     {corner(rng), corner(rng)}, {corner(rng), corner(rng)});
        // The limit applies to doubled areas, so each corner triangle covers at least 5e-4.
        // Rejected quads are not counted, and the loop goes on until 2000 have passed.
        if (smallestCornerArea(q) < 1e-3) continue; // well away from degenerate
        ++quads;
        const auto h = computeHomography(q);
        ASSERT_TRUE(h);
        const auto inverse = invertHomography(*h);
        ASSERT_TRUE(inverse);
        const auto target = corners(q);
        for (std::size_t k = 0; k < 4; ++k) expectNear(mapped(*h, kUnitCorners[k]), target[k], 1e-9);
        for (int n = 0; n < 20; ++n) {
            const Point uv{unit(rng), unit(rng)};
            const auto out = applyHomography(*h, uv);
            if (!out) continue; // on the line sent to infinity (concave or crossed quad)
            const auto back = applyHomography(*inverse, *out);
            ASSERT_TRUE(back);
            ++points;
            ASSERT_NEAR(back->x, uv.x, 1e-9) << quads;
            ASSERT_NEAR(back->y, uv.y, 1e-9) << quads;
        }
    }
    // At most 2000 × 20 = 40000 points can be counted. The floor keeps the test from passing with
    // nearly every point skipped as having no image.
    EXPECT_GT(points, 30000);
}

TEST(HomographyProperty, CollinearTriplesAreAlwaysDegenerate) {
    // Corners on a 1/64 grid so that collinearity is exact.
    std::mt19937 rng(7);
    // −32 to 96 over 64 spans −0.5 to 1.5, the corner range of the other property test.
    std::uniform_int_distribution<int> grid(-32, 96);
    std::uniform_int_distribution<int> step(-3, 3);
    std::uniform_int_distribution<int> pick(0, 3);
    for (int n = 0; n < 2000; ++n) {
        std::array<Point, 4> c;
        for (Point& p : c) p = {grid(rng) / 64.0, grid(rng) / 64.0};
        // Put corner `moved` on the line through two of the others.
        const int moved = pick(rng);
        const Point& a = c[(moved + 1) % 4];
        const Point& b = c[(moved + 2) % 4];
        const double t = step(rng);
        // `a` and `b` refer to other elements of c, so this write leaves them alone. A whole step
        // keeps the result on the grid: a.x = 0.25, b.x = 0.5 and t = −3 give −0.5 exactly. Steps
        // 0 and 1 land on a or b, so coinciding corners are covered too.
        c[moved] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        EXPECT_FALSE(computeHomography(std::span<const Point>(c)).has_value())
            << c[0].x << "," << c[0].y << " " << c[1].x << "," << c[1].y << " " << c[2].x << "," << c[2].y
            << " " << c[3].x << "," << c[3].y;
    }
}

} // namespace
} // namespace velmora
