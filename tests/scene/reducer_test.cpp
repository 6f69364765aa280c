/*
 * Checks the pure function reduce() on small scenes, and at the end the SceneStore that wraps it.
 * Most tests build a scene of surfaces "a", "b", "c", pass actions through run() and compare the
 * resulting scene, selection and undo history. Two rules recur: a change of content adds one step
 * to the past, while selections, view flags and actions without effect add none. Scenes and their
 * surfaces are immutable shared records, so comparing pointers tells whether something was
 * replaced or merely carried over.
 */
#include "scene/scene_reducer.hpp"
#include "scene/scene_store.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::testing;
namespace act = velmora::action;

namespace {

// Folds the actions over a fresh state from left to right, each one seeing the result of the one
// before. The history starts empty, so the size of the past afterwards is the number of recorded
// steps.
AppState run(Scene scene, std::initializer_list<Action> actions) {
    AppState state = initialState(std::move(scene));
    for (const auto& a : actions) state = reduce(std::move(state), a);
    return state;
}

// Mutes every surface except the listed ids. It can build scenes with two audible surfaces, which
// unmuting through the reducer would not give.
Scene withAudible(Scene scene, std::initializer_list<const char*> audible) {
    for (auto& s : scene.surfaces) {
        // The records are const and may be shared with other scenes, so a changed copy takes the
        // place of the pointer.
        Surface copy = *s;
        copy.playback.muted = true;
        for (const char* id : audible) {
            if (copy.id == id) copy.playback.muted = false;
        }
        s = std::make_shared<const Surface>(copy);
    }
    return scene;
}

// Returns the ids in scene order, so the expected lists must follow that order too.
std::vector<std::string> audibleIds(const Scene& scene) {
    std::vector<std::string> out;
    for (const auto& s : scene.surfaces) {
        if (!s->playback.muted) out.push_back(s->id);
    }
    return out;
}

} // namespace

TEST(Reducer, RemoveSurfaceSelection) {
    // `expected` is the selection after the removal. In the first case "c" moves into the place of
    // "b" and is selected; in the second nothing follows "c", so the selection steps back to "b".
    struct Case { const char* name; std::size_t count; const char* active; const char* removed; std::optional<std::string> expected; };
    const Case cases[] = {
        {"active middle selects the next", 3, "b", "b", "c"},
        {"active last selects the one before", 3, "c", "c", "b"},
        {"only surface leaves none", 1, "a", "a", std::nullopt},
        {"not active keeps the selection", 3, "a", "c", "a"},
        {"unknown id changes nothing", 3, "b", "zz", "b"},
    };
    for (const auto& c : cases) {
        Scene scene = lettersScene(c.count);
        // Set straight in the scene, so the removal is the one action that runs.
        scene.activeSurfaceId = c.active;
        const AppState s = run(scene, {act::RemoveSurface{c.removed}});
        EXPECT_EQ(s.scene->activeSurfaceId, c.expected) << c.name;
    }
}

TEST(Reducer, RemoveSurfaceKeepsSomethingAudible) {
    // The initializer_list member is a view on an array that lives as long as `cases`, because the
    // table is brace-initialized in place. Copying a Case into a longer-lived container would
    // leave the view dangling.
    struct Case { const char* name; const char* active; std::initializer_list<const char*> audible; const char* removed; std::vector<std::string> expected; };
    // Sound is handed on when the removal leaves nothing audible, and it goes to the surface
    // selected after the removal. In the second case the selection first moves from "b" to "c",
    // and then "c" is unmuted.
    const Case cases[] = {
        {"removing the only audible, not active: the active one speaks", "a", {"c"}, "c", {"a"}},
        {"removing the active audible: its successor speaks", "b", {"b"}, "b", {"c"}},
        {"removing a muted surface changes no muting", "a", {"c"}, "b", {"c"}},
        {"another stays audible: nothing added", "a", {"b", "c"}, "c", {"b"}},
    };
    for (const auto& c : cases) {
        Scene scene = withAudible(lettersScene(3), c.audible);
        scene.activeSurfaceId = c.active;
        const AppState s = run(scene, {act::RemoveSurface{c.removed}});
        EXPECT_EQ(audibleIds(*s.scene), c.expected) << c.name;
    }
}

TEST(Reducer, UnmutingMutesOthersButMutingNeverUnmutes) {
    Scene scene = withAudible(lettersScene(3), {"a"});
    // Unmuting "b" silences "a" in the same action, so one surface speaks afterwards.
    AppState s = run(scene, {act::SetSurfaceMuted{"b", false}});
    EXPECT_EQ(audibleIds(*s.scene), std::vector<std::string>{"b"});
    // Muting the last audible surface leaves silence; unlike a removal, it hands the sound to no
    // other.
    s = reduce(std::move(s), act::SetSurfaceMuted{"b", true});
    EXPECT_TRUE(audibleIds(*s.scene).empty());

    // Two audible in a stored scene: muting one leaves the other.
    s = run(withAudible(lettersScene(3), {"a", "c"}), {act::SetSurfaceMuted{"a", true}});
    EXPECT_EQ(audibleIds(*s.scene), std::vector<std::string>{"c"});
}

TEST(Reducer, MoveSurface) {
    // "up" moves towards the front of the list. `recorded` tells whether the move made an undo
    // step: a move past either end, an unknown id and an unknown direction make none.
    struct Case { const char* id; const char* direction; std::vector<std::string> expected; bool recorded; };
    const Case cases[] = {
        {"a", "up", {"a", "b", "c"}, false},
        {"c", "down", {"a", "b", "c"}, false},
        {"b", "up", {"b", "a", "c"}, true},
        {"b", "down", {"a", "c", "b"}, true},
        {"zz", "up", {"a", "b", "c"}, false},
        {"b", "sideways", {"a", "b", "c"}, false},
    };
    for (const auto& c : cases) {
        const AppState s = run(lettersScene(3), {act::MoveSurface{c.id, c.direction}});
        EXPECT_EQ(ids(*s.scene), c.expected) << c.id << " " << c.direction;
        // The literals are unsigned to match the type of size() and avoid a signed comparison.
        EXPECT_EQ(s.history.past.size(), c.recorded ? 1u : 0u) << c.id << " " << c.direction;
    }
}

TEST(Reducer, SelectionActions) {
    Scene scene = lettersScene(2);
    // The zone is added but not selected, so a selected "z" can come from nothing but the action.
    scene.masks.push_back(std::make_shared<const ExclusionZone>(newZone("z", "Zone 1")));
    struct Case { const char* name; Action action; std::optional<std::string> surface; std::optional<std::string> zone; };
    // The scene starts with "a" selected and no zone. A surface selection cannot be cleared with
    // null, whereas a zone selection can, as the check after the loop shows.
    const Case cases[] = {
        {"select surface", act::SetActiveSurface{"b"}, "b", std::nullopt},
        {"unknown surface", act::SetActiveSurface{"zz"}, "a", std::nullopt},
        {"null surface refused", act::SetActiveSurface{std::nullopt}, "a", std::nullopt},
        {"select zone", act::SetActiveMask{"z"}, "a", "z"},
        {"unknown zone", act::SetActiveMask{"nope"}, "a", std::nullopt},
    };
    for (const auto& c : cases) {
        const AppState s = run(scene, {c.action});
        EXPECT_EQ(s.scene->activeSurfaceId, c.surface) << c.name;
        EXPECT_EQ(s.scene->activeMaskId, c.zone) << c.name;
        // Selecting is no edit: undo must not step through selections.
        EXPECT_TRUE(s.history.past.empty()) << c.name;
    }
    // Selects the zone first, since clearing a selection that is already empty would prove
    // nothing.
    const AppState s = run(scene, {act::SetActiveMask{"z"}, act::SetActiveMask{std::nullopt}});
    EXPECT_EQ(s.scene->activeMaskId, std::nullopt);
}

TEST(Reducer, SurfaceFieldActions) {
    const Scene scene = lettersScene(2);
    SurfaceMask mask = newShapeMask();
    // `holds` looks at surface "b", the target of each action in the table; "a" serves as the
    // untouched neighbour.
    struct Case { const char* name; Action action; std::function<bool(const Surface&)> holds; };
    const Case cases[] = {
        {"source", act::SetSurfaceSource{"b", colorSource("#000000")}, [](const Surface& s) { return s.source->color == "#000000"; }},
        {"volume", act::SetSurfaceVolume{"b", 0.25}, [](const Surface& s) { return s.playback.volume == 0.25; }},
        {"loop", act::SetSurfaceLoop{"b", false}, [](const Surface& s) { return !s.playback.loop; }},
        {"name", act::SetSurfaceName{"b", "Façade"}, [](const Surface& s) { return s.name == "Façade"; }},
        {"opacity", act::SetSurfaceOpacity{"b", 0.4}, [](const Surface& s) { return s.opacity == 0.4; }},
        {"visible", act::SetSurfaceVisible{"b", false}, [](const Surface& s) { return !s.visible; }},
        {"locked", act::SetSurfaceLocked{"b", true}, [](const Surface& s) { return s.locked; }},
        {"mask", act::SetSurfaceMask{"b", mask, false}, [](const Surface& s) { return s.mask && s.mask->kind == MaskKind::Shape; }},
        {"points clear pristine", act::SetSurfacePoints{"b", fullFramePoints(), false, false},
         [](const Surface& s) { return s.points == fullFramePoints() && !s.pristine; }},
        {"points keep pristine", act::SetSurfacePoints{"b", fullFramePoints(), false, true},
         [](const Surface& s) { return s.points == fullFramePoints() && s.pristine; }},
    };
    for (const auto& c : cases) {
        const AppState s = run(scene, {c.action});
        EXPECT_TRUE(c.holds(surfaceById(*s.scene, "b"))) << c.name;
        // Compares shared pointers, not contents. Copying a scene copies the pointers, so both
        // sides name the same record unless the reducer rebuilt "a" without need.
        EXPECT_EQ(s.scene->surfaces[0], initialState(scene).scene->surfaces[0]) << c.name << ": untouched surface shared";
        EXPECT_EQ(s.history.past.size(), 1u) << c.name;
    }
}

TEST(Reducer, EffectsPatchReplacesOnlyGivenFields) {
    // A patch field left unset means "keep the stored value", which is how the second patch can
    // set glitch and leave brightness at 1.5.
    EffectsPatch patch;
    patch.brightness = 1.5;
    AppState s = run(lettersScene(1), {act::SetSurfaceEffects{"a", patch}});
    EffectsPatch second;
    second.glitch = 0.3;
    s = reduce(std::move(s), act::SetSurfaceEffects{"a", second});
    // Refers into the current scene, which the next reduce() may release. The checks after it
    // therefore start from `s` again.
    const Effects& e = s.scene->surfaces[0]->effects;
    EXPECT_EQ(e.brightness, 1.5);
    EXPECT_EQ(e.glitch, 0.3);
    // Set by neither patch, so it still has its default.
    EXPECT_EQ(e.glitchRate, 8.0);
    // A patch with its fields set to the defaults is how effects are reset; an empty patch would
    // change nothing.
    s = reduce(std::move(s), act::SetSurfaceEffects{"a", EffectsPatch::allDefaults()});
    EXPECT_EQ(s.scene->surfaces[0]->effects.brightness, 1.0);
    EXPECT_EQ(s.scene->surfaces[0]->effects.glitch, 0.0);
}

TEST(Reducer, AddSurfaceAndZones) {
    AppState s = run(lettersScene(1), {act::AddSurface{newSurface("n", "Surface 2", true, placementPoints(1))}});
    EXPECT_EQ(ids(*s.scene), (std::vector<std::string>{"a", "n"}));
    // The new surface goes to the end of the list and takes the selection from "a".
    EXPECT_EQ(s.scene->activeSurfaceId, "n");

    s = reduce(std::move(s), act::AddMask{newZone("z1", "Zone 1")});
    s = reduce(std::move(s), act::AddMask{newZone("z2", "Zone 2")});
    EXPECT_EQ(s.scene->activeMaskId, "z2");
    // "z2" is the selected zone here: the zone setters go by id and do not need the selection.
    s = reduce(std::move(s), act::SetMaskShape{"z1", CircleShape{0.2, 0.2, 0.1}, false});
    s = reduce(std::move(s), act::SetMaskEnabled{"z1", false});
    s = reduce(std::move(s), act::SetMaskLocked{"z1", true});
    s = reduce(std::move(s), act::SetMaskName{"z1", "Extincteur"});
    const auto& z1 = *s.scene->masks[0];
    EXPECT_TRUE(std::holds_alternative<CircleShape>(z1.shape));
    EXPECT_FALSE(z1.enabled);
    EXPECT_TRUE(z1.locked);
    EXPECT_EQ(z1.name, "Extincteur");

    s = reduce(std::move(s), act::RemoveMask{"z2"});
    EXPECT_EQ(s.scene->masks.size(), 1u);
    // Removing the selected zone selects no neighbour, unlike removing the selected surface, even
    // though "z1" is still there.
    EXPECT_EQ(s.scene->activeMaskId, std::nullopt);
    s = reduce(std::move(s), act::SetActiveMask{"z1"});
    // An unknown id must not clear the selection of an existing zone.
    s = reduce(std::move(s), act::RemoveMask{"zz"});
    EXPECT_EQ(s.scene->activeMaskId, "z1");
}

TEST(Reducer, AudioPatch) {
    AudioPatch patch;
    patch.micGain = 4.0;
    // Path and name are optionals inside optionals. The outer one says whether the patch touches
    // the field, the inner one holds the new value.
    patch.path = std::optional<std::string>("/a.mp3");
    patch.name = std::optional<std::string>("a.mp3");
    AppState s = run(lettersScene(1), {act::SetSceneAudio{patch, false}});
    EXPECT_EQ(s.scene->audio.micGain, 4.0);
    EXPECT_EQ(s.scene->audio.path, "/a.mp3");
    AudioPatch clear;
    // An inner optional without a value inside a set outer one: the path is to be cleared.
    // Assigning std::nullopt here would empty the outer one and leave the path as it was.
    clear.path = std::optional<std::string>();
    clear.name = std::optional<std::string>();
    s = reduce(std::move(s), act::SetSceneAudio{clear, false});
    EXPECT_EQ(s.scene->audio.path, std::nullopt);
    // The second patch does not mention the gain, so the value of the first one stays.
    EXPECT_EQ(s.scene->audio.micGain, 4.0);
}

TEST(Reducer, NotAboutSceneFlags) {
    const Scene scene = lettersScene(1);
    AppState s = run(scene, {act::SetPlayingGlobal{true}, act::SetEditMode{false}, act::SetCalibrationGrid{true}});
    EXPECT_TRUE(s.isPlayingGlobal);
    EXPECT_FALSE(s.editMode);
    EXPECT_TRUE(s.showCalibrationGrid);
    // These three flags live in the state beside the scene, so undo does not touch them.
    EXPECT_TRUE(s.history.past.empty());
}

namespace {

// Surface "a" gets a generator with two values and a second layer with one. Surface "b" gets a
// video, to show that fractal actions skip other kinds of source.
Scene fractalScene() {
    Scene scene = lettersScene(2);
    FractalParams p;
    p.values = {{"power", 3}, {"bailout", 4}};
    p.layerB = "stars";
    p.layerBValues = {{"density", 2}};
    Surface s = *scene.surfaces[0];
    s.source = std::make_shared<const SurfaceSource>(fractalSource("julia", p));
    scene.surfaces[0] = std::make_shared<const Surface>(s);
    Surface v = *scene.surfaces[1];
    v.source = std::make_shared<const SurfaceSource>(videoSource("/v.mp4"));
    scene.surfaces[1] = std::make_shared<const Surface>(v);
    return scene;
}

// The reference lives no longer than the state behind it, so pass a named state and not the
// temporary result of run().
const FractalParams& paramsOf(const AppState& s) { return s.scene->surfaces[0]->source->params; }

} // namespace

TEST(Reducer, SetSurfaceFractal) {
    // Same generator: values merge.
    act::SetSurfaceFractal merge{"a"};
    // Laid over the stored {power 3, bailout 4}: power is replaced, bailout stays and iterations
    // is added.
    merge.values = ParamValues{{"power", 5}, {"iterations", 300}};
    AppState s = run(fractalScene(), {merge});
    EXPECT_EQ(paramsOf(s).values, (ParamValues{{"power", 5}, {"bailout", 4}, {"iterations", 300}}));

    // New generator: values emptied even when some are given.
    act::SetSurfaceFractal change{"a"};
    // Values belong to one generator, so a new id drops them. The second layer is independent of
    // it and keeps its density of 2.
    change.fractalId = "mandelbrot";
    change.values = ParamValues{{"power", 9}};
    s = run(fractalScene(), {change});
    EXPECT_EQ(s.scene->surfaces[0]->source->fractalId, "mandelbrot");
    EXPECT_TRUE(paramsOf(s).values.empty());
    EXPECT_EQ(paramsOf(s).layerBValues, (ParamValues{{"density", 2}}));

    // Same id given explicitly: merge.
    act::SetSurfaceFractal same{"a"};
    // The reset depends on the id being different, not on its being given.
    same.fractalId = "julia";
    same.values = ParamValues{{"bailout", 8}};
    s = run(fractalScene(), {same});
    EXPECT_EQ(paramsOf(s).values, (ParamValues{{"power", 3}, {"bailout", 8}}));

    // Params laid over; changing the second layer empties its values.
    act::SetSurfaceFractal layer{"a"};
    layer.params = FractalParamsPatch{};
    layer.params->zoom = 3.0;
    layer.params->layerB = std::optional<std::string>("aurora");
    // Given for "aurora" in the same action and still dropped, just as values are dropped with a
    // new generator. Values for a new layer need a second action.
    layer.layerBValues = ParamValues{{"x", 1}};
    s = run(fractalScene(), {layer});
    EXPECT_EQ(paramsOf(s).zoom, 3.0);
    EXPECT_EQ(paramsOf(s).layerB, "aurora");
    EXPECT_TRUE(paramsOf(s).layerBValues.empty());
    // The power and bailout of the main generator survive a change of the second layer.
    EXPECT_EQ(paramsOf(s).values.size(), 2u);

    // Clearing the second layer (null is a value).
    act::SetSurfaceFractal clear{"a"};
    clear.params = FractalParamsPatch{};
    // A set outer optional with an empty inner one removes the layer; a patch without layerB would
    // keep it.
    clear.params->layerB = std::optional<std::string>();
    s = run(fractalScene(), {clear});
    EXPECT_EQ(paramsOf(s).layerB, std::nullopt);
    EXPECT_TRUE(paramsOf(s).layerBValues.empty());

    // Same second layer: its values merge; non-finite entries are dropped.
    act::SetSurfaceFractal merged{"a"};
    // The NaN takes the stored density of 2 with it: a key whose merged value is not finite is
    // removed and does not fall back. In the same way the infinite power below removes the stored
    // 3 and leaves bailout alone.
    merged.layerBValues = ParamValues{{"speed", 2}, {"density", NAN}};
    merged.values = ParamValues{{"power", INFINITY}};
    s = run(fractalScene(), {merged});
    EXPECT_EQ(paramsOf(s).layerBValues, (ParamValues{{"speed", 2}}));
    EXPECT_EQ(paramsOf(s).values, (ParamValues{{"bailout", 4}}));

    // Not a generator, or no such surface: nothing.
    for (const char* id : {"b", "zz"}) {
        act::SetSurfaceFractal none{id};
        none.fractalId = "julia";
        const Scene scene = fractalScene();
        AppState before = initialState(scene);
        // Held separately because `before` is moved into reduce(). The same pointer afterwards
        // means that no new scene was made.
        const ScenePtr original = before.scene;
        const AppState after = reduce(std::move(before), none);
        EXPECT_EQ(after.scene, original) << id;
        EXPECT_TRUE(after.history.past.empty()) << id;
    }
}

TEST(Reducer, UnchangedResultKeepsTheSameRecord) {
    const Scene scene = lettersScene(3);
    // Each action sets what is already there, gives an empty patch or names an id that does not
    // exist.
    const Action sameValue[] = {
        act::SetSurfaceOpacity{"b", 1.0},
        act::SetSurfaceName{"b", "Surface 2"},
        act::SetSurfaceVisible{"a", true},
        act::SetSurfaceMuted{"a", true},
        act::SetSurfaceEffects{"a", EffectsPatch{}},
        act::SetSurfaceOpacity{"zz", 0.5},
        act::SetMaskName{"zz", "x"},
        act::SetSceneAudio{AudioPatch{}, false},
        act::RemoveMask{"zz"},
        act::SetSurfacePoints{"a", placementPoints(0), false, true},
    };
    for (const auto& a : sameValue) {
        AppState before = initialState(scene);
        // A redo entry put in by hand. An action without effect must not cost the user the steps
        // that can still be redone.
        before.history.future.push_back(before.scene);
        const ScenePtr original = before.scene;
        const AppState after = reduce(std::move(before), a);
        EXPECT_EQ(after.scene, original) << actionType(a);
        EXPECT_TRUE(after.history.past.empty()) << actionType(a);
        EXPECT_EQ(after.history.future.size(), 1u) << actionType(a) << ": future kept";
    }
    // Setting the same points on a pristine surface clears `pristine`: a real change.
    const AppState s = run(scene, {act::SetSurfacePoints{"a", placementPoints(0), false, false}});
    EXPECT_FALSE(s.scene->surfaces[0]->pristine);
    EXPECT_EQ(s.history.past.size(), 1u);
}

TEST(Reducer, ActionTypesAreTheStoredNames) {
    // The actions are default-constructed because the name depends on the kind of action and not
    // on its members.
    EXPECT_EQ(actionType(act::SetSurfacePoints{}), "SET_SURFACE_POINTS");
    EXPECT_EQ(actionType(act::SetCalibrationGrid{}), "SET_CALIBRATION_GRID");
    EXPECT_EQ(actionType(act::Redo{}), "REDO");
    EXPECT_EQ(actionType(act::LoadScene{}), "LOAD_SCENE");
}

TEST(SceneStore, ReadersAndNotifications) {
    Scene scene = lettersScene(2);
    scene.masks.push_back(std::make_shared<const ExclusionZone>(newZone("z", "Zone 1")));
    SceneStore store(scene);
    EXPECT_EQ(store.activeSurface()->id, "a");
    // No zone is selected at the start, so the reader returns a null pointer; check for it before
    // use.
    EXPECT_EQ(store.activeZone(), nullptr);

    int calls = 0;
    const auto token = store.subscribe([&](const AppState& before, const AppState& after) {
        ++calls;
        // Listeners are called for changes of the scene, and a changed scene is a new record, so
        // the pointers must differ.
        EXPECT_NE(before.scene, after.scene);
    });
    store.dispatch(act::SetActiveMask{"z"});
    EXPECT_EQ(store.activeZone()->id, "z");
    store.dispatch(act::SetSurfaceOpacity{"a", 1.0}); // no change, no call
    EXPECT_EQ(calls, 1);
    // A selection makes no undo step, yet listeners still hear of it.
    store.dispatch(act::SetActiveSurface{"b"});
    EXPECT_EQ(store.activeSurface()->id, "b");
    EXPECT_EQ(calls, 2);
    store.unsubscribe(token);
    // A real change, so the count would reach 3 if the listener were still registered.
    store.dispatch(act::SetActiveSurface{"a"});
    EXPECT_EQ(calls, 2);
}
