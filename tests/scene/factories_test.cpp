/*
 * Checks the helpers that make ids, file names, surfaces, corner points, copies and the demo
 * scene. Each test calls them directly and inspects the returned value, without a store, so the
 * tests share no state and can run in any order. Corner points are fractions of the output, listed
 * round the quad from p0 (low x, low y) through p1 (high x, low y) to p3. Values derived by
 * arithmetic are mostly compared with a tolerance, stored literals exactly.
 */
#include "scene/scene_factories.hpp"
#include "scene/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace velmora;

TEST(Uuid, IsCanonicalVersion4AndUnique) {
    // The third group must start with 4 (the version) and the fourth with 8, 9, a or b (the
    // variant). Upper-case hex digits do not match.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const auto id = newUuid();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        // insert() reports false in `second` when the id was already in the set, so a repeat stops
        // the test at once.
        ASSERT_TRUE(seen.insert(id).second) << "duplicate " << id;
    }
}

TEST(Factories, FileNameTakesBothSeparators) {
    // The last separator of either kind ends the folder part, even when both are mixed in one
    // path. A path that ends in a separator has an empty file name, not the name of its last
    // folder.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/a/mur.mp4", "mur.mp4"},
        {"C:\\Vidéos\\mur.mp4", "mur.mp4"},
        {"C:\\a/b\\c.png", "c.png"},
        {"plain.gif", "plain.gif"},
        {"/trailing/", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(fileNameOf(path), name) << path;
}

TEST(Factories, NewSurfaceIsPristineWithDefaults) {
    // The third argument ends up in playback.muted: true here, and false in the duplication test
    // below.
    const Surface s = newSurface("id-1", "Surface 1", true, placementPoints(0));
    EXPECT_TRUE(s.pristine);
    EXPECT_EQ(s.source->kind, SourceKind::None);
    EXPECT_EQ(s.mask, nullptr);
    EXPECT_EQ(s.opacity, 1.0);
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.locked);
    EXPECT_TRUE(s.playback.muted);
    EXPECT_TRUE(s.playback.loop);
    EXPECT_EQ(s.playback.volume, 1.0);
    EXPECT_EQ(s.effects.outlineColor, "#3AA6B9");
    EXPECT_EQ(s.effects.glitchRate, 8.0);
}

TEST(Factories, PlacementStepsAndMayLeaveTheOutput) {
    EXPECT_EQ(placementPoints(0), (SurfacePoints{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}));
    // Each index moves the quad by 0.04 on both axes, so index 9 gives 0.2 + 0.36 = 0.56 and 0.8 +
    // 0.36 = 1.16. The result is not clamped to 1.
    const auto ninth = placementPoints(9);
    EXPECT_DOUBLE_EQ(ninth.p0.x, 0.56);
    EXPECT_DOUBLE_EQ(ninth.p2.y, 1.16);
}

TEST(Factories, AspectFittedPoints) {
    struct Case { double source, output; SurfacePoints expected; };
    // A 2.0 picture on a 1.0 output fills the width and takes 1.0 / 2.0 = 0.5 of the height, which
    // leaves 0.25 above and below.
    const Case cases[] = {
        // Wider picture than the output: full width, reduced height.
        {2.0, 1.0, {{0, 0.25}, {1, 0.25}, {1, 0.75}, {0, 0.75}}},
        // Narrower: full height, reduced width.
        {0.5, 1.0, {{0.25, 0}, {0.75, 0}, {0.75, 1}, {0.25, 1}}},
        // Same aspect: full frame.
        {16.0 / 9.0, 16.0 / 9.0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (const auto& c : cases) {
        const auto p = aspectFittedPoints(c.source, c.output);
        for (auto [got, want] : {std::pair{p.p0, c.expected.p0}, {p.p1, c.expected.p1}, {p.p2, c.expected.p2},
                                 {p.p3, c.expected.p3}}) {
            EXPECT_NEAR(got.x, want.x, 1e-12);
            EXPECT_NEAR(got.y, want.y, 1e-12);
        }
    }
}

TEST(Factories, DuplicatesShiftAndRename) {
    Surface s = newSurface("a", "Mur", false, fullFramePoints());
    s.mask = std::make_shared<const SurfaceMask>(newShapeMask());
    const Surface copy = duplicateSurface(s, "b");
    EXPECT_EQ(copy.id, "b");
    EXPECT_EQ(copy.name, "Mur copie");
    // The source surface is still pristine at this point, so the flag is cleared by the
    // duplication itself.
    EXPECT_FALSE(copy.pristine);
    EXPECT_DOUBLE_EQ(copy.points.p2.x, 1.04);
    EXPECT_DOUBLE_EQ(copy.points.p0.y, 0.04);
    // Compares pointers: the copy shares the immutable mask object instead of cloning it.
    EXPECT_EQ(copy.mask, s.mask);
    EXPECT_FALSE(copy.playback.muted);

    ExclusionZone z = newZone("z", defaultZoneName(0));
    EXPECT_EQ(z.name, "Zone 1");
    const auto dz = duplicateZone(z, "z2");
    EXPECT_EQ(dz.name, "Zone 1 copie");
    const auto& r = std::get<RectShape>(dz.shape);
    // The same 0.04 offset moves the centre of the zone, while its size stays as it was.
    EXPECT_DOUBLE_EQ(r.cx, 0.54);
    EXPECT_DOUBLE_EQ(r.cy, 0.54);
    EXPECT_DOUBLE_EQ(r.w, 0.3);
}

TEST(Factories, DemoSceneIsTheTriptych) {
    const Scene scene = demoScene();
    ASSERT_EQ(scene.surfaces.size(), 3u);
    EXPECT_EQ(scene.activeSurfaceId, "demo-gauche");
    EXPECT_FALSE(scene.activeMaskId);
    EXPECT_TRUE(scene.masks.empty());

    const auto& left = *scene.surfaces[0];
    EXPECT_EQ(left.name, "Aurore");
    EXPECT_FALSE(left.playback.muted);
    EXPECT_FALSE(left.pristine);
    EXPECT_EQ(left.source->fractalId, "aurora");
    EXPECT_EQ(left.source->params.values, (ParamValues{{"power", 8}, {"bailout", 22.5}}));
    EXPECT_EQ(left.source->params.paletteId, 2);
    EXPECT_EQ(left.source->params.speed, 2.4);
    // Exact comparison on purpose: p0.x and p3.x differ from the ninth decimal on, so rounding the
    // demo coordinates would fail here.
    EXPECT_EQ(left.points.p0.x, 0.04260416567325592);
    EXPECT_EQ(left.points.p3.x, 0.04260416865348816);

    const auto& centre = *scene.surfaces[1];
    EXPECT_EQ(centre.name, "Ciel étoilé");
    EXPECT_TRUE(centre.playback.muted);
    EXPECT_EQ(centre.source->fractalId, "stars");
    EXPECT_EQ(centre.source->params.zoom, 1.4454397707459274);
    EXPECT_EQ(centre.source->params.values.at("iterations"), 1640);

    const auto& right = *scene.surfaces[2];
    EXPECT_EQ(right.name, "Plongée Mandelbrot");
    EXPECT_EQ(right.source->fractalId, "mandel-dive");
    EXPECT_TRUE(right.source->params.values.empty());
    EXPECT_EQ(right.points.p1.x, 0.9610416984558106);
    EXPECT_EQ(right.points.p1.y, 0.2733333396911621);
    EXPECT_EQ(right.points.p2, (Point{0.96, 0.9}));
}
