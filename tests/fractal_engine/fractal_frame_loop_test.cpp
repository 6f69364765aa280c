// The per-surface frame loop: when it draws, what it reports, how it uses
// the pool. Needs an X display (Xvfb in CI).

#include "engine_test_support.hpp"
#include "fractal/engine/fractal_frame_loop.hpp"

#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Calls FractalFrameLoop with hand-picked clock values and checks which frames draw, which errors
// are reported and which engine the pool gives out. The fixture's loop method makes a loop on the
// shared pool whose callback stores each error as a Reported; the defaulted equality lets a test
// compare the whole list at once. run steps a loop at 60 Hz and counts the frames drawn. No real
// time passes, so results depend only on the times passed in, which most tests keep rising from
// call to call.
struct Reported {
    std::string surface;
    std::string message;
    friend bool operator==(const Reported&, const Reported&) = default;
};

class FrameLoopTest : public ::testing::Test {
protected:
    FrameLoopTest() : ctx(16, 16) {}
    // Loops are cleared here, before the members are destroyed, because their callbacks write to
    // errors, which is declared after them and so would be destroyed first. The pool is disposed
    // next, while ctx still exists.
    ~FrameLoopTest() override {
        loops.clear();
        pool.dispose();
    }

    // Returns a reference that stays valid when later calls grow the vector, since the vector
    // holds pointers and not the loops themselves. Each loop made here has its start time at 0.
    FractalFrameLoop& loop(const std::string& id, const std::string& generator, FractalParams params = paramsOfSize(16, 10)) {
        loops.push_back(std::make_unique<FractalFrameLoop>(pool, id, 0.0, [this](const std::string& s, const std::string& m) {
            errors.push_back({s, m});
        }));
        loops.back()->setSurface("Surface " + id, generator, params);
        return *loops.back();
    }

    // Display frames at 60 Hz from `from` seconds; how many drew.
    int run(FractalFrameLoop& l, int frames, double from, const AudioFeatures* features = nullptr) {
        int drawn = 0;
        // Each time is computed from the index instead of being summed up, so rounding doesn't
        // build up: 60 frames from 0.1 end at 0.1 + 59 / 60, about 1.083.
        for (int i = 0; i < frames; ++i) drawn += l.frame(from + i / 60.0, features).drawn ? 1 : 0;
        return drawn;
    }

    // Declared first and therefore destroyed last: the pool and the loops own GL objects that need
    // this context.
    GlTestContext ctx;
    FractalEnginePool pool;
    std::vector<std::unique_ptr<FractalFrameLoop>> loops;
    std::vector<Reported> errors;
};

} // namespace

TEST_F(FrameLoopTest, StillGeneratorDrawsOnceAfterEachChangeThenNothing) {
    FractalParams params = paramsOfSize(16, 10);
    FractalFrameLoop& l = loop("a", "mandelbrot", params);
    const auto first = l.frame(0.0, nullptr);
    EXPECT_TRUE(first.drawn);
    EXPECT_TRUE(first.pictureChanged);
    EXPECT_EQ(run(l, 60, 0.1), 0) << "one second without change draws nothing";

    l.setSurface("Surface a", "mandelbrot", params); // the same record again
    EXPECT_EQ(run(l, 10, 1.2), 0);
    params.zoom = 2.0;
    l.setSurface("Surface a", "mandelbrot", params);
    // One draw in 60 frames: the first one takes up the new zoom, and the change is then used up.
    EXPECT_EQ(run(l, 60, 1.4), 1);
    l.setSurface("Surface a", "julia", params);
    EXPECT_EQ(run(l, 60, 2.5), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FrameLoopTest, AnimatedGeneratorDrawsEveryDisplayFrame) {
    FractalFrameLoop& l = loop("a", "stars");
    EXPECT_EQ(run(l, 30, 0.0), 30);
    // A still generator with a moving second layer keeps drawing too.
    FractalParams params = paramsOfSize(16, 10);
    params.layerB = "aurora";
    FractalFrameLoop& m = loop("b", "newton", params);
    // Needing frames is decided over both layers: "newton" alone would draw once and then rest.
    EXPECT_EQ(run(m, 10, 0.0), 10);
}

TEST_F(FrameLoopTest, AudioFeaturesMakeAStillGeneratorDrawEveryFrame) {
    FractalFrameLoop& l = loop("a", "mandelbrot");
    AudioFeatures features;
    features.bass = 0.5;
    EXPECT_EQ(run(l, 20, 0.0, &features), 20);
    // Not even one closing frame is drawn without the sound, so the last picture shaped by the
    // audio stays on screen.
    EXPECT_EQ(run(l, 20, 1.0), 0) << "the sound stopped";
}

TEST_F(FrameLoopTest, StepIsTheTimeSinceTheLastDrawnFrameClamped) {
    FractalFrameLoop& l = loop("a", "stars");
    l.frame(0.0, nullptr);
    l.frame(0.016, nullptr);
    EXPECT_NEAR(l.lastStep(), 0.016, 1e-9);
    l.frame(2.016, nullptr); // two seconds without display frames
    // The raw step would be 2 seconds; the clamp keeps a simulation from making one huge jump
    // after a pause.
    EXPECT_DOUBLE_EQ(l.lastStep(), kMaxFrameStep);
    l.frame(2.02, nullptr);
    // 2.02 - 2.016 = 0.004: the clamp limits the step only, while the time of the last drawn frame
    // is still recorded unclamped.
    EXPECT_NEAR(l.lastStep(), 0.004, 1e-9);
    l.frame(1.0, nullptr); // a clock that went back
    // The raw difference is 1.0 - 2.02 = -1.02; the step stops at 0, so a simulation never runs
    // backwards.
    EXPECT_DOUBLE_EQ(l.lastStep(), 0.0);
}

TEST_F(FrameLoopTest, GeneratorWithoutShaderReportsEachFrameWhileOthersDraw) {
    FractalFrameLoop& broken = loop("a", "plasma-globe");
    FractalFrameLoop& fine = loop("b", "stars");
    int drawn = 0;
    // Both loops take turns on one pool, so an error that left shared state behind would disturb
    // the working loop.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(broken.frame(i / 60.0, nullptr).drawn);
        drawn += fine.frame(i / 60.0, nullptr).drawn ? 1 : 0;
    }
    EXPECT_EQ(drawn, 3);
    // A missing shader is reported on each failing frame, unlike an engine that can't start, which
    // is reported once.
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.surface, "Surface a");
        EXPECT_EQ(e.message, "No shader registered for fractal \"plasma-globe\"");
    }
    // The failing loop does have a picture object; it just holds no frame. Only a failed start
    // leaves picture() null.
    EXPECT_FALSE(broken.picture()->hasCurrentFrame()) << "nothing to show";
}

// A failed soundtrack analysis reaches the surface's error line once per
// distinct message, however many frames carry it, and the generator draws on
// without sound.
TEST_F(FrameLoopTest, SoundtrackFailureIsReportedOncePerDistinctMessage) {
    FractalFrameLoop& l = loop("a", "stars");
    const char* unreadable = "Média illisible.";
    const char* tooLong = "Piste trop longue : 25 min";
    int frame = 0, drawn = 0;
    // The last message repeats the first after a different one came between, so remembering only
    // the previous message would report it twice. The empty string means no failure and must
    // neither be reported nor reset anything.
    for (const char* message : {unreadable, unreadable, "", tooLong, tooLong, unreadable})
        drawn += l.frame(frame++ / 60.0, nullptr, message).drawn ? 1 : 0;
    EXPECT_EQ(drawn, 6);
    EXPECT_EQ(errors, (std::vector<Reported>{{"Surface a", unreadable}, {"Surface a", tooLong}}));
}

TEST_F(FrameLoopTest, EngineThatCannotStartReportsThreeFrenchLinesOnce) {
    FractalFrameLoop& l = loop("a", "stars");
    // With no current context the engine can't initialize, which stands in for a machine without
    // OpenGL 3.3.
    QOpenGLContext::currentContext()->doneCurrent();
    EXPECT_FALSE(l.frame(0.0, nullptr).drawn);
    // The second call must neither draw nor report again: the failure sticks to the loop.
    EXPECT_FALSE(l.frame(0.1, nullptr).drawn);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].surface, "Surface a");
    EXPECT_EQ(errors[0].message,
              "Impossible d'initialiser le moteur de fractales.\n"
              "OpenGL 3.3 n'est pas disponible dans cette fenêtre. Mettez à jour le pilote de votre carte graphique et "
              "Windows, puis relancez Velmora. Les images, vidéos et couleurs continuent de fonctionner.\n"
              "OpenGL 3.3 is not supported in this environment.");
    EXPECT_TRUE(l.hasFailed());
    EXPECT_EQ(l.picture(), nullptr);
    // An engine that failed to start is not kept or counted by the pool.
    EXPECT_EQ(pool.engineCount(), 0u);
    ctx.read();
}

TEST_F(FrameLoopTest, SecondLayerEqualToTheGeneratorIsNeverDrawn) {
    FractalParams params = paramsOfSize(16, 10);
    params.layerB = "julia";
    // Zero opacities expose the wrong path: through the composite the picture would come out
    // black.
    params.layerAOpacity = 0.0;
    params.layerBOpacity = 0.0;
    FractalFrameLoop& l = loop("a", "julia", params);
    ASSERT_TRUE(l.frame(0.0, nullptr).drawn);
    EXPECT_TRUE(l.engine()->layerSize().isEmpty()) << "no layer targets";
    const QImage picture = readTarget(ctx.gl(), *l.engine());
    FractalEngine alone;
    const QImage expected = renderPicture(ctx.gl(), alone, "julia", paramsOfSize(16, 10));
    alone.dispose();
    EXPECT_EQ(picture, expected) << "drawn straight, not through the composite at opacity 0";
}

TEST_F(FrameLoopTest, NewRenderSizeResizesOnTheNextDrawnFrameLayersToo) {
    FractalParams params = paramsOfSize(16, 10);
    params.layerB = "stars";
    FractalFrameLoop& l = loop("a", "mandelbrot", params);
    l.frame(0.0, nullptr);
    EXPECT_EQ(l.picture()->size(), QSize(16, 10));
    params.renderWidth = 24;
    params.renderHeight = 14;
    l.setSurface("Surface a", "mandelbrot", params);
    // setSurface only takes note of the new size. Resizing at once would leave the surface without
    // a usable picture until the next draw.
    EXPECT_EQ(l.picture()->size(), QSize(16, 10)) << "not before the frame";
    ASSERT_TRUE(l.frame(0.02, nullptr).drawn);
    EXPECT_EQ(l.picture()->size(), QSize(24, 14));
    EXPECT_EQ(l.engine()->layerSize(), QSize(24, 14));
}

TEST_F(FrameLoopTest, EndedSurfaceGivesItsEngineBackForTheNextOne) {
    FractalFrameLoop& first = loop("a", "stars");
    first.frame(0.0, nullptr);
    // Keeps the picture alive past end(), so the test can see its surface id cleared and later
    // recognise the same object again.
    const auto picture = first.picture();
    EXPECT_EQ(std::static_pointer_cast<FractalPicture>(picture)->surfaceId(), "a");
    first.end();
    EXPECT_EQ(first.picture(), nullptr);
    // An ended loop must not take an engine from the pool again, even though one is idle by now.
    EXPECT_FALSE(first.frame(0.1, nullptr).drawn);
    EXPECT_EQ(std::static_pointer_cast<FractalPicture>(picture)->surfaceId(), "");
    EXPECT_EQ(pool.idleCount(), 1u);

    FractalFrameLoop& second = loop("b", "mandelbrot");
    EXPECT_TRUE(second.frame(0.2, nullptr).drawn);
    EXPECT_EQ(second.picture(), picture) << "the same engine and target";
    EXPECT_EQ(std::static_pointer_cast<FractalPicture>(picture)->surfaceId(), "b");
    EXPECT_EQ(pool.engineCount(), 1u);
    FractalFrameLoop& third = loop("c", "mandelbrot");
    third.frame(0.2, nullptr);
    // "b" still holds the first engine, so the pool has to make a second one.
    EXPECT_EQ(pool.engineCount(), 2u);
}

// An idle engine kept in the pool holds no full-size picture: only its
// programs are worth keeping. Taken again, it draws as a new engine would.
TEST_F(FrameLoopTest, IdleEngineGivesUpItsTargetsAndDrawsAsNewWhenTakenAgain) {
    FractalParams layered = paramsOfSize(24, 14);
    // The second layer makes the engine allocate layer targets too, so trimming has more to shrink
    // than the main target.
    layered.layerB = "stars";
    FractalFrameLoop& first = loop("a", "mandelbrot", layered);
    ASSERT_TRUE(first.frame(0.0, nullptr).drawn);
    // The plain pointer stays usable after end() because the pool keeps the engine instead of
    // destroying it.
    const FractalEngine* engine = first.engine();
    first.end();
    pool.trimIdle();
    EXPECT_EQ(engine->targetSize(), QSize(1, 1));
    EXPECT_EQ(engine->layerSize(), QSize(1, 1));
    GLint width = 0;
    ctx.gl().glBindTexture(GL_TEXTURE_2D, engine->targetTexture());
    ctx.gl().glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1) << "the texture's storage itself shrank";

    FractalFrameLoop& reused = loop("b", "newton", layered);
    ASSERT_TRUE(reused.frame(0.1, nullptr).drawn);
    ASSERT_EQ(reused.engine(), engine);
    EXPECT_EQ(engine->layerSize(), QSize(24, 14));
    FractalFrameLoop& fresh = loop("c", "newton", layered);
    // Same clock and same start time as the reused loop: "stars" moves with time, so different
    // instants would give different pictures.
    ASSERT_TRUE(fresh.frame(0.1, nullptr).drawn);
    // Without this the comparison below could be between an engine and itself.
    ASSERT_NE(fresh.engine(), engine);
    EXPECT_EQ(readTarget(ctx.gl(), *reused.engine()), readTarget(ctx.gl(), *fresh.engine()));
    pool.trimIdle();
    EXPECT_EQ(engine->targetSize(), QSize(24, 14)) << "engines in use keep theirs";
}

TEST_F(FrameLoopTest, StillGeneratorDrawsAgainAfterTheContextCameBack) {
    FractalFrameLoop& l = loop("a", "newton");
    ASSERT_TRUE(l.frame(0.0, nullptr).drawn);
    const QImage before = readTarget(ctx.gl(), *l.engine());
    // Shows the loop at rest, so the draw after the restore can only come from the lost picture
    // and not from a pending change.
    EXPECT_EQ(run(l, 5, 0.1), 0);
    pool.contextLost(true);
    ctx.recreate();
    pool.contextRestored();
    // No setSurface call comes in between: the loop must notice by itself that its picture is
    // gone, draw once and rest again.
    EXPECT_TRUE(l.frame(0.5, nullptr).drawn);
    EXPECT_EQ(readTarget(ctx.gl(), *l.engine()), before);
    EXPECT_EQ(run(l, 5, 0.6), 0);
}

TEST_F(FrameLoopTest, ClockIsSecondsSinceStartTimesSpeed) {
    // Two loops started at different instants draw the same picture at the
    // same clock.
    FractalParams params = paramsOfSize(16, 10);
    params.speed = 2.0;
    auto& a = loop("a", "aurora", params);
    a.frame(3.0, nullptr);
    const QImage atThree = readTarget(ctx.gl(), *a.engine());
    // Started at 10 and drawn at 13, against 0 and 3 above: (13 - 10) * 2 and (3 - 0) * 2 both
    // give a generator time of 6.
    loops.push_back(std::make_unique<FractalFrameLoop>(pool, "b", 10.0, nullptr));
    loops.back()->setSurface("b", "aurora", params);
    loops.back()->frame(13.0, nullptr);
    EXPECT_EQ(readTarget(ctx.gl(), *loops.back()->engine()), atThree);
    // And that is time 6 of the generator.
    FractalEngine engine;
    engine.initialize();
    engine.setTargetSize(16, 10);
    EngineFrame frame;
    // These uniforms are built directly, so the time passed is already the product of elapsed
    // seconds and speed, and the parameters leave speed at its default.
    frame.layerA = {"aurora", buildUniforms("aurora", paramsOfSize(16, 10), 6.0, nullptr), {}};
    engine.render(frame);
    EXPECT_EQ(readTarget(ctx.gl(), engine), atThree);
    engine.dispose();
}

TEST_F(FrameLoopTest, BeatTriggerChangesWhatIsDrawnNotTheSettings) {
    FractalParams params = paramsOfSize(16, 10);
    params.triggerEvery = 4;
    params.triggerAction = "palette";
    FractalFrameLoop& l = loop("a", "mandelbrot", params);
    AudioFeatures silentBeat; // every level 0: only the beat counts
    // Beats 0 to 3 form group 0, 4 to 7 group 1 and 8 to 11 group 2, so 9 / 4 = 2 in whole numbers
    // is what gets added to the palette.
    silentBeat.beatIndex = 9; // third group of four beats: palette 0 + 2
    ASSERT_TRUE(l.frame(0.0, &silentBeat).drawn);
    const QImage drawn = readTarget(ctx.gl(), *l.engine());

    FractalEngine reference;
    FractalParams expected = params;
    // The reference is drawn without audio, so its trigger settings have no beat to act on and the
    // palette must be set by hand.
    expected.paletteId = 2;
    EXPECT_EQ(drawn, renderPicture(ctx.gl(), reference, "mandelbrot", expected));
    reference.dispose();
}
