// Obstacle outlines: zones brought into the surface's square, oriented with
// their normals pointing into free space, linked in rings, bounded, cached.

#include "fractal/local/obstacle_outlines.hpp"

#include "geometry/homography.hpp"
#include "geometry/warp_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

ZonePtr zone(MaskShape shape, bool enabled = true) {
    return std::make_shared<const ExclusionZone>(ExclusionZone{"z", "Zone", std::move(shape), enabled, false});
}

// Midpoint of a segment moved a little along its normal.
Point besideSegment(const ObstacleSegment& s, double distance) {
    return {s.ax + s.tx * s.len * 0.5 + s.nx * distance, s.ay + s.ty * s.len * 0.5 + s.ny * distance};
}

bool insideRect(Point p, double x0, double y0, double x1, double y1) {
    return p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1;
}

TEST(ObstacleOutlines, WithoutZonesOnlyTheTwoEdgesFacingOutwards) {
    const ObstacleList list = buildObstacleList({}, SurfacePoints{});
    ASSERT_EQ(list.segments.size(), 2u);
    EXPECT_FALSE(list.hasZoneSegments());
    const auto& left = list.segments[0];
    const auto& right = list.segments[1];
    EXPECT_EQ(left.ax, 0.0);
    EXPECT_EQ(left.ay, 0.0);
    EXPECT_EQ(left.ty, 1.0);
    EXPECT_EQ(left.nx, -1.0);
    EXPECT_EQ(right.ax, 1.0);
    EXPECT_EQ(right.nx, 1.0);
    EXPECT_EQ(right.len, 1.0);
    for (const auto& s : list.segments) {
        EXPECT_EQ(s.prev, -1);
        EXPECT_EQ(s.next, -1);
    }
}

// Whichever way the outline turns, normals point out of the zone.
TEST(ObstacleOutlines, ZoneNormalsPointOutOfTheZoneWhateverTheWinding) {
    const std::vector<Point> clockwise = {{0.3, 0.4}, {0.7, 0.4}, {0.7, 0.6}, {0.3, 0.6}};
    const std::vector<Point> counter = {{0.3, 0.4}, {0.3, 0.6}, {0.7, 0.6}, {0.7, 0.4}};
    for (const auto& points : {clockwise, counter}) {
        const ObstacleList list = buildObstacleList({zone(PolygonShape{points})}, SurfacePoints{});
        ASSERT_EQ(list.segments.size(), 6u);
        for (int i = 0; i < 4; ++i) {
            const auto& s = list.segments[i];
            EXPECT_TRUE(s.isZone());
            EXPECT_NEAR(std::hypot(s.tx, s.ty), 1.0, 1e-12);
            EXPECT_NEAR(s.tx * s.nx + s.ty * s.ny, 0.0, 1e-12);
            EXPECT_FALSE(insideRect(besideSegment(s, 0.01), 0.3, 0.4, 0.7, 0.6)) << i;
            EXPECT_TRUE(insideRect(besideSegment(s, -0.01), 0.3, 0.4, 0.7, 0.6)) << i;
            EXPECT_EQ(s.next, (i + 1) % 4);
            EXPECT_EQ(s.prev, (i + 3) % 4);
        }
        EXPECT_FALSE(list.segments[4].isZone());
        EXPECT_FALSE(list.segments[5].isZone());
    }
}

// A surface taking the right half of the output sees a zone there across
// its whole width.
TEST(ObstacleOutlines, ZonesAreSeenThroughTheSurfacesCorners) {
    const SurfacePoints rightHalf{{0.5, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.5, 1.0}};
    const ObstacleList list = buildObstacleList({zone(RectShape{0.75, 0.5, 0.2, 0.2, 0.0})}, rightHalf);
    ASSERT_EQ(list.segments.size(), 6u);
    double minX = 1.0, maxX = 0.0;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, list.segments[i].ax);
        maxX = std::max(maxX, list.segments[i].ax);
    }
    EXPECT_NEAR(minX, 0.3, 1e-9);
    EXPECT_NEAR(maxX, 0.7, 1e-9);
}

TEST(ObstacleOutlines, DisabledZonesAndDegenerateCornersGiveNoZoneSegments) {
    EXPECT_FALSE(buildObstacleList({zone(RectShape{}, false)}, SurfacePoints{}).hasZoneSegments());
    const SurfacePoints collapsed{{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}};
    const ObstacleList list = buildObstacleList({zone(RectShape{})}, collapsed);
    EXPECT_EQ(list.segments.size(), 2u);
}

TEST(ObstacleOutlines, LongOutlinesAreThinnedAndTheListStaysBounded) {
    // A circle flattens to 64 points (kept); a polygon of 200 points keeps every
    // third one: 67.
    std::vector<Point> many;
    for (int i = 0; i < 200; ++i) {
        const double a = i * 2.0 * M_PI / 200.0;
        many.push_back({0.5 + 0.2 * std::cos(a), 0.5 + 0.2 * std::sin(a)});
    }
    EXPECT_EQ(buildObstacleList({zone(PolygonShape{many})}, SurfacePoints{}).segments.size(), 67u + 2u);

    std::vector<ZonePtr> zones(20, zone(CircleShape{0.5, 0.5, 0.1}));
    const ObstacleList full = buildObstacleList(zones, SurfacePoints{});
    // Eleven circles of 64 segments fit under the bound of 718; the twelfth does not.
    EXPECT_EQ(full.segments.size(), 11u * 64u + 2u);
    EXPECT_LE(full.segments.size(), kMaxObstacleSegments);
}

TEST(ObstacleOutlines, MaskNormalsPointWhereFlamesMayBe) {
    const ObstacleList base = buildObstacleList({}, SurfacePoints{});
    for (const bool invert : {false, true}) {
        const SurfaceMask mask{MaskKind::Shape, "", "", RectShape{0.5, 0.5, 0.4, 0.4, 0.0}, 0.0, invert};
        const ObstacleList list = withMaskOutline(base, &mask);
        ASSERT_EQ(list.segments.size(), 6u);
        EXPECT_FALSE(list.segments[0].isZone()); // the edges stay first
        for (int i = 2; i < 6; ++i) {
            const auto& s = list.segments[i];
            EXPECT_TRUE(s.isZone());
            EXPECT_EQ(insideRect(besideSegment(s, 0.01), 0.3, 0.3, 0.7, 0.7), !invert) << i;
        }
    }
    const SurfaceMask file{MaskKind::File, "a.png", "a.png", CircleShape{}, 0.0, false};
    EXPECT_EQ(withMaskOutline(base, &file).segments.size(), 2u);
    EXPECT_EQ(withMaskOutline(base, nullptr).segments.size(), 2u);
}

TEST(ObstacleOutlines, CacheRebuildsOnlyWhenZonesCornersOrMaskChange) {
    ObstacleCache cache;
    std::vector<ZonePtr> zones{zone(RectShape{})};
    SurfacePoints corners;
    const auto first = cache.obstacles(zones, corners).generation;
    EXPECT_EQ(cache.obstacles(zones, corners).generation, first);

    auto mask = std::make_shared<const SurfaceMask>();
    const auto fire = cache.fireObstacles(zones, corners, mask).generation;
    EXPECT_EQ(cache.fireObstacles(zones, corners, mask).generation, fire);
    EXPECT_EQ(cache.obstacles(zones, corners).generation, first);

    corners.p2 = {0.9, 0.95};
    const auto moved = cache.obstacles(zones, corners).generation;
    EXPECT_NE(moved, first);
    EXPECT_NE(cache.fireObstacles(zones, corners, mask).generation, fire); // follows its base

    zones.push_back(zone(CircleShape{}));
    EXPECT_NE(cache.obstacles(zones, corners).generation, moved);

    const auto beforeMask = cache.fireObstacles(zones, corners, mask).generation;
    EXPECT_NE(cache.fireObstacles(zones, corners, nullptr).generation, beforeMask);

    const auto flat = cache.obstacles(zones, corners).generation;
    auto warp = std::make_shared<const WarpMesh>(evenWarpMesh(3, 3));
    const auto meshed = cache.obstacles(zones, corners, warp).generation;
    EXPECT_NE(meshed, flat);
    EXPECT_EQ(cache.obstacles(zones, corners, warp).generation, meshed);
}

// A 3 × 3 mesh over the whole output whose centre point is pushed right and
// down: what the output shows around (0.65, 0.6) is the middle of the picture.
WarpMesh pushedCentre() {
    WarpMesh m = evenWarpMesh(3, 3);
    m.points[4] = {0.65, 0.6};
    return m;
}

TEST(ObstacleOutlines, ZonesAreSeenWhereTheMeshPutsThem) {
    const SurfacePoints corners{{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    const WarpMesh mesh = pushedCentre();
    const std::vector<ZonePtr> zones{zone(RectShape{0.65, 0.6, 0.1, 0.1, 0.0})};
    const ObstacleList flat = buildObstacleList(zones, corners);
    const ObstacleList bent = buildObstacleList(zones, corners, &mesh);
    ASSERT_EQ(bent.segments.size(), flat.segments.size());
    const Homography h = *computeHomography(corners);
    Point centre;
    for (int i = 0; i < 4; ++i) {
        const ObstacleSegment& s = bent.segments[static_cast<std::size_t>(i)];
        ASSERT_TRUE(s.isZone());
        centre.x += s.ax / 4;
        centre.y += s.ay / 4;
        // Each ring point, drawn through the mesh, lands on the zone's corner it came from.
        const Point out = *applyHomography(h, evaluateWarp(mesh, {s.ax, s.ay}));
        EXPECT_NEAR(std::abs(out.x - 0.65), 0.05, 1e-6) << i;
        EXPECT_NEAR(std::abs(out.y - 0.6), 0.05, 1e-6) << i;
    }
    EXPECT_NEAR(centre.x, 0.5, 0.02);
    EXPECT_NEAR(centre.y, 0.5, 0.02);
    // Without the mesh the zone would sit where it is on the output.
    EXPECT_NEAR(flat.segments[0].ax, 0.6, 1e-9);

    // An even mesh sees exactly what the corners see.
    const WarpMesh even = evenWarpMesh(5, 5);
    const ObstacleList same = buildObstacleList(zones, corners, &even);
    for (std::size_t i = 0; i < flat.segments.size(); ++i) EXPECT_EQ(same.segments[i].ax, flat.segments[i].ax);
}

// A zone reaching past the bent picture's border stays one closed ring, its
// outer points followed onto the border cells' extension.
TEST(ObstacleOutlines, AZoneAcrossTheBentBorderStaysOneRing) {
    const SurfacePoints corners{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
    WarpMesh mesh = evenWarpMesh(3, 3);
    mesh.points[1] = {0.5, 0.15}; // the top edge bowed down
    const std::vector<ZonePtr> zones{zone(RectShape{0.5, 0.2, 0.2, 0.1, 0.0})};
    const ObstacleList list = buildObstacleList(zones, corners, &mesh);
    ASSERT_EQ(list.segments.size(), 6u);
    const Homography h = *computeHomography(corners);
    for (int i = 0; i < 4; ++i) {
        const ObstacleSegment& s = list.segments[static_cast<std::size_t>(i)];
        const Point out = *applyHomography(h, evaluateWarp(mesh, {s.ax, s.ay}));
        EXPECT_NEAR(std::abs(out.x - 0.5), 0.1, 1e-6) << i;
        EXPECT_NEAR(std::abs(out.y - 0.2), 0.05, 1e-6) << i;
    }
}

} // namespace
} // namespace velmora
