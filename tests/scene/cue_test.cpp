/*
 * Checks cues, stored looks that are laid over a scene, at several levels: recalledScene gives the
 * end result in one go, CueFade computes the steps in between, CuePlayer drives a recall through a
 * SceneStore, and sceneToText and readSceneText save and load the cues. stage() is the starting
 * scene and secondLook() the same scene with other values, so many expected numbers lie between
 * these two. Time is passed in as a number, so a test can place a fade at any moment. Neither a
 * recall nor playback changes the zones.
 */
#include "scene/cue_fade.hpp"
#include "scene/cue_player.hpp"
#include "scene/scene_equality.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_file.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace velmora;
using nlohmann::json;

namespace {

SurfacePtr share(Surface s) { return std::make_shared<const Surface>(std::move(s)); }

// Throws for an unknown id, which fails the test and names that id. The reference points into a
// surface shared by the scene, so fetch it again after a step has replaced that surface.
const Surface& surfaceOf(const Scene& scene, const std::string& id) {
    for (const auto& s : scene.surfaces) {
        if (s->id == id) return *s;
    }
    throw std::runtime_error("no surface " + id);
}

// Two surfaces (a colour and a generator), an enabled zone and a soundtrack.
Scene stage() {
    Scene scene;
    Surface a = newSurface("a", "Mur", true, placementPoints(0));
    a.source = std::make_shared<const SurfaceSource>(colorSource("#FFB347"));
    a.opacity = 0.2;
    a.pristine = false;
    Surface g = newSurface("g", "Plafond", true, placementPoints(1));
    FractalParams params;
    params.zoom = 1.0;
    params.values["iterations"] = 100;
    g.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", params));
    g.pristine = false;
    scene.surfaces = {share(a), share(g)};
    ExclusionZone z = newZone("z", "Sortie");
    z.enabled = true;
    scene.masks = {std::make_shared<const ExclusionZone>(z)};
    scene.audio.path = "/sons/intro.flac";
    scene.audio.name = "intro.flac";
    scene.audio.volume = 0.5;
    return scene;
}

// The stage with the look of its second cue: everything moved.
Scene secondLook() {
    Scene scene = stage();
    // Surfaces are const behind their pointers: copy one, change the copy, share it anew. The ids
    // stay the same, which is how a cue finds its surfaces.
    Surface a = *scene.surfaces[0];
    a.opacity = 1.0;
    a.effects.brightness = 2.0;
    a.points = fullFramePoints();
    WarpMesh bent = evenWarpMesh(4, 3);
    bent.points[5] = {0.4, 0.6};
    a.warp = std::make_shared<const WarpMesh>(bent);
    Surface g = *scene.surfaces[1];
    FractalParams params = g.source->params;
    params.zoom = 100.0;
    params.values["iterations"] = 300;
    g.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", params));
    scene.surfaces = {share(a), share(g)};
    scene.audio.volume = 1.0;
    return scene;
}

// Id and name are fixed, so a scene with several cues has to set their ids afterwards. fade is in
// seconds, and 0 applies the look without a transition.
Cue cueOf(const Scene& look, double fade, bool geometry = false) {
    Cue cue = captureCue(look, "c1", "Chanson", geometry);
    cue.fade = fade;
    return cue;
}

// Lays a step over the scene, as the store does.
void lay(Scene& scene, const action::ApplyCueLook& step) {
    // Matched by id and not by position, because a step need not carry every surface. Ids the
    // scene does not have are skipped, and the scene's order stays.
    for (const auto& s : step.surfaces) {
        for (auto& p : scene.surfaces) {
            if (p->id == s->id) p = s;
        }
    }
    if (step.audio) scene.audio = *step.audio;
}

} // namespace

TEST(CueRecall, LookComesBackWithoutTheRoom) {
    const Scene now = stage();
    const Scene look = secondLook();
    for (bool geometry : {false, true}) {
        const Scene after = recalledScene(now, cueOf(look, 2, geometry));
        const Surface& a = surfaceOf(after, "a");
        EXPECT_EQ(a.opacity, 1.0);
        EXPECT_EQ(a.effects.brightness, 2.0);
        EXPECT_EQ(surfaceOf(after, "g").source->params.zoom, 100.0);
        EXPECT_EQ(after.audio.volume, 1.0);
        // Corners belong to the room unless the cue was stored with them.
        const SurfacePoints expected = geometry ? fullFramePoints() : placementPoints(0);
        EXPECT_EQ(a.points.p0.x, expected.p0.x) << geometry;
        EXPECT_EQ(a.points.p2.x, expected.p2.x) << geometry;
        // So does the mesh that bends the picture.
        ASSERT_EQ(static_cast<bool>(a.warp), geometry);
        if (geometry) EXPECT_EQ(a.warp->points[5].x, 0.4);
        EXPECT_EQ(after.masks, now.masks); // zones are never part of a cue
    }
}

// Tested both ways round: a surface missing from the cue stays as it is, and a cue entry whose
// surface is missing from the scene is passed over.
TEST(CueRecall, SurfacesTheCueDoesNotNameStayAsTheyAre) {
    Scene now = stage();
    Cue cue = cueOf(secondLook(), 0);
    cue.surfaces.erase(cue.surfaces.begin());          // names only "g"
    CueSurface gone;
    gone.id = "gone"; // a surface deleted since
    cue.surfaces.push_back(gone);
    const Scene after = recalledScene(now, cue);
    // This compares pointers: the very same surface object is handed on, not an equal copy.
    EXPECT_EQ(after.surfaces[0], now.surfaces[0]);
    EXPECT_EQ(surfaceOf(after, "g").source->params.zoom, 100.0);
}

TEST(CueFadeSteps, NumbersEaseFromTheSceneToTheCue) {
    const Scene now = stage();
    CueFade fade(now, cueOf(secondLook(), 2.0));
    struct Case {
        double seconds;
        double opacity, brightness, zoom, iterations, volume;
    };
    // Half time for a straight value is the middle: opacity 0.2 + 0.8 * 0.5 = 0.6. Zoom goes by
    // equal factors instead: between 1 and 100 the middle is the square root of 1 * 100, so 10 and
    // not 50.5.
    const Case cases[] = {
        {0.0, 0.2, 1.0, 1.0, 100, 0.5},
        {1.0, 0.6, 1.5, 10.0, 200, 0.75}, // half time: half way (zoom by ratios)
        {2.0, 1.0, 2.0, 100.0, 300, 1.0},
        {5.0, 1.0, 2.0, 100.0, 300, 1.0}, // past the end: the cue's values
    };
    Scene after = now;
    for (const auto& c : cases) {
        // step is given the scene as the step before left it, so each result is laid before the
        // next call.
        const auto step = fade.step(after, c.seconds);
        lay(after, step);
        const Surface& a = surfaceOf(after, "a");
        const Surface& g = surfaceOf(after, "g");
        EXPECT_NEAR(a.opacity, c.opacity, 1e-9) << c.seconds;
        EXPECT_NEAR(a.effects.brightness, c.brightness, 1e-9) << c.seconds;
        EXPECT_NEAR(g.source->params.zoom, c.zoom, 1e-9) << c.seconds;
        EXPECT_NEAR(g.source->params.values.at("iterations"), c.iterations, 1e-9) << c.seconds;
        ASSERT_TRUE(step.audio);
        EXPECT_NEAR(step.audio->volume, c.volume, 1e-9) << c.seconds;
    }
    // Eased: slower than a straight line near the start.
    EXPECT_LT(cueEase(0.1), 0.1);
    EXPECT_EQ(cueEase(0.5), 0.5);
}

TEST(CueFadeSteps, ASourceChangeFadesOutSwitchesAtHalfAndFadesIn) {
    const Scene now = stage(); // "a" shows a colour at 0.2
    Scene look = now;
    Surface a = *look.surfaces[0];
    a.source = std::make_shared<const SurfaceSource>(videoSource("/films/quai.mp4"));
    a.opacity = 0.8;
    look.surfaces[0] = share(a);
    CueFade fade(now, cueOf(look, 2.0));
    struct Case {
        double seconds;
        SourceKind kind;
        double opacity;
    };
    const Case cases[] = {
        {0.0, SourceKind::Color, 0.2},
        {0.5, SourceKind::Color, 0.1}, // a quarter: half way out
        {1.0, SourceKind::Video, 0.0}, // half: switched, at nothing
        {1.5, SourceKind::Video, 0.4},
        {2.0, SourceKind::Video, 0.8},
    };
    bool told = false;
    Scene scene = now;
    for (const auto& c : cases) {
        const auto step = fade.step(scene, c.seconds);
        lay(scene, step);
        // "g" is the same in the scene and in the cue, so the step leaves it out.
        ASSERT_EQ(step.surfaces.size(), 1u);
        EXPECT_EQ(step.surfaces[0]->source->kind, c.kind) << c.seconds;
        EXPECT_NEAR(step.surfaces[0]->opacity, c.opacity, 1e-9) << c.seconds;
        // The list speaks for the latest step only: it is filled at the switch at 1.0 s and empty
        // again at the next step, so a caller has to read it after each one.
        if (!fade.incomingVideos().empty()) {
            EXPECT_FALSE(told) << "the incoming video is told once";
            EXPECT_EQ(c.seconds, 1.0);
            EXPECT_EQ(fade.incomingVideos()[0].path, "/films/quai.mp4");
            EXPECT_FALSE(fade.incomingVideos()[0].resume);
            told = true;
        }
    }
    EXPECT_TRUE(told);
}

// A surface being shown is made visible at once and climbs from 0; one being hidden stays visible
// while it sinks and is switched off only at the end.
TEST(CueFadeSteps, ShownAndHiddenSurfacesFadeInAndOut) {
    Scene now = stage();
    Surface hidden = *now.surfaces[0];
    hidden.visible = false;
    hidden.opacity = 1.0;
    now.surfaces[0] = share(hidden);
    Scene look = now;
    Surface shown = hidden;
    shown.visible = true;
    look.surfaces[0] = share(shown);
    Surface gone = *look.surfaces[1];
    gone.visible = false;
    look.surfaces[1] = share(gone);

    CueFade fade(now, cueOf(look, 2.0));
    Scene scene = now;
    auto at = [&](double t) {
        auto step = fade.step(scene, t);
        lay(scene, step);
        return step;
    };
    auto s0 = at(0.0);
    EXPECT_TRUE(s0.surfaces[0]->visible);
    EXPECT_EQ(s0.surfaces[0]->opacity, 0.0);
    auto s1 = at(1.0);
    EXPECT_NEAR(s1.surfaces[0]->opacity, 0.5, 1e-9);
    EXPECT_TRUE(s1.surfaces[1]->visible);
    EXPECT_NEAR(s1.surfaces[1]->opacity, 0.5, 1e-9);
    auto s2 = at(2.0);
    EXPECT_EQ(s2.surfaces[0]->opacity, 1.0);
    EXPECT_FALSE(s2.surfaces[1]->visible);
    // Left at the 0 it faded to, the surface would stay dark when it is made visible again.
    EXPECT_EQ(s2.surfaces[1]->opacity, 1.0); // hidden with its own opacity kept
}

namespace {

// A store driven by a CuePlayer on an injected clock.
struct Show {
    // The order matters: player is given store, so store has to be built first and destroyed last.
    SceneStore store;
    CuePlayer player{store};
    explicit Show(Scene scene) : store(std::move(scene)) {}
    const Surface& surface(const std::string& id) const { return surfaceOf(*store.scene(), id); }
};

Scene stageWithCues(double fade) {
    Scene scene = stage();
    Cue first = cueOf(stage(), fade);
    first.id = "c1";
    first.name = "Intro";
    Cue second = cueOf(secondLook(), fade);
    second.id = "c2";
    // The one cue here with a start; the first is reached by index or by next and previous, not by
    // the timecode.
    second.start = 12.5;
    scene.cues = {std::make_shared<const Cue>(first), std::make_shared<const Cue>(second)};
    return scene;
}

} // namespace

TEST(CuePlayback, ARecallIsOneUndoStep) {
    Show show(stageWithCues(2.0));
    const ScenePtr before = show.store.scene();
    ASSERT_TRUE(show.player.goTo(1, 100.0));
    // Steps of 0.25 are exact in binary, so the ninth tick falls on 102.0, the very end of the
    // fade. The clock starts at 100, so progress has to come from the difference to the time given
    // to goTo.
    for (double t = 100.0; t <= 102.01; t += 0.25) show.player.tick(t);
    EXPECT_FALSE(show.player.fading());
    EXPECT_EQ(show.surface("a").opacity, 1.0);
    show.store.dispatch(action::Undo{});
    // One Undo takes back all nine ticks: the steps of a fade leave no history entries of their
    // own.
    EXPECT_TRUE(sameScene(*show.store.scene(), *before));
    show.store.dispatch(action::Redo{});
    EXPECT_EQ(show.surface("a").opacity, 1.0);
}

// The undo must end the fade as well; otherwise the tick at 1.5 would lay the next step over the
// restored scene.
TEST(CuePlayback, UndoDuringAFadeEndsIt) {
    Show show(stageWithCues(2.0));
    const ScenePtr before = show.store.scene();
    show.player.goTo(1, 0.0);
    show.player.tick(1.0);
    show.store.dispatch(action::Undo{});
    EXPECT_FALSE(show.player.fading());
    show.player.tick(1.5);
    EXPECT_TRUE(sameScene(*show.store.scene(), *before));
}

TEST(CuePlayback, ASecondRecallTakesOverWithoutAJump) {
    Show show(stageWithCues(2.0));
    show.player.goTo(1, 0.0);
    show.player.tick(1.0);
    const double mid = show.surface("a").opacity;
    ASSERT_NEAR(mid, 0.6, 1e-9);
    show.player.goTo(0, 1.0); // back to the intro, from where the fade stood
    // The new fade starts from the 0.6 on show, not from the first fade's target of 1.0. One
    // second later it is half way to the intro's 0.2, at (0.6 + 0.2) / 2 = 0.4.
    EXPECT_NEAR(show.surface("a").opacity, mid, 1e-9);
    show.player.tick(2.0);
    EXPECT_NEAR(show.surface("a").opacity, (mid + 0.2) / 2, 1e-9);
    show.player.tick(3.0);
    EXPECT_EQ(show.surface("a").opacity, 0.2);
    EXPECT_EQ(show.player.activeIndex(), 0u);
    // Two recalls, two steps.
    show.store.dispatch(action::Undo{});
    // The undo takes back the second recall only and lands where that one began, in the middle of
    // the first fade.
    EXPECT_NEAR(show.surface("a").opacity, mid, 1e-9);
}

TEST(CuePlayback, TheTouchedControlWins) {
    // Half way through the second cue the operator touches one control;
    // that control keeps the hand's value, the rest of the fade goes on.
    EffectsPatch blur;
    // Each patch sets a single value, so a second value that still reaches the cue's end shows
    // that the rest of the fade went on.
    blur.brightness = 0.5;
    FractalParamsPatch zoom;
    zoom.zoom = 3.0;
    AudioPatch quiet;
    quiet.volume = 0.1;
    const struct {
        const char* what;
        Action touch;
        std::function<void(const Show&)> check;
    } cases[] = {
        {"opacity", action::SetSurfaceOpacity{"a", 0.05},
         [](const Show& s) {
             EXPECT_EQ(s.surface("a").opacity, 0.05);
             EXPECT_EQ(s.surface("a").effects.brightness, 2.0);
         }},
        {"an effect", action::SetSurfaceEffects{"a", blur},
         [](const Show& s) {
             EXPECT_EQ(s.surface("a").effects.brightness, 0.5);
             EXPECT_EQ(s.surface("a").opacity, 1.0);
         }},
        {"a generator setting", action::SetSurfaceFractal{"g", std::nullopt, std::nullopt, zoom},
         [](const Show& s) {
             EXPECT_EQ(s.surface("g").source->params.zoom, 3.0);
             EXPECT_EQ(s.surface("a").opacity, 1.0);
         }},
        {"the source", action::SetSurfaceSource{"g", colorSource("#000000")},
         [](const Show& s) {
             EXPECT_EQ(s.surface("g").source->kind, SourceKind::Color);
             EXPECT_EQ(s.surface("a").effects.brightness, 2.0);
         }},
        {"the soundtrack's volume", action::SetSceneAudio{quiet},
         [](const Show& s) {
             EXPECT_EQ(s.store.scene()->audio.volume, 0.1);
             EXPECT_EQ(s.surface("a").opacity, 1.0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Show show(stageWithCues(2.0));
        show.player.goTo(1, 0.0);
        show.player.tick(1.0);
        // The touch goes straight to the store between two ticks; the player is not told of it by
        // the test.
        show.store.dispatch(c.touch);
        show.player.tick(1.5);
        // The tick at the end lays the cue's final values, and it too has to leave out the touched
        // one.
        show.player.tick(2.0);
        EXPECT_FALSE(show.player.fading());
        c.check(show);
    }
}

TEST(CuePlayback, ZonesAreNeverChanged) {
    Scene scene = stageWithCues(0.0);
    // A zone the recall could not switch off even through a hand-made cue.
    const auto text = sceneToText(scene, false);
    json root = json::parse(text);
    root["cues"][1]["masks"] = json::array({{{"id", "z"}, {"enabled", false}}});
    // The zone's id is also planted among the cue's surfaces, so a lookup by id that did not tell
    // zones from surfaces would switch the zone off.
    root["cues"][1]["surfaces"].push_back({{"id", "z"}, {"visible", false}, {"enabled", false}});
    auto read = readSceneText(root.dump());
    ASSERT_TRUE(read);
    Show show(*read);
    const auto zones = show.store.scene()->masks;
    for (std::size_t i : {1u, 0u, 1u}) {
        show.player.goTo(i, 0.0);
        show.player.tick(1.0);
        ASSERT_EQ(show.store.scene()->masks.size(), 1u);
        EXPECT_TRUE(show.store.scene()->masks[0]->enabled);
        EXPECT_TRUE(sameShape(show.store.scene()->masks[0]->shape, zones[0]->shape));
    }
}

TEST(CuePlayback, NextPreviousNumberAndTimecode) {
    Show show(stageWithCues(0.0));
    // With nothing recalled yet there is no previous cue, and next means the first one, even
    // though the scene already looks like it.
    EXPECT_FALSE(show.player.goPrevious(0));
    EXPECT_EQ(show.player.nextIndex(), 0u);
    EXPECT_TRUE(show.player.goNext(0));
    EXPECT_EQ(show.player.activeIndex(), 0u);
    EXPECT_EQ(show.player.nextIndex(), 1u);
    EXPECT_TRUE(show.player.goNext(0));
    EXPECT_FALSE(show.player.goNext(0)); // past the last: nothing
    EXPECT_EQ(show.player.activeIndex(), 1u);
    EXPECT_TRUE(show.player.goPrevious(0));
    EXPECT_EQ(show.player.activeIndex(), 0u);
    EXPECT_FALSE(show.player.goTo(2, 0));

    // The timecode: the second cue starts at 12.5 s; reached once.
    EXPECT_FALSE(show.player.goAtPosition(3.0, 0));
    EXPECT_TRUE(show.player.goAtPosition(12.5, 0));
    EXPECT_EQ(show.player.activeIndex(), 1u);
    // At 13.0 s the second cue is still the one reached, and it is already active, so it is not
    // recalled again.
    EXPECT_FALSE(show.player.goAtPosition(13.0, 0));
}

TEST(CueNavigation, ReachedByPosition) {
    std::vector<CuePtr> cues;
    for (std::optional<double> start : {std::optional<double>(10.0), std::optional<double>(), std::optional<double>(5.0),
                                        std::optional<double>(10.0)}) {
        Cue c;
        c.id = nextCueId(cues);
        c.start = start;
        cues.push_back(std::make_shared<const Cue>(c));
    }
    // The latest start not after the position wins, whatever the list order: 9.9 gives the cue at
    // 5. Two cues start at 10, and the later one in the list is taken. The cue without a start is
    // not reached by any of these positions.
    const std::pair<double, std::optional<std::size_t>> cases[] = {
        {0.0, std::nullopt}, {5.0, 2u}, {9.9, 2u}, {10.0, 3u}, {1e6, 3u},
    };
    for (const auto& [position, expected] : cases) EXPECT_EQ(cueReachedAt(cues, position), expected) << position;
    EXPECT_EQ(nextCueId(cues), "c5");
}

TEST(CueFile, RoundTripAndNoCuesMemberWithoutCues) {
    Scene scene = stageWithCues(3.5);
    Cue geo = cueOf(secondLook(), 0, true);
    geo.id = "c3";
    CueSurface warped = geo.surfaces[0];
    // The member has three states: unset says nothing about the mask, an empty pointer says there
    // is none, and a filled one gives it. Assigning an empty pointer sets the second state, which
    // the file stores as null.
    warped.mask = std::shared_ptr<const SurfaceMask>(); // "no mask" is stored as such
    geo.surfaces[0] = warped;
    geo.surfaces[1].warp = std::shared_ptr<const WarpMesh>(); // and "no mesh"
    scene.cues.push_back(std::make_shared<const Cue>(geo));
    for (bool indented : {false, true}) {
        const std::string text = sceneToText(scene, indented);
        const auto back = readSceneText(text);
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameScene(*back, scene));
        // Writing the scene that was read must give the same text again, so loading and saving
        // alone does not alter a file.
        EXPECT_EQ(sceneToText(*back, indented), text);
    }
    const json root = json::parse(sceneToText(scene, false));
    EXPECT_EQ(root["cues"][1]["start"], 12.5);
    EXPECT_EQ(root["cues"][2]["surfaces"][0]["warp"]["columns"], 4);
    EXPECT_EQ(root["cues"][2]["surfaces"][0]["warp"]["points"][5]["x"], 0.4);
    EXPECT_TRUE(root["cues"][2]["surfaces"][1]["warp"].is_null());
    EXPECT_TRUE(root["cues"][2]["surfaces"][0]["mask"].is_null());
    EXPECT_FALSE(root["cues"][0].contains("start"));
    EXPECT_FALSE(root["cues"][0]["surfaces"][0].contains("points")); // no geometry, no corners

    scene.cues.clear();
    EXPECT_EQ(sceneToText(scene, true).find("cues"), std::string::npos);
}

TEST(CueFile, InvalidCuesAndMembersAreDropped) {
    // The object is left open after "cues": each case supplies the value and the loop adds the
    // closing brace. The scene itself has to load in every case, however bad its cues are.
    const std::string head = R"({"version":4,"surfaces":[],"masks":[],"activeSurfaceId":null,"cues":)";
    struct Case {
        const char* cues;
        std::size_t count;
        std::function<void(const std::vector<CuePtr>&)> check;
    };
    const Case cases[] = {
        {R"("nope")", 0, nullptr},
        {R"([1, "x", null, {"name":"Fin"}])", 1,
         [](const auto& c) {
             EXPECT_EQ(c[0]->name, "Fin");
             EXPECT_EQ(c[0]->id, "c1");
             EXPECT_EQ(c[0]->fade, 2.0);
             EXPECT_FALSE(c[0]->geometry);
         }},
        {R"([{"fade":45,"start":-1},{"fade":-3,"start":"x"},{"fade":"lent"}])", 3,
         [](const auto& c) {
             // Numbers out of range are pulled to the nearest end, 45 to 30 and -3 to 0, while
             // text in place of a number gives the default of 2.
             EXPECT_EQ(c[0]->fade, 30.0);
             EXPECT_FALSE(c[0]->start);
             EXPECT_EQ(c[1]->fade, 0.0);
             EXPECT_EQ(c[2]->fade, 2.0);
         }},
        {R"([{"id":"c1","surfaces":[{"opacity":1},{"id":"a","opacity":"x","visible":1,"points":{"p0":{"x":0,"y":0},"p1":{"x":1,"y":0},"p2":{"x":1,"y":1},"p3":{"x":0,"y":1}},"warp":{"k":1}}]},{"id":"c1","geometry":true,"surfaces":[{"id":"a","warp":{"columns":3,"rows":3,"points":[]}},{"id":"g","warp":null}]}])",
         2,
         [](const auto& c) {
             ASSERT_EQ(c[0]->surfaces.size(), 1u); // the entry naming no surface is gone
             const auto& s = c[0]->surfaces[0];
             EXPECT_FALSE(s.opacity);
             EXPECT_FALSE(s.visible);
             EXPECT_FALSE(s.points); // geometry members only in a cue stored with them
             EXPECT_FALSE(s.warp);
             EXPECT_NE(c[1]->id, "c1"); // ids stay unique
             ASSERT_EQ(c[1]->surfaces.size(), 2u);
             // A broken mesh leaves the member unset, so the cue says nothing about the mesh; only
             // a null in the file asks for no mesh.
             EXPECT_FALSE(c[1]->surfaces[0].warp) << "a mesh that cannot be used is left out";
             ASSERT_TRUE(c[1]->surfaces[1].warp) << "null is no mesh";
             EXPECT_FALSE(*c[1]->surfaces[1].warp);
         }},
    };
    for (const auto& c : cases) {
        const auto scene = readSceneText(head + c.cues + "}");
        ASSERT_TRUE(scene) << c.cues;
        ASSERT_EQ(scene->cues.size(), c.count) << c.cues;
        // Calling an empty std::function would throw, and the first case has no cues to look at.
        if (c.check) c.check(scene->cues);
    }
}
