/*
 * Checks the optional warp mesh of a surface along three paths: through the scene file and back,
 * through structural comparison, and through the store's undo history. The helpers build a scene
 * in which surface "a" carries a bent mesh and "b" none, or a file text with an arbitrary warp
 * member, valid or not. Scenes hold shared, immutable surface records, so a change is made by
 * copying a record, editing the copy and putting it in the old one's place.
 */
#include "scene/scene_equality.hpp"
#include "scene/scene_file.hpp"
#include "scene/scene_store.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace velmora;
using namespace velmora::testing;
namespace act = velmora::action;
using nlohmann::json;

namespace {

// Points are stored row by row, so the index is row * columns + column: 1 * 4 + 1 = 5. The first
// corner goes slightly outside the unit square, so negative coordinates are covered too.
WarpMesh bent() {
    WarpMesh m = evenWarpMesh(4, 3, false);
    m.points[5] = {0.4, 0.62}; // column 1, row 1
    m.points[0] = {0.02, -0.01};
    return m;
}

Scene meshedScene() {
    Scene scene = lettersScene(2);
    // The loop variable is a reference to the pointer in the list, so assigning to it swaps in the
    // edited copy.
    for (auto& record : scene.surfaces) {
        Surface s = *record;
        if (s.id == "a") s.warp = std::make_shared<const WarpMesh>(bent());
        s.pristine = false; // as read back from a file
        record = std::make_shared<const Surface>(s);
    }
    return scene;
}

// A stored surface with the given `warp` member text.
std::string fileWithWarp(const std::string& warp) {
    // The warp text is spliced in as it is, so a case can pass any JSON value, not just an object.
    return R"({"version": 4, "surfaces": [{"id": "s", "name": "Colonne", "opacity": 0.5,
        "points": {"p0": {"x": 0, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}},
        "warp": )" + warp + "}]}";
}

// Repeats one point `count` times, since the cases that use it depend on the number of points, not
// on their positions.
std::string evenPoints(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += std::string(i ? "," : "") + R"({"x": 0.5, "y": 0.25})";
    return text + "]";
}

} // namespace

TEST(WarpRecord, RoundTripsAndIsWrittenOnlyWhenPresent) {
    const Scene scene = meshedScene();
    // Both layouts must survive reading and writing again without a changed character, which also
    // shows that the coordinates lose no digits.
    for (const bool indented : {true, false}) {
        const std::string text = sceneToText(scene, indented);
        const auto back = readSceneText(text);
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameScene(*back, scene));
        ASSERT_TRUE(back->surfaces[0]->warp);
        EXPECT_EQ(*back->surfaces[0]->warp, bent());
        EXPECT_EQ(back->surfaces[1]->warp, nullptr);
        EXPECT_EQ(sceneToText(*back, indented), text);
    }
    const json file = json::parse(sceneToText(scene, false));
    const json& warp = file["surfaces"][0]["warp"];
    EXPECT_EQ(warp["columns"], 4);
    EXPECT_EQ(warp["rows"], 3);
    EXPECT_EQ(warp["smooth"], false);
    ASSERT_EQ(warp["points"].size(), 12u);
    EXPECT_EQ(warp["points"][5], json::parse(R"({"x": 0.4, "y": 0.62})"));
    // Column 2 of 4 lies at 2/3 of the width, written with enough digits to read back as the same
    // double; a whole zero is written without a fraction.
    EXPECT_EQ(warp["points"][2], json::parse(R"({"x": 0.6666666666666666, "y": 0})"));
    EXPECT_FALSE(file["surfaces"][1].contains("warp"));
    // The member comes last, after the effects.
    const std::string compact = sceneToText(scene, false);
    EXPECT_LT(compact.find("\"effects\""), compact.find("\"warp\""));
}

TEST(WarpRecord, AnInvalidWarpIsDroppedAndTheSurfaceKept) {
    struct Case {
        const char* name;
        std::string warp;
    };
    // Each case breaks one thing and keeps the rest consistent. Two columns by three rows come
    // with 6 points and 3 by 18 with 54, so the size limit alone is at fault. `substr(1)` cuts the
    // opening bracket, so the bad first point plus 8 good ones make the 9 that 3 by 3 needs.
    const Case cases[] = {
        {"not an object", "[1, 2]"},
        {"two columns", R"({"columns": 2, "rows": 3, "points": )" + evenPoints(6) + "}"},
        {"eighteen rows", R"({"columns": 3, "rows": 18, "points": )" + evenPoints(54) + "}"},
        {"a fractional count", R"({"columns": 3.5, "rows": 3, "points": )" + evenPoints(9) + "}"},
        {"a count in text", R"({"columns": "3", "rows": 3, "points": )" + evenPoints(9) + "}"},
        {"no rows", R"({"columns": 3, "points": )" + evenPoints(9) + "}"},
        {"one point short", R"({"columns": 3, "rows": 3, "points": )" + evenPoints(8) + "}"},
        {"one point too many", R"({"columns": 3, "rows": 3, "points": )" + evenPoints(10) + "}"},
        {"points not a list", R"({"columns": 3, "rows": 3, "points": {"x": 0, "y": 0}})"},
        {"a null coordinate (a non-finite number written)",
         R"({"columns": 3, "rows": 3, "points": [{"x": null, "y": 0},)" + evenPoints(8).substr(1) + "}"},
        {"a missing coordinate", R"({"columns": 3, "rows": 3, "points": [{"x": 0},)" + evenPoints(8).substr(1) + "}"},
        {"a coordinate in text", R"({"columns": 3, "rows": 3, "points": [{"x": "0", "y": 0},)" + evenPoints(8).substr(1) + "}"},
        {"a point that is no object", R"({"columns": 3, "rows": 3, "points": [7,)" + evenPoints(8).substr(1) + "}"},
    };
    for (const Case& c : cases) {
        // A bad warp must not fail the whole file: the scene still loads and the surface keeps its
        // other members.
        const auto scene = readSceneText(fileWithWarp(c.warp));
        ASSERT_TRUE(scene) << c.name;
        ASSERT_EQ(scene->surfaces.size(), 1u) << c.name;
        const Surface& s = *scene->surfaces[0];
        EXPECT_EQ(s.warp, nullptr) << c.name;
        EXPECT_EQ(s.name, "Colonne") << c.name;
        EXPECT_EQ(s.opacity, 0.5) << c.name;
    }
}

TEST(WarpRecord, SmoothDefaultsToTrueAndLimitsAreAccepted) {
    struct Case {
        std::string warp;
        int columns, rows;
        bool smooth;
    };
    // A missing or non-boolean `smooth` falls back to true instead of dropping the mesh. 3.0
    // passes as a whole number where 3.5 does not, and 17 by 3 takes 51 points.
    const Case cases[] = {
        {R"({"columns": 3, "rows": 3, "points": )" + evenPoints(9) + "}", 3, 3, true},
        {R"({"columns": 3, "rows": 3, "smooth": "non", "points": )" + evenPoints(9) + "}", 3, 3, true},
        {R"({"columns": 17, "rows": 3.0, "smooth": false, "points": )" + evenPoints(51) + "}", 17, 3, false},
    };
    for (const Case& c : cases) {
        const auto scene = readSceneText(fileWithWarp(c.warp));
        ASSERT_TRUE(scene && scene->surfaces[0]->warp) << c.warp;
        const WarpMesh& m = *scene->surfaces[0]->warp;
        EXPECT_EQ(m.columns, c.columns);
        EXPECT_EQ(m.rows, c.rows);
        EXPECT_EQ(m.smooth, c.smooth);
        EXPECT_EQ(m.points.back(), (Point{0.5, 0.25}));
    }
}

TEST(WarpRecord, StructuralComparisonSeesTheMesh) {
    const Scene base = meshedScene();
    // Copies the base scene and replaces only the first record; the second stays shared with the
    // base.
    const auto withWarp = [&](std::shared_ptr<const WarpMesh> warp) {
        Scene changed = base;
        Surface s = *changed.surfaces[0];
        s.warp = std::move(warp);
        changed.surfaces[0] = std::make_shared<const Surface>(s);
        return changed;
    };
    WarpMesh moved = bent();
    moved.points[7].y += 1e-9;
    WarpMesh smooth = bent();
    smooth.smooth = true;
    WarpMesh negativeZero = bent();
    negativeZero.points[0].x = 0.0;
    negativeZero.points[1] = {-0.0, 0.0}; // written as 0, the same text
    WarpMesh positiveZero = negativeZero;
    positiveZero.points[1] = {0.0, 0.0};
    // One case per way to differ: no mesh, one coordinate, the flag, and the grid size. The equal
    // mesh in a new record shows that contents count, not pointers.
    const Scene cases[] = {
        withWarp(nullptr),
        withWarp(std::make_shared<const WarpMesh>(moved)),
        withWarp(std::make_shared<const WarpMesh>(smooth)),
        withWarp(std::make_shared<const WarpMesh>(bent())), // equal, another record
        withWarp(std::make_shared<const WarpMesh>(resampleWarpMesh(bent(), 5, 3))),
    };
    for (const Scene& changed : cases) {
        // Compares two verdicts instead of naming one: scenes must count as the same exactly when
        // their written texts match.
        EXPECT_EQ(sameScene(base, changed), sceneToText(base, false) == sceneToText(changed, false));
    }
    // The two meshes differ only in the sign of one zero, which == on doubles ignores, so the text
    // must not show it either.
    EXPECT_EQ(sameScene(withWarp(std::make_shared<const WarpMesh>(negativeZero)),
                        withWarp(std::make_shared<const WarpMesh>(positiveZero))),
              sceneToText(withWarp(std::make_shared<const WarpMesh>(negativeZero)), false) ==
                  sceneToText(withWarp(std::make_shared<const WarpMesh>(positiveZero)), false));
}

TEST(WarpRecord, SettingAndClearingAreOneUndoStepEach) {
    SceneStore store(lettersScene(2));
    store.dispatch(act::SetSurfaceWarp{"a", bent(), false});
    ASSERT_TRUE(surfaceById(*store.scene(), "a").warp);
    EXPECT_EQ(surfaceById(*store.scene(), "b").warp, nullptr);
    EXPECT_EQ(store.state().history.past.size(), 1u);

    // A drag is a series: one entry however many steps.
    for (int i = 1; i <= 20; ++i) {
        // Each step starts from bent() again, so the offsets don't add up: the last one gives 0.4
        // + 0.001 * 20 = 0.42.
        WarpMesh m = bent();
        m.points[5].x += 0.001 * i;
        store.dispatch(act::SetSurfaceWarp{"a", m, true});
    }
    // The series also joins the entry of the single set before it, so the count stays at 1.
    EXPECT_EQ(store.state().history.past.size(), 1u);
    EXPECT_NEAR(surfaceById(*store.scene(), "a").warp->points[5].x, 0.42, 1e-12);

    // The same mesh again changes nothing: no entry.
    const ScenePtr before = store.scene();
    store.dispatch(act::SetSurfaceWarp{"a", *surfaceById(*before, "a").warp, false});
    // Compares the scene pointers: a change without effect must leave the very same scene in
    // place.
    EXPECT_EQ(store.scene(), before);
    EXPECT_EQ(store.state().history.past.size(), 1u);

    store.dispatch(act::SetSurfaceWarp{"a", std::nullopt, false});
    EXPECT_EQ(surfaceById(*store.scene(), "a").warp, nullptr);
    EXPECT_EQ(store.state().history.past.size(), 2u);
    store.dispatch(act::Undo{});
    EXPECT_NEAR(surfaceById(*store.scene(), "a").warp->points[5].x, 0.42, 1e-12);
    // The second undo passes over the whole drag and the first set at once, back to no mesh.
    store.dispatch(act::Undo{});
    EXPECT_EQ(surfaceById(*store.scene(), "a").warp, nullptr);
}
