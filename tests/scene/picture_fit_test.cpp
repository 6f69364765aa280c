/*
 * Drives a PictureFit against a real SceneStore and checks when a reported picture size reshapes
 * the surface showing that picture. A dispatched action puts the picture in the scene, sizeKnown()
 * then stands for the player that has opened it, and the tests read back the points and the undo
 * history. The order matters: a report counts for a picture set before it, and a fit that directly
 * follows the step that set the picture joins that step instead of adding one.
 */
#include "scene/picture_fit.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr double kOutputAspect = 16.0 / 9.0;

// Starts at the full frame, so a fit to a 2:1 picture on the 16:9 output shows as changed points.
Surface pictureSurface(const std::string& id, bool pristine) {
    Surface s = newSurface(id, "Vitrine", true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(videoSource("/v/" + id + ".mp4"));
    s.pristine = pristine;
    return s;
}

// A square picture on a 16:9 output.
const SurfacePoints kSquareFit = aspectFittedPoints(1.0, kOutputAspect);

struct Fixture {
    // Declared before `fit`, which is built from it: members are initialized in declaration order.
    SceneStore store{lettersScene(2)}; // "a" and "b", pristine, no source
    PictureFit fit{store, [] { return std::optional<double>(kOutputAspect); }};
    void setSource(const std::string& id) { store.dispatch(action::SetSurfaceSource{id, videoSource("/v/" + id + ".mp4")}); }
    // The reference leads into the scene the store holds now, so copy whatever must outlive the
    // next dispatch.
    const Surface& surface(const std::string& id) { return surfaceById(*store.scene(), id); }
};

} // namespace

// Every action after which a player opens a picture, and so reports its size.
TEST(PictureFit, ASizeReportFitsOnlyThePictureJustSetAndKeepsTheRedoHistory) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> before; // ends where the size report comes
        const char* reported;                 // the surface whose player reports
        bool fitted;                          // its points are the fit of the reported 2:1 size afterwards
        std::size_t past, future;             // the history after the report
    };
    const Case cases[] = {
        {"a source set on a surface", [](Fixture& f) { f.setSource("a"); }, "a", true, 1, 0},
        {"a new surface with a picture (a placed file)",
         [](Fixture& f) { f.store.dispatch(action::AddSurface{pictureSurface("v", true)}); }, "v", true, 1, 0},
        {"an undo of the source", [](Fixture& f) {
             f.setSource("a");
             // Joins the step of the source before it. Two sources and two fits therefore make two
             // steps, and two undos leave past 0 and future 2.
             f.fit.sizeKnown("a", 500, 500);
             f.setSource("b");
             f.fit.sizeKnown("b", 500, 500);
             f.store.dispatch(action::Undo{});
             f.store.dispatch(action::Undo{});
         }, "a", false, 0, 2},
        {"a redo of the source", [](Fixture& f) {
             f.setSource("a");
             f.fit.sizeKnown("a", 500, 500);
             f.setSource("b");
             f.fit.sizeKnown("b", 500, 500);
             f.store.dispatch(action::Undo{});
             f.store.dispatch(action::Undo{});
             // Brings back the source together with its square fit, so nothing waits and the 2:1
             // report must leave the points alone.
             f.store.dispatch(action::Redo{});
         }, "a", false, 1, 1},
        {"another picture on a surface fitted to the first", [](Fixture& f) {
             f.setSource("a");
             f.fit.sizeKnown("a", 500, 500);
             // The square fit left the surface pristine, so this picture is fitted too; its fit
             // joins the second source step and the past stays at 2.
             f.store.dispatch(action::SetSurfaceSource{"a", videoSource("/v/large.mp4")});
         }, "a", true, 2, 0},
        {"two pictures placed at once: the first one's fit is a step of its own", [](Fixture& f) {
             f.store.dispatch(action::AddSurface{pictureSurface("v", true)});
             f.store.dispatch(action::AddSurface{pictureSurface("w", true)});
             // Selecting records nothing. The last step is now the one that added "w", so the fit
             // of "v" cannot join its own: 2 additions + 1 fit = 3.
             f.store.dispatch(action::SetActiveSurface{"v"});
         }, "v", true, 3, 0},
        {"a duplicated surface", [](Fixture& f) {
             f.store.dispatch(action::AddSurface{duplicateSurface(pictureSurface("v", true), "w")});
         }, "w", false, 1, 0},
        {"a loaded project", [](Fixture& f) {
             Scene scene;
             // Pristine and with a picture, yet not fitted: loading a scene asks for no fit.
             scene.surfaces = {std::make_shared<const Surface>(pictureSurface("v", true))};
             f.store.dispatch(action::LoadScene{scene});
         }, "v", false, 0, 0},
        {"a surface shaped by hand", [](Fixture& f) {
             // The last flag clears `pristine`, so the source set next gets no fit. The two steps
             // are the points and the source.
             f.store.dispatch(action::SetSurfacePoints{"a", placementPoints(3), false, false});
             f.setSource("a");
         }, "a", false, 2, 0},
        {"a second report of the same picture", [](Fixture& f) {
             f.setSource("a");
             f.fit.sizeKnown("a", 500, 500);
             // Puts a step after the fitted one, so a second fit would show in the past as well as
             // in the points.
             f.store.dispatch(action::SetSurfaceName{"b", "Porte"});
         }, "a", false, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.before(f);
        // Not the square of the earlier reports: a fit now would show.
        f.fit.sizeKnown(c.reported, 1000, 500);
        // The equality itself is compared with the flag, so one line covers both the fitted and
        // the untouched cases.
        EXPECT_EQ(f.surface(c.reported).points == aspectFittedPoints(2.0, kOutputAspect), c.fitted);
        EXPECT_EQ(f.store.state().history.past.size(), c.past);
        EXPECT_EQ(f.store.state().history.future.size(), c.future);
    }
}

TEST(PictureFit, OneUndoTakesBackTheFitWithThePicture) {
    Fixture f;
    // A copy, because the dispatches below replace the surface it is read from.
    const SurfacePoints before = f.surface("a").points;
    f.setSource("a");
    f.fit.sizeKnown("a", 500, 500);
    EXPECT_EQ(f.surface("a").points, kSquareFit);
    EXPECT_TRUE(f.surface("a").pristine) << "a fitted surface still takes the next picture's shape";
    f.store.dispatch(action::Undo{});
    EXPECT_EQ(f.surface("a").source->kind, SourceKind::None);
    EXPECT_EQ(f.surface("a").points, before);
    f.store.dispatch(action::Redo{});
    EXPECT_EQ(f.surface("a").points, kSquareFit) << "the redone step holds the fit";
}

TEST(PictureFit, UnknownOutputSizeOrEmptyPictureFitsNothing) {
    SceneStore store{lettersScene(1)};
    std::optional<double> aspect;
    // Reads `aspect` at each call, so the value assigned further down reaches this same object.
    PictureFit fit{store, [&] { return aspect; }};
    const SurfacePoints before = surfaceById(*store.scene(), "a").points;
    store.dispatch(action::SetSurfaceSource{"a", videoSource("/v/a.mp4")});
    fit.sizeKnown("a", 500, 500);
    // Neither this report nor the one before it may use up the waiting fit, or the last report
    // would find nothing to do.
    fit.sizeKnown("a", 0, 500);
    EXPECT_EQ(surfaceById(*store.scene(), "a").points, before);
    aspect = kOutputAspect;
    fit.sizeKnown("a", 500, 500);
    EXPECT_EQ(surfaceById(*store.scene(), "a").points, kSquareFit) << "the picture still waits for its fit";
}
