// A generator surface as the compositor sees it: registered through the
// picture registry, sampled straight from the engine's target. Needs an X
// display (Xvfb in CI).

#include "compositor_fixture.hpp"
#include "engine_test_support.hpp"
#include "fractal/engine/fractal_frame_loop.hpp"
#include "fractal/engine/fractal_surfaces.hpp"
#include "render/scene_render_input.hpp"
#include "scene/scene_factories.hpp"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Runs generator surfaces through the real compositor and checks the pixels that come out, the
// upload count and whether further renders get scheduled. displayFrame carries one frame: the loop
// draws into its engine's target, a changed picture goes into the registry and is synced to the
// compositor, a drawn frame is marked available, and render composes the output. The loop is made
// once, for the front surface of the first scene, and kept for later calls. The last test bypasses
// displayFrame and drives several surfaces through FractalSurfaces on the same pool and registry.
class GeneratorSurfaceTest : public CompositorTest {
protected:
    GeneratorSurfaceTest() : CompositorTest(40, 24) {}
    // This body runs before the base fixture is torn down, so GL objects are released while its
    // context still exists. The loop works on an engine from the pool and therefore goes before
    // the pool is disposed.
    ~GeneratorSurfaceTest() override {
        loop.reset();
        pool.dispose();
    }

    Scene sceneWith(const std::string& generator, const FractalParams& params) {
        Scene scene;
        Surface s = newSurface("gen", "Générateur", true, fullFramePoints());
        s.source = std::make_shared<const SurfaceSource>(fractalSource(generator, params));
        scene.surfaces.push_back(std::make_shared<const Surface>(s));
        return scene;
    }

    // One display frame as the output view runs it: the loop, then the compositor.
    QImage displayFrame(const Scene& scene, double now) {
        const Surface& s = *scene.surfaces.front();
        if (!loop) loop = std::make_unique<FractalFrameLoop>(pool, s.id, 0.0, nullptr);
        loop->setSurface(s.name, s.source->fractalId, s.source->params);
        const auto result = loop->frame(now, nullptr);
        // Registering and syncing are needed only when the picture object changes. Later frames
        // land in the same target, and the compositor learns of them through markFrameAvailable
        // alone. The sync comes first so that the surface is known when its first frame is marked.
        if (result.pictureChanged) {
            registry[s.id] = loop->picture();
            compositor.syncSurfaces(surfaceUpdatesFor(scene, registry, {}));
        }
        if (result.drawn) compositor.markFrameAvailable(s.id);
        return render();
    }

    FractalEnginePool pool;
    std::unique_ptr<FractalFrameLoop> loop;
    PictureRegistry registry;
};

} // namespace

TEST_F(GeneratorSurfaceTest, UnregisteredGeneratorShowsNothing) {
    FractalParams params = paramsOfSize(40, 24);
    // The registry is still empty here: the surface is visible and covers the full frame, yet
    // without a picture it must count as not drawn rather than as drawn in black.
    compositor.syncSurfaces(surfaceUpdatesFor(sceneWith("mandelbrot", params), registry, {}));
    const QImage out = render();
    EXPECT_EQ(out.pixelColor(20, 12), QColor(0, 0, 0));
    EXPECT_EQ(compositor.getStats().surfacesDrawn, 0);
}

// The compositor puts a picture's top row at the top of the surface; the
// generator's target has its picture's top in row 0, so the surface shows
// the picture upright. The view is not symmetric top to bottom.
TEST_F(GeneratorSurfaceTest, SurfaceShowsTheGeneratorUprightWithoutACopy) {
    FractalParams params = paramsOfSize(40, 24);
    params.centerX = -0.5;
    // The Mandelbrot set mirrors itself across the real axis, so a view centred on y = 0 would
    // look the same upside down and hide a flipped row order.
    params.centerY = 1.2;
    const QImage out = displayFrame(sceneWith("mandelbrot", params), 0.0);
    // Nothing has drawn since displayFrame, so the target still holds the very frame the
    // compositor sampled.
    const QImage picture = readTarget(ctx.gl(), *loop->engine());
    double worst = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 40; ++x) {
            worst = std::max<double>(worst, maxChannelDifference(pixel(out, x, y), pixel(picture, x, y)));
        }
    }
    EXPECT_LE(worst, 2);
    // Guards the comparison above: were the picture nearly symmetric, a flipped output would pass
    // it as well. Over 40 x 24 pixels and three channels, a mean above 5 means a total difference
    // above 14400.
    EXPECT_GT(meanDifference(out, out.mirrored(false, true)), 5.0) << "the test picture must tell up from down";
    EXPECT_EQ(compositor.getStats().bySourceType.video, 1) << "an animated texture source";
}

TEST_F(GeneratorSurfaceTest, EachNewFrameReachesTheOutput) {
    FractalParams params = paramsOfSize(40, 24);
    const Scene scene = sceneWith("stars", params);
    const QImage first = displayFrame(scene, 0.0);
    // Taken by value between the two frames, so the later reading is compared with the count as it
    // stood before.
    const long uploads = compositor.getStats().textureUploadCount;
    const QImage later = displayFrame(scene, 4.0);
    EXPECT_TRUE(compositor.getStats().textureUploadCount > uploads);
    EXPECT_GT(meanDifference(first, later), 1.0);
}

TEST_F(GeneratorSurfaceTest, StillGeneratorAsksForNoRenderOnceDrawn) {
    FractalParams params = paramsOfSize(40, 24);
    const Scene scene = sceneWith("julia", params);
    displayFrame(scene, 0.0);
    // Read after the first frame, because syncing and marking that one may schedule renders
    // themselves; only growth from here on counts.
    const int requested = scheduled;
    for (int i = 1; i <= 10; ++i) {
        // Hands over the same name, id and parameters as displayFrame did. Repeating an equal
        // record on each display frame must not count as a change.
        loop->setSurface("Générateur", "julia", params);
        EXPECT_FALSE(loop->frame(i / 60.0, nullptr).drawn);
    }
    EXPECT_EQ(scheduled, requested);
}

namespace {

std::shared_ptr<const Surface> surfaceOf(const std::string& id, SurfaceSource source) {
    Surface s = newSurface(id, "Surface " + id, true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(std::move(source));
    return std::make_shared<const Surface>(s);
}

} // namespace

TEST_F(GeneratorSurfaceTest, SurfacesFollowTheSceneAndRegisterTheirPictures) {
    // Declared inside the test, so it is gone before the fixture's destructor disposes the pool it
    // draws from.
    FractalSurfaces surfaces(pool, nullptr);
    const FractalParams params = paramsOfSize(16, 10);
    Scene scene;
    scene.surfaces = {surfaceOf("a", fractalSource("stars", params)), surfaceOf("b", fractalSource("julia", params)),
                      surfaceOf("c", colorSource("#FF0000"))};
    surfaces.syncScene(scene, 0.0);
    EXPECT_TRUE(surfaces.wantsFrames());

    auto step = surfaces.frame(0.0, nullptr);
    EXPECT_EQ(step.drawn, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(step.picturesChanged);
    surfaces.registerPictures(registry);
    EXPECT_EQ(registry.size(), 2u);
    // No picture object is replaced here, although "a" draws again: drawn and picturesChanged are
    // separate signals.
    step = surfaces.frame(1.0 / 60.0, nullptr);
    EXPECT_EQ(step.drawn, (std::vector<std::string>{"a"})) << "the still one drew once";
    EXPECT_FALSE(step.picturesChanged);

    // "b" becomes a colour, "a" goes away: their engines go back to the pool.
    scene.surfaces = {surfaceOf("b", colorSource("#00FF00")), surfaceOf("c", colorSource("#FF0000"))};
    // Engines return during the sync itself, not on the next frame, so both are already idle when
    // counted.
    surfaces.syncScene(scene, 1.0);
    EXPECT_EQ(pool.idleCount(), 2u);
    step = surfaces.frame(1.1, nullptr);
    EXPECT_TRUE(step.drawn.empty());
    // A picture that goes away is a change too. Without this signal the caller would not know to
    // call registerPictures and would keep stale entries.
    EXPECT_TRUE(step.picturesChanged);
    surfaces.registerPictures(registry);
    EXPECT_TRUE(registry.empty());
    EXPECT_FALSE(surfaces.wantsFrames()) << "nothing left to draw: the frame clock may stop";

    // A picture another source registered meanwhile stays.
    registry["b"] = solidPicture(Qt::green);
    scene.surfaces = {surfaceOf("b", fractalSource("newton", params))};
    // No frame runs between the two syncs, so "b" never draws as a generator. Dropping it must not
    // erase the registry entry that came from elsewhere.
    surfaces.syncScene(scene, 2.0);
    scene.surfaces = {surfaceOf("b", colorSource("#00FF00"))};
    surfaces.syncScene(scene, 2.1);
    surfaces.registerPictures(registry);
    EXPECT_EQ(registry.count("b"), 1u);
}
