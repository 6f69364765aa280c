#include "scene/scene_reducer.hpp"
#include "scene/scene_store.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
namespace act = velmora::action;

namespace {

double opacityOf(const SceneStore& store, const char* id) { return surfaceById(*store.scene(), id).opacity; }

act::SetSurfacePoints drag(const char* id, SurfacePoints p, bool continuing) {
    return act::SetSurfacePoints{id, p, continuing, false};
}

} // namespace

TEST(History, FiftyEntriesAtMost) {
    SceneStore store(lettersScene(1));
    for (int i = 1; i <= 60; ++i) store.dispatch(act::SetSurfaceOpacity{"a", i / 100.0});
    EXPECT_EQ(store.state().history.past.size(), 50u);
    for (int i = 0; i < 50; ++i) store.dispatch(act::Undo{});
    EXPECT_DOUBLE_EQ(opacityOf(store, "a"), 0.10); // the ten oldest entries fell off
    const ScenePtr oldest = store.scene();
    store.dispatch(act::Undo{}); // the 51st does nothing
    EXPECT_EQ(store.scene(), oldest);
    EXPECT_EQ(store.state().history.future.size(), 50u);
    EXPECT_LE(store.state().history.past.size() + store.state().history.future.size(), 50u);
}

TEST(History, UndoRedoMoveTheSceneOnly) {
    SceneStore store(lettersScene(2));
    store.dispatch(act::SetPlayingGlobal{true});
    store.dispatch(act::SetSurfaceName{"a", "Gauche"});
    store.dispatch(act::SetSurfaceName{"b", "Droite"});
    store.dispatch(act::SetEditMode{false});
    store.dispatch(act::Undo{});
    EXPECT_EQ(surfaceById(*store.scene(), "b").name, "Surface 2");
    EXPECT_EQ(surfaceById(*store.scene(), "a").name, "Gauche");
    EXPECT_TRUE(store.state().isPlayingGlobal);
    EXPECT_FALSE(store.state().editMode);
    store.dispatch(act::Redo{});
    EXPECT_EQ(surfaceById(*store.scene(), "b").name, "Droite");
    store.dispatch(act::Redo{}); // nothing left
    EXPECT_EQ(store.state().history.past.size(), 2u);
}

TEST(History, UndoRestoresTheSelectionItHeld) {
    SceneStore store(lettersScene(3));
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
    store.dispatch(act::SetActiveSurface{"b"});
    store.dispatch(act::Redo{});
    EXPECT_DOUBLE_EQ(opacityOf(store, "a"), 0.5);

    store.dispatch(act::Undo{});
    store.dispatch(act::SetSurfaceName{"b", "Autre"});
    store.dispatch(act::Redo{});
    EXPECT_DOUBLE_EQ(opacityOf(store, "a"), 1.0);
}

TEST(History, ADragIsOneEntry) {
    SceneStore store(lettersScene(2));
    const SurfacePoints start = surfaceById(*store.scene(), "a").points;
    for (int i = 0; i < 100; ++i) store.dispatch(drag("a", shifted(start, 0.001 * (i + 1)), i > 0));
    EXPECT_EQ(store.state().history.past.size(), 1u);
    EXPECT_NEAR(surfaceById(*store.scene(), "a").points.p0.x, start.p0.x + 0.1, 1e-12);
    store.dispatch(act::Undo{});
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
    ASSERT_EQ(store.state().history.future.size(), 1u);
    const SurfacePoints start = surfaceById(*store.scene(), "a").points;
    store.dispatch(drag("a", shifted(start, 0.3), true));
    EXPECT_TRUE(store.state().history.future.empty());
    EXPECT_EQ(store.state().history.past.size(), 1u);
}

TEST(History, EachSliderEventIsItsOwnEntry) {
    SceneStore store(lettersScene(1));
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
    store.dispatch(act::SetSurfaceOpacity{"a", 1.0});
    EXPECT_TRUE(store.state().history.past.empty());
    EXPECT_EQ(store.state().history.future.size(), 1u);
}

TEST(History, LoadEmptiesHistory) {
    SceneStore store(lettersScene(1));
    store.dispatch(act::SetSurfaceOpacity{"a", 0.3});
    store.dispatch(act::SetSurfaceOpacity{"a", 0.4});
    store.dispatch(act::Undo{});
    store.dispatch(act::LoadScene{lettersScene(2)});
    EXPECT_TRUE(store.state().history.past.empty());
    EXPECT_TRUE(store.state().history.future.empty());
    const ScenePtr loaded = store.scene();
    store.dispatch(act::Undo{});
    EXPECT_EQ(store.scene(), loaded);
}

TEST(History, EntriesShareUnchangedSurfaces) {
    SceneStore store(lettersScene(10));
    const Scene& initial = *store.scene();
    std::vector<SurfacePtr> originals = initial.surfaces;
    for (int i = 1; i <= 60; ++i) store.dispatch(act::SetSurfaceOpacity{"d", i / 100.0});

    std::vector<ScenePtr> all = store.state().history.past;
    all.push_back(store.scene());
    ASSERT_EQ(all.size(), 51u);
    for (const auto& scene : all) {
        for (std::size_t i = 0; i < 10; ++i) {
            if (scene->surfaces[i]->id == "d") continue;
            EXPECT_EQ(scene->surfaces[i], originals[i]) << "surface " << i << " copied";
        }
    }
}
