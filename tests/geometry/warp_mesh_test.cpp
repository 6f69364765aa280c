/*
 * Checks that a warped picture is mapped forwards, mapped back and turned into geometry
 * consistently. Source coordinates uv in 0..1 go through evaluateWarp into the bent picture, then
 * through a homography to the output; WarpInverse has to undo both steps. The meshes are either
 * even, where the warp must be the identity, or bent by sines in a shared helper, so expected
 * offsets can be worked out by hand. Resampling, tessellation, the outline and the hit test are
 * held against those same meshes. Random samples use fixed seeds, so a rerun draws the same
 * points.
 */
#include "geometry/warp_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace velmora {
namespace {

// A 5 × 5 mesh with its centre pushed right and down and its top edge
// bowed upwards: curved edges and a bent inside.
WarpMesh bentMesh(bool smooth, int columns = 5, int rows = 5, double amount = 1.0) {
    // Starts from the identity grid and adds offsets that scale with amount, so 0 would leave the
    // mesh even. Other tests rely on which sides move: the sines vanish at u = 0 and 1, which
    // keeps the left and right sides in place up to rounding, and at v = 1 both terms vanish,
    // which keeps the bottom side.
    WarpMesh m = evenWarpMesh(columns, rows, smooth);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const double u = double(i) / (columns - 1), v = double(j) / (rows - 1);
            // Points are stored row by row, so column i of row j sits at j * columns + i.
            Point& p = m.points[static_cast<std::size_t>(j * columns + i)];
            p.x += amount * 0.08 * std::sin(M_PI * u) * std::sin(M_PI * v);
            // Negative y is up. At the middle of the top edge (u 0.5, v 0) only the second term
            // counts and gives -0.05; at the centre the two give 0.06 - 0.05 * 0.25 = 0.0475,
            // downwards.
            p.y += amount * (0.06 * std::sin(M_PI * u) * std::sin(M_PI * v) - 0.05 * std::sin(M_PI * u) * (1 - v) * (1 - v));
        }
    }
    return m;
}

// The corners must stay equal to those in the outline test, which passes the corners to the hit
// test and this homography to the outline and the inverse.
Homography perspective() {
    return *computeHomography(SurfacePoints{{0.1, 0.15}, {0.85, 0.05}, {0.95, 0.9}, {0.05, 0.8}});
}

TEST(WarpMesh, AnEvenGridIsTheIdentity) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // 3 and 17 are the smallest and largest counts a valid mesh may have; unequal pairs would show
    // rows and columns being swapped.
    for (const auto& [columns, rows] : {std::pair{3, 3}, std::pair{5, 4}, std::pair{17, 17}, std::pair{3, 17}}) {
        for (const bool smooth : {true, false}) {
            const WarpMesh m = evenWarpMesh(columns, rows, smooth);
            EXPECT_TRUE(isEvenWarpMesh(m));
            for (int k = 0; k < 200; ++k) {
                const Point uv{unit(random), unit(random)};
                const Point s = evaluateWarp(m, uv);
                EXPECT_NEAR(s.x, uv.x, 1e-12) << columns << "x" << rows << " smooth " << smooth;
                EXPECT_NEAR(s.y, uv.y, 1e-12) << columns << "x" << rows << " smooth " << smooth;
            }
        }
    }
}

// A mesh point belongs to the source position i / (columns - 1), j / (rows - 1), so evaluating
// there must give the point back in both modes. What happens between the points is where smooth
// and straight cells differ.
TEST(WarpMesh, PassesThroughItsPointsAndBendsItsEdgesOnlyWhenSmooth) {
    for (const bool smooth : {true, false}) {
        const WarpMesh m = bentMesh(smooth);
        EXPECT_FALSE(isEvenWarpMesh(m));
        for (int j = 0; j < m.rows; ++j) {
            for (int i = 0; i < m.columns; ++i) {
                const Point s = evaluateWarp(m, {double(i) / (m.columns - 1), double(j) / (m.rows - 1)});
                EXPECT_NEAR(s.x, m.at(i, j).x, 1e-12);
                EXPECT_NEAR(s.y, m.at(i, j).y, 1e-12);
            }
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Bad input has to stay visible as a non-finite result instead of being clamped into the
        // picture. The inverse, by contrast, answers an absurdly distant point with no value.
        EXPECT_FALSE(std::isfinite(evaluateWarp(m, {nan, 0.5}).x));
        EXPECT_FALSE(std::isfinite(evaluateWarp(m, {0.5, std::numeric_limits<double>::infinity()}).y));
        EXPECT_FALSE(WarpInverse(m, *computeHomography(SurfacePoints{})).sourceAt({1e300, -1e300}));
        // Halfway between the top edge's second and third points.
        const Point a = m.at(1, 0), b = m.at(2, 0);
        // With five columns the points lie at u = 0.25 and 0.5, so 0.375 is midway. Their y values
        // are about -0.0354 and -0.05, which puts the chord at about -0.0427; the sine they were
        // taken from reaches about -0.0462 there. Bulging therefore means a smaller y.
        const Point mid = evaluateWarp(m, {0.375, 0.0});
        const double chordY = 0.5 * (a.y + b.y);
        if (smooth) {
            EXPECT_LT(mid.y, chordY - 1e-4) << "a smooth edge bulges past its chord";
        } else {
            EXPECT_NEAR(mid.y, chordY, 1e-12) << "a straight cell's edge is its chord";
        }
    }
}

// Validity covers the counts, the number of points and their finiteness, not the shape: the
// accepted cases have all their points on one spot.
TEST(WarpMesh, ValidityOfCountsAndPoints) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int columns, rows;
        int dropPoints;
        Point bad;
        bool valid;
    };
    const Case cases[] = {
        {"smallest", 3, 3, 0, {0.5, 0.5}, true},
        {"largest", 17, 17, 0, {0.5, 0.5}, true},
        {"two columns", 2, 3, 0, {0.5, 0.5}, false},
        {"eighteen rows", 3, 18, 0, {0.5, 0.5}, false},
        {"one point short", 4, 4, 1, {0.5, 0.5}, false},
        {"NaN", 4, 4, 0, {nan, 0.5}, false},
        {"infinity", 4, 4, 0, {0.5, inf}, false},
    };
    for (const Case& c : cases) {
        WarpMesh m;
        m.columns = c.columns;
        m.rows = c.rows;
        // Taking dropPoints off breaks the match between counts and points, e.g. 4 * 4 - 1 = 15
        // points for a 4 × 4 mesh.
        m.points.assign(static_cast<std::size_t>(std::max(0, c.columns * c.rows - c.dropPoints)), Point{0.5, 0.5});
        // The bad point goes into the middle of the list, so checking just the first or last point
        // would miss it. In the cases without a bad value it equals its neighbours and changes
        // nothing.
        if (!m.points.empty()) m.points[m.points.size() / 2] = c.bad;
        EXPECT_EQ(isValidWarpMesh(m), c.valid) << c.name;
    }
}

// Returns the largest distance between two meshes' results over 101 × 101 source positions, in
// pixels of a 1920 × 1080 picture. Each axis is scaled before the distance is taken, because one
// unit is a different number of pixels across than down.
double worstPixelDrift(const WarpMesh& a, const WarpMesh& b) {
    double worst = 0;
    for (int y = 0; y <= 100; ++y) {
        for (int x = 0; x <= 100; ++x) {
            const Point uv{x / 100.0, y / 100.0};
            const Point p = evaluateWarp(a, uv), q = evaluateWarp(b, uv);
            worst = std::max(worst, std::hypot((p.x - q.x) * 1920.0, (p.y - q.y) * 1080.0));
        }
    }
    return worst;
}

// Straight cells are tried only with counts whose nodes include the old ones. Five columns have
// nodes at quarters; nine have them at eighths and seventeen at sixteenths, which contain the
// quarters. Seven would have them at sixths, miss 0.25 and cut off the bend there.
TEST(WarpMesh, ResamplingToMoreColumnsKeepsTheShapeWithinAPixel) {
    struct Case {
        bool smooth;
        double amount; // 1: the centre pushed 150 px across a 1920-pixel width
        int columns, rows;
    };
    const Case cases[] = {
        // One more column or row of a moderately bent mesh.
        {true, 0.3, 6, 5}, {true, 0.3, 5, 6}, {true, 0.3, 6, 6}, {true, 0.3, 7, 5},
        // Larger steps of a strongly bent one.
        {true, 1.0, 7, 5}, {true, 1.0, 9, 9}, {true, 1.0, 12, 9}, {true, 1.0, 17, 17},
        // Straight cells keep their shape where the new nodes take in the old.
        {false, 1.0, 9, 5}, {false, 1.0, 17, 17},
    };
    for (const Case& c : cases) {
        const WarpMesh m = bentMesh(c.smooth, 5, 5, c.amount);
        const WarpMesh r = resampleWarpMesh(m, c.columns, c.rows);
        ASSERT_TRUE(isValidWarpMesh(r));
        EXPECT_EQ(r.smooth, c.smooth);
        EXPECT_LT(worstPixelDrift(m, r), 1.0) << c.columns << "x" << c.rows << " smooth " << c.smooth;
        // Compared exactly, not within a tolerance: the corners must come through resampling
        // without even a rounding error.
        EXPECT_EQ(r.points.front(), m.points.front()) << "the corners stay";
        EXPECT_EQ(r.points.back(), m.points.back()) << "the corners stay";
    }
    // An even mesh stays exactly even; out-of-range counts are brought into 3..17.
    EXPECT_TRUE(isEvenWarpMesh(resampleWarpMesh(evenWarpMesh(5, 5), 11, 4)));
    const WarpMesh r = resampleWarpMesh(bentMesh(true), 40, 1);
    EXPECT_EQ(r.columns, 17);
    EXPECT_EQ(r.rows, 3);
}

// Five points make four cells per direction; at 8 steps each that is 32 steps and 33 vertices.
// Every one of the 32 × 32 quads takes two triangles, hence six indices.
TEST(WarpMesh, TessellationSharesTheGridPointsAndIsCapped) {
    const WarpMesh m = bentMesh(true);
    const WarpTessellation t = tessellateWarp(m, 8);
    ASSERT_EQ(t.across, 33);
    ASSERT_EQ(t.down, 33);
    EXPECT_EQ(t.indices.size(), 32u * 32u * 6u);
    // Vertices are also stored row by row, 33 to a row. Step 16 of 32 is u = 0.5, which is mesh
    // point 2 of 0..4.
    const Point centre = t.position[16 * 33 + 16];
    EXPECT_NEAR(centre.x, m.at(2, 2).x, 1e-12);
    EXPECT_NEAR(centre.y, m.at(2, 2).y, 1e-12);
    // 16 cells of 16 steps ask for 256 steps; the limit counts steps, so the vertices number one
    // more.
    const WarpTessellation big = tessellateWarp(evenWarpMesh(17, 17), 16);
    EXPECT_EQ(big.across, kWarpMaxTessellation + 1);
    EXPECT_TRUE(tessellateWarp(WarpMesh{}, 8).indices.empty()) << "no points, nothing drawn";
}

TEST(WarpInverse, RoundTripsThroughTheBentPicture) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const Homography h = perspective();
    for (const bool smooth : {true, false}) {
        const WarpMesh m = bentMesh(smooth, 6, 4);
        const WarpInverse inverse(m, h);
        for (int k = 0; k < 300; ++k) {
            const Point uv{unit(random), unit(random)};
            // Forward order is mesh first, homography second; the inverse is given the same mesh
            // and homography and must take them off in reverse.
            const Point out = *applyHomography(h, evaluateWarp(m, uv));
            const auto back = inverse.sourceAt(out);
            ASSERT_TRUE(back.has_value()) << uv.x << ", " << uv.y << " smooth " << smooth;
            EXPECT_NEAR(back->x, uv.x, 1e-7);
            EXPECT_NEAR(back->y, uv.y, 1e-7);
        }
        // The corners themselves, and points outside the bent picture.
        EXPECT_TRUE(inverse.sourceAt(*applyHomography(h, m.at(0, 0))).has_value());
        // The top edge's height is taken from the mesh itself, since it depends on the cells being
        // smooth or straight; 0.01 above it is outside in both modes.
        const Point aboveTop = *applyHomography(h, {0.5, evaluateWarp(m, {0.5, 0.0}).y - 0.01});
        EXPECT_FALSE(inverse.sourceAt(aboveTop).has_value());
        EXPECT_FALSE(inverse.sourceAt({-3.0, 2.0}).has_value());
    }
    // The first two triples are equal, so the determinant is 0 and no inverse exists. Building the
    // WarpInverse must still work, and each query then finds nothing.
    const Homography singular{1, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(WarpInverse(evenWarpMesh(3, 3), singular).sourceAt({0.5, 0.5}).has_value());
}

// The outline runs along the bent picture's border; an even mesh's lies on
// the frame's sides, so that a hit test of it is the four corners' own.
TEST(WarpOutline, FollowsTheBentBorderAndTheHitTestFollowsIt) {
    const SurfacePoints corners{{0.1, 0.15}, {0.85, 0.05}, {0.95, 0.9}, {0.05, 0.8}};
    const Homography h = perspective();
    const auto onBorder = [](Point uv) {
        return std::abs(uv.x) < 1e-9 || std::abs(uv.x - 1) < 1e-9 || std::abs(uv.y) < 1e-9 || std::abs(uv.y - 1) < 1e-9;
    };
    for (const bool even : {true, false}) {
        const WarpMesh mesh = even ? evenWarpMesh(4, 3) : bentMesh(true);
        const std::vector<Point> outline = warpOutline(mesh, h, 8);
        // Each border cell side gives 8 points and the start is not repeated at the end: the 4 × 3
        // mesh has 2 * (3 + 2) = 10 sides and 80 points, the 5 × 5 mesh 128.
        EXPECT_EQ(outline.size(), static_cast<std::size_t>(2 * 8 * (mesh.columns - 1 + mesh.rows - 1)));
        const WarpInverse inverse(mesh, h);
        for (const Point& p : outline) {
            const auto uv = inverse.sourceNear(p); // on the border itself, either side may answer
            ASSERT_TRUE(uv.has_value());
            EXPECT_TRUE(onBorder(*uv)) << uv->x << "," << uv->y;
        }
    }
    // The bent mesh bows its top edge up: just above the frame's top side
    // lies inside the picture; the far side of the bend does not.
    const WarpMesh bent = bentMesh(true);
    struct Case {
        Point uv; // where the frame alone would put the point
        bool inside;
    } cases[] = {{{0.5, -0.02}, true}, {{0.5, 0.5}, true}, {{0.02, 0.5}, true}, {{0.5, -0.08}, false}, {{1.02, 0.5}, false}};
    // The bent top edge reaches y = -0.05 at u = 0.5, so -0.02 is inside and -0.08 outside. The
    // left and right sides do not move, which leaves 0.02 inside and 1.02 outside.
    for (const Case& c : cases) {
        const Point p = *applyHomography(h, c.uv);
        EXPECT_EQ(pointInWarpedQuad(p, corners, bent), c.inside) << c.uv.x << "," << c.uv.y;
        EXPECT_EQ(pointInWarpedQuad(p, corners, evenWarpMesh(5, 5)), pointInQuad(p, corners)) << c.uv.x << "," << c.uv.y;
    }
}

} // namespace
} // namespace velmora
