/*
 * Drives a SceneStore through dispatched actions and reads back the scene and the two history
 * lists. An edit puts the previous scene in `past` and empties `future`; Undo and Redo move scenes
 * between the two, and a coalesced change replaces the current scene without adding an entry.
 * Scenes are immutable and held by shared pointer, so comparing pointers is enough to show that
 * nothing changed or that an old snapshot came back. Each test builds its own store from
 * lettersScene(n), whose surfaces have the ids "a", "b", "c" and so on.
 */
#include "scene/scene_reducer.hpp"
#include "scene/scene_store.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
namespace act = velmora::action;

namespace {

double opacityOf(const SceneStore& store, const char* id) { return surfaceById(*store.scene(), id).opacity; }

// Builds one pointer event of a corner drag. `continuing` fills the coalesce field: the first
// event of a gesture sends false and opens an entry, the following ones send true and fold into
// it.
act::SetSurfacePoints drag(const char* id, SurfacePoints p, bool continuing) {
    return act::SetSurfacePoints{id, p, continuing, false};
}

} // namespace

TEST(History, FiftyEntriesAtMost) {
    SceneStore store(lettersScene(1));
    // Sixty edits set 0.01 to 0.60. The fifty entries kept are the scenes before edits 11 to 60,
    // so the oldest one left holds 0.10.
    for (int i = 1; i <= 60; ++i) store.dispatch(act::SetSurfaceOpacity{"a", i / 100.0});
    EXPECT_EQ(store.state().history.past.size(), 50u);
    for (int i = 0; i < 50; ++i) store.dispatch(act::Undo{});
    EXPECT_DOUBLE_EQ(opacityOf(store, "a"), 0.10); // the ten oldest entries fell off
    const ScenePtr oldest = store.scene();
    store.dispatch(act::Undo{}); // the 51st does nothing
    // The same pointer, not just an equal scene: Undo with an empty past must not build a new one.
    EXPECT_EQ(store.scene(), oldest);
    EXPECT_EQ(store.state().history.future.size(), 50u);
    EXPECT_LE(store.state().history.past.size() + store.state().history.future.size(), 50u);
}

TEST(History, UndoRedoMoveTheSceneOnly) {
    SceneStore store(lettersScene(2));
    store.dispatch(act::SetPlayingGlobal{true});
    store.dispatch(act::SetSurfaceName{"a", "Gauche"});
    store.dispatch(act::SetSurfaceName{"b", "Droite"});
    // Sent after the renames, so that the Undo below would hit it if the edit mode were recorded.
    // It takes back the rename of "b" instead.
    store.dispatch(act::SetEditMode{false});
    store.dispatch(act::Undo{});
    EXPECT_EQ(surfaceById(*store.scene(), "b").name, "Surface 2");
    EXPECT_EQ(surfaceById(*store.scene(), "a").name, "Gauche");
    EXPECT_TRUE(store.state().isPlayingGlobal);
    EXPECT_FALSE(store.state().editMode);
    store.dispatch(act::Redo{});
    EXPECT_EQ(surfaceById(*store.scene(), "b").name, "Droite");
    store.dispatch(act::Redo{}); // nothing left
    // The surplus Redo adds nothing, and neither the play nor the edit-mode change is counted: two
    // renames, two entries.
    EXPECT_EQ(store.state().history.past.size(), 2u);
}

TEST(History, UndoRestoresTheSelectionItHeld) {
    SceneStore store(lettersScene(3));
    // Selecting makes no entry, but the selection is part of the scene. The snapshot taken by the
    // removal therefore already has "c" active, and Undo brings back both the surface and its
    // selection.
    store.dispatch(act::SetActiveSurface{"c"});
    store.dispatch(act::RemoveSurface{"c"});
    EXPECT_EQ(store.scene()->activeSurfaceId, "b");
    store.dispatch(act::Undo{});
    EXPECT_EQ(store.scene()->activeSurfaceId, "c");
    EXPECT_EQ(store.scene()->surfaces.size(), 3u);
}

TEST(History, SelectionKeepsRedoButAnEditDropsIt) {
    SceneStore store(lettersScene(2));
    store.dispatch(act::SetSurfaceOpacity{"a", 0.5});
    store.dispatch(act::Undo{});
    // A selection between Undo and Redo replaces the current scene yet leaves `future` alone, so
    // the Redo still finds the 0.5.
    store.dispatch(act::SetActiveSurface{"b"});
    store.dispatch(act::Redo{});
    EXPECT_DOUBLE_EQ(opacityOf(store, "a"), 0.5);

    store.dispatch(act::Undo{});
    // A real edit empties `future`, so the Redo that follows does nothing and the opacity stays at
    // its initial 1.0.
    store.dispatch(act::SetSurfaceName{"b", "Autre"});
    store.dispatch(act::Redo{});
    EXPECT_DOUBLE_EQ(opacityOf(store, "a"), 1.0);
}

TEST(History, ADragIsOneEntry) {
    SceneStore store(lettersScene(2));
    const SurfacePoints start = surfaceById(*store.scene(), "a").points;
    // Each shift is measured from `start`, not from the previous position, so the last event lands
    // at 100 * 0.001 = 0.1. With i > 0 the first event opens the entry and the other 99 fold into
    // it.
    for (int i = 0; i < 100; ++i) store.dispatch(drag("a", shifted(start, 0.001 * (i + 1)), i > 0));
    EXPECT_EQ(store.state().history.past.size(), 1u);
    EXPECT_NEAR(surfaceById(*store.scene(), "a").points.p0.x, start.p0.x + 0.1, 1e-12);
    store.dispatch(act::Undo{});
    // Exact equality holds because Undo puts back the stored snapshot rather than computing the
    // inverse move.
    EXPECT_EQ(surfaceById(*store.scene(), "a").points, start);
    EXPECT_TRUE(store.state().history.past.empty());
}

TEST(History, CoalescedChangeJoinsTheLatestEntry) {
    SceneStore store(lettersScene(1));
    const SurfacePoints start = surfaceById(*store.scene(), "a").points;
    store.dispatch(drag("a", shifted(start, 0.1), false));
    store.dispatch(drag("a", shifted(start, 0.2), true));
    AudioPatch gain;
    gain.micGain = 3.0;
    // Folding does not look at what the latest entry was about: a gain change flagged to coalesce
    // joins the drag of "a". One Undo then takes back both, so a caller must send false for the
    // first event of a new gesture.
    store.dispatch(act::SetSceneAudio{gain, true});
    EXPECT_EQ(store.state().history.past.size(), 1u);
    store.dispatch(act::Undo{});
    EXPECT_EQ(surfaceById(*store.scene(), "a").points, start);
    EXPECT_EQ(store.scene()->audio.micGain, 1.0);
}

TEST(History, CoalesceWithEmptyPastMakesAnEntry) {
    SceneStore store(lettersScene(1));
    AudioPatch gain;
    gain.micGain = 2.0;
    // With nothing in `past` to fold into, a coalesced change must still store the scene before
    // it, or it could not be undone. The second one then finds that entry and joins it.
    store.dispatch(act::SetSceneAudio{gain, true});
    EXPECT_EQ(store.state().history.past.size(), 1u);
    gain.micGain = 2.5;
    store.dispatch(act::SetSceneAudio{gain, true});
    EXPECT_EQ(store.state().history.past.size(), 1u);
}

TEST(History, CoalescingEmptiesFuture) {
    SceneStore store(lettersScene(1));
    store.dispatch(act::SetSurfaceName{"a", "A1"});
    store.dispatch(act::SetSurfaceName{"a", "A2"});
    store.dispatch(act::Undo{});
    // Precondition for the rest: two renames and one Undo leave one entry on each side.
    ASSERT_EQ(store.state().history.future.size(), 1u);
    const SurfacePoints start = surfaceById(*store.scene(), "a").points;
    // Folding adds no entry but is still an edit. The scene waiting in `future` no longer follows
    // from the current one, so it has to go.
    store.dispatch(drag("a", shifted(start, 0.3), true));
    EXPECT_TRUE(store.state().history.future.empty());
    EXPECT_EQ(store.state().history.past.size(), 1u);
}

TEST(History, EachSliderEventIsItsOwnEntry) {
    SceneStore store(lettersScene(1));
    // These patches carry no coalesce flag, and each value from 1.01 to 1.10 differs from the one
    // before, so ten events give ten entries.
    for (int i = 1; i <= 10; ++i) {
        EffectsPatch p;
        p.brightness = 1.0 + i / 100.0;
        store.dispatch(act::SetSurfaceEffects{"a", p});
    }
    EXPECT_EQ(store.state().history.past.size(), 10u);
}

TEST(History, SameValueMakesNoEntryAndKeepsFuture) {
    SceneStore store(lettersScene(1));
    store.dispatch(act::SetSurfaceOpacity{"a", 0.3});
    store.dispatch(act::Undo{});
    // After the Undo the opacity is already 1.0. The store has to notice that nothing changes
    // before it touches the history, or this dispatch would throw away the pending Redo.
    store.dispatch(act::SetSurfaceOpacity{"a", 1.0});
    EXPECT_TRUE(store.state().history.past.empty());
    EXPECT_EQ(store.state().history.future.size(), 1u);
}

TEST(History, LoadEmptiesHistory) {
    SceneStore store(lettersScene(1));
    store.dispatch(act::SetSurfaceOpacity{"a", 0.3});
    store.dispatch(act::SetSurfaceOpacity{"a", 0.4});
    // Leaves one entry in `past` and one in `future`, so the load has something to empty on both
    // sides.
    store.dispatch(act::Undo{});
    store.dispatch(act::LoadScene{lettersScene(2)});
    EXPECT_TRUE(store.state().history.past.empty());
    EXPECT_TRUE(store.state().history.future.empty());
    const ScenePtr loaded = store.scene();
    // Loading cannot be undone: with both lists empty, the loaded scene stays current.
    store.dispatch(act::Undo{});
    EXPECT_EQ(store.scene(), loaded);
}

TEST(History, EntriesShareUnchangedSurfaces) {
    SceneStore store(lettersScene(10));
    const Scene& initial = *store.scene();
    // Copying the pointers keeps the first surfaces alive. The initial scene itself drops out of
    // the fifty-entry history during the loop, so `initial` must not be read after it.
    std::vector<SurfacePtr> originals = initial.surfaces;
    for (int i = 1; i <= 60; ++i) store.dispatch(act::SetSurfaceOpacity{"d", i / 100.0});

    std::vector<ScenePtr> all = store.state().history.past;
    all.push_back(store.scene());
    // Fifty entries of the past plus the current scene.
    ASSERT_EQ(all.size(), 51u);
    for (const auto& scene : all) {
        for (std::size_t i = 0; i < 10; ++i) {
            if (scene->surfaces[i]->id == "d") continue;
            // Pointer equality shows structural sharing: an edit of "d" replaces that surface and
            // reuses the other nine objects. Without it, each entry would hold its own copies of
            // them.
            EXPECT_EQ(scene->surfaces[i], originals[i]) << "surface " << i << " copied";
        }
    }
}

// Every action type against its history class: the class the store reads,
// and what a change of that class does to a history holding one entry to
// undo and one to redo. Coalescing actions are sent with `coalesce` true.
TEST(History, EveryActionTypeHasItsHistoryClass) {
    using HC = HistoryClass;
    // Gives the rows their targets: "b" becomes a generator for the fractal patch, and zone "z"
    // exists for the mask actions. Surfaces are reached through pointers to const, so one is
    // copied, changed and put back in its slot.
    Scene scene = lettersScene(2);
    Surface generator = surfaceById(scene, "b");
    generator.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", FractalParams{}));
    scene.surfaces[1] = std::make_shared<const Surface>(generator);
    scene.masks.push_back(std::make_shared<const ExclusionZone>(newZone("z", "Zone 1")));

    FractalParamsPatch zoom;
    zoom.zoom = 2.0;
    AudioPatch gain;
    gain.micGain = 3.0;
    EffectsPatch brighter;
    brighter.brightness = 1.2;
    SurfaceMask mask = newShapeMask();
    Surface dim = *scene.surfaces[0];
    dim.opacity = 0.3;
    const SurfacePtr dimmed = std::make_shared<const Surface>(dim);
    struct Row {
        Action action;
        HC expected;
    };
    // Apart from the load, a row classed as touching the scene must really change it, because the
    // checks below expect a new scene pointer. A value equal to the one already there would be a
    // no-op and fail, so keep each payload different from the prepared scene.
    const Row rows[] = {
        {act::SetSurfaceSource{"a", colorSource("#112233")}, HC::Recorded},
        {act::SetSurfaceFractal{"b", std::nullopt, std::nullopt, zoom, std::nullopt, true}, HC::Coalescable},
        {act::SetSceneAudio{gain, true}, HC::Coalescable},
        {act::SetPlayingGlobal{true}, HC::NotAboutScene},
        {act::SetSurfaceVolume{"a", 0.5}, HC::Recorded},
        {act::SetSurfaceMuted{"a", false}, HC::Recorded},
        {act::SetSurfaceLoop{"a", false}, HC::Recorded},
        {act::SetSurfaceName{"a", "Gauche"}, HC::Recorded},
        {act::SetSurfacePoints{"a", shifted(placementPoints(0), 0.1), true, false}, HC::Coalescable},
        {act::SetSurfaceOpacity{"a", 0.5}, HC::Coalescable},
        {act::SetSurfaceEffects{"a", brighter}, HC::Coalescable},
        {act::SetSurfaceVisible{"a", false}, HC::Recorded},
        {act::SetSurfaceLocked{"a", true}, HC::Recorded},
        {act::AddSurface{newSurface("c", "Surface 3", true, placementPoints(2))}, HC::Recorded},
        {act::RemoveSurface{"a"}, HC::Recorded},
        {act::SetActiveSurface{"b"}, HC::Selection},
        {act::MoveSurface{"a", "down"}, HC::Recorded},
        {act::SetSurfaceMask{"a", mask, true}, HC::Coalescable},
        {act::AddMask{newZone("y", "Zone 2")}, HC::Recorded},
        {act::RemoveMask{"z"}, HC::Recorded},
        {act::SetActiveMask{"z"}, HC::Selection},
        {act::SetMaskShape{"z", CircleShape{}, true}, HC::Coalescable},
        {act::SetMaskEnabled{"z", false}, HC::Recorded},
        {act::SetMaskLocked{"z", true}, HC::Recorded},
        {act::SetMaskName{"z", "Sortie"}, HC::Recorded},
        {act::LoadScene{lettersScene(3)}, HC::Load},
        {act::SetEditMode{false}, HC::NotAboutScene},
        {act::SetCalibrationGrid{true}, HC::NotAboutScene},
        {act::Undo{}, HC::Move},
        {act::Redo{}, HC::Move},
        {act::SetSurfaceWarp{"a", evenWarpMesh(4, 3), true}, HC::Coalescable},
        {act::SetCues{{std::make_shared<const Cue>(captureCue(scene, "c1", "Intro", false))}}, HC::Recorded},
        {act::ApplyCueLook{{dimmed}, std::nullopt, true}, HC::Coalescable},
    };
    // One flag per alternative of the Action variant. An action type added to the variant without
    // a row here fails in the final loop.
    std::vector<bool> covered(std::variant_size_v<Action>, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(actionType(row.action));
        covered[row.action.index()] = true;
        EXPECT_EQ(historyClass(row.action), row.expected);

        SceneStore store(scene);
        // Leaves "a" named "A1" with one entry on each side, so a class that wrongly clears, adds
        // to or keeps either list shows up.
        store.dispatch(act::SetSurfaceName{"a", "A1"});
        store.dispatch(act::SetSurfaceName{"a", "A2"});
        store.dispatch(act::Undo{});
        const ScenePtr before = store.scene();
        // A copy, because `after` below refers to the store's own history once the action has run.
        const History history = store.state().history;
        store.dispatch(row.action);
        const History& after = store.state().history;
        switch (row.expected) {
        case HC::Recorded:
            EXPECT_NE(store.scene(), before);
            EXPECT_EQ(after.past.size(), 2u);
            // The new entry is the very scene that was current before the action.
            EXPECT_EQ(after.past.back(), before);
            EXPECT_TRUE(after.future.empty());
            break;
        case HC::Coalescable: // folded into the entry there was
            EXPECT_NE(store.scene(), before);
            if (wantsCoalesce(row.action)) {
                // Compares the lists of pointers, so the entry must be the same snapshot and not
                // merely one entry again.
                EXPECT_EQ(after.past, history.past);
            } else { // a change its callers never ask to fold: an entry of its own
                EXPECT_EQ(after.past.size(), 2u);
            }
            EXPECT_TRUE(after.future.empty());
            break;
        case HC::Selection:
            // The selection lives in the scene, so the pointer changes while both lists stay as
            // they were.
            EXPECT_NE(store.scene(), before);
            EXPECT_EQ(after.past, history.past);
            EXPECT_EQ(after.future, history.future);
            break;
        case HC::Load:
            EXPECT_TRUE(after.past.empty());
            EXPECT_TRUE(after.future.empty());
            break;
        case HC::NotAboutScene:
            // Playing, edit mode and the calibration grid are kept beside the scene, so even the
            // scene pointer stays the same.
            EXPECT_EQ(store.scene(), before);
            EXPECT_EQ(after.past, history.past);
            EXPECT_EQ(after.future, history.future);
            break;
        case HC::Move:
            EXPECT_NE(store.scene(), before);
            // A move transfers a scene from one list to the other: Undo ends with 0 + 2 and Redo
            // with 2 + 0.
            EXPECT_EQ(after.past.size() + after.future.size(), 2u);
            break;
        }
    }
    for (std::size_t i = 0; i < covered.size(); ++i) EXPECT_TRUE(covered[i]) << "no row for action type " << i;
}

TEST(History, ChangesDispatchedAsOneAreOneEntry) {
    // `past` is the expected number of entries after the batch, counting the one made by the
    // setup: 2 means that the batch added one, 1 that it added none.
    struct Case {
        const char* what;
        std::vector<Action> actions;
        std::size_t past;
    };
    // In the second case the first action is a no-op, so the entry must be opened by the first
    // action that really changes the scene. If the later renames simply folded, they would join
    // the opacity entry, and one Undo would take that back as well.
    const Case cases[] = {
        {"three renames", {act::SetSurfaceName{"a", "A"}, act::SetSurfaceName{"b", "B"}, act::SetSurfaceName{"c", "C"}}, 2},
        {"a first change that changes nothing", {act::SetSurfaceName{"a", "Surface 1"}, act::SetSurfaceName{"b", "B"},
                                                 act::SetSurfaceName{"c", "C"}}, 2},
        {"nothing changed at all", {act::SetSurfaceName{"a", "Surface 1"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneStore store(lettersScene(3));
        store.dispatch(act::SetSurfaceOpacity{"a", 0.5});
        store.dispatch(act::Undo{});
        store.dispatch(act::Redo{});
        int told = 0;
        // Subscribed after the setup, so only the batch is counted. The count is checked before
        // the Undo below, which is a dispatch of its own.
        store.subscribe([&](const AppState&, const AppState&) { ++told; });
        const ScenePtr before = store.scene();
        store.dispatchAsOne(c.actions);
        EXPECT_EQ(store.state().history.past.size(), c.past);
        EXPECT_EQ(told, c.past == 2 ? 1 : 0) << "the listeners hear of it once";
        store.dispatch(act::Undo{});
        if (c.past == 2) EXPECT_EQ(store.scene(), before) << "one undo takes every change back";
    }
}
