// The output's generators on their render thread, in a real window on a real
// OpenGL 3.3 context: the same pictures as drawn on the interface thread, an
// interface that repaints while a frame is being drawn, and a window closed or
// given a new context in the middle of a frame. Needs an X display (Xvfb).

#include "ui_test_support.hpp"

#include "ui/output_view.hpp"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr QSize kWindow(320, 200);

// One full-frame generator surface, and a colour surface over its left edge
// whose selection the tests change.
ScenePtr generatorScene(const std::string& generator, int renderWidth, int renderHeight, double iterations) {
    FractalParams params;
    params.renderWidth = renderWidth;
    params.renderHeight = renderHeight;
    params.values = {{"iterations", iterations}};
    params.zoom = 1.6;
    params.centerX = -0.6;
    Surface gen = newSurface("gen", "Fractale", true, fullFramePoints());
    gen.source = std::make_shared<const SurfaceSource>(fractalSource(generator, params));
    gen.pristine = false;
    Surface side = newSurface("side", "Bord", true, {{0.0, 0.0}, {0.1, 0.0}, {0.1, 1.0}, {0.0, 1.0}});
    side.source = std::make_shared<const SurfaceSource>(colorSource("#336699"));
    side.pristine = false;
    Scene scene;
    scene.surfaces = {std::make_shared<const Surface>(gen), std::make_shared<const Surface>(side)};
    scene.activeSurfaceId = "gen";
    return std::make_shared<const Scene>(scene);
}

// An output view alone in a window of its own, shown at once or later.
struct Output {
    explicit Output(OutputView::GeneratorDrawing drawing, bool shown = true) : app((uiApp(), 0)), window(new QWidget) {
        window->resize(kWindow);
        view = new OutputView(window.get(), drawing);
        view->setGeometry(QRect(QPoint(), kWindow));
        if (shown) show();
    }
    void show() {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Waits for the generator's first frame to be on screen.
    bool firstFrame() {
        return processUntil([&] {
            const auto stats = view->compositorStats();
            return view->generatorFramesDrawn() > 0 && stats && stats->bySourceType.video > 0;
        });
    }
    int app;
    std::unique_ptr<QWidget> window;
    OutputView* view = nullptr;
};

// A gate the render thread stops at before one chosen display frame.
struct FrameGate {
    void install(GeneratorThread& thread, int stopBefore) {
        thread.setFrameStartHook([this, stopBefore] {
            if (++frames != stopBefore) return;
            entered.release();
            proceed.acquire();
        });
    }
    bool waitEntered() {
        bool got = false;
        return processUntil([&] { return got || (got = entered.tryAcquire()); });
    }
    std::atomic<int> frames{0};
    QSemaphore entered;
    QSemaphore proceed;
};

// The scene's picture with the generators drawn in the output's own context.
QImage drawnOnTheInterfaceThread(const ScenePtr& scene) {
    Output here(OutputView::GeneratorDrawing::InterfaceThread);
    here.view->setScene(scene, false);
    EXPECT_TRUE(here.firstFrame());
    return here.view->grabFramebuffer();
}

} // namespace

// Architecture changes, pictures do not: a still generator drawn on the
// render thread lands on the output exactly as one drawn in the output's own
// context does.
TEST(GeneratorThread, DrawsTheSamePicturesAsTheInterfaceThread) {
    const ScenePtr scene = generatorScene("mandelbrot", 160, 100, 200);
    const QImage expected = drawnOnTheInterfaceThread(scene);

    Output threaded(OutputView::GeneratorDrawing::RenderThread);
    ASSERT_NE(threaded.view->generatorThread(), nullptr);
    threaded.view->setScene(scene, false);
    ASSERT_TRUE(threaded.firstFrame());
    EXPECT_EQ(threaded.view->grabFramebuffer(), expected);
    // A still generator draws once, then nothing.
    const long drawn = threaded.view->generatorFramesDrawn();
    processUntil([] { return false; }, 300);
    EXPECT_EQ(threaded.view->generatorFramesDrawn(), drawn);
}

// While the render thread is held in the middle of a frame, scene changes
// are still drawn and swapped: the interface never waits for a generator.
TEST(GeneratorThread, TheOutputRepaintsWhileAGeneratorFrameIsBeingDrawn) {
    FrameGate gate; // outlives the thread that calls it
    Output out(OutputView::GeneratorDrawing::RenderThread);
    gate.install(*out.view->generatorThread(), 3);
    out.view->setScene(generatorScene("tunnel", 96, 60, 100), true);
    ASSERT_TRUE(gate.waitEntered());

    QSignalSpy swaps(out.view, &OutputView::frameDrawn);
    const int renders = out.view->compositorStats()->renderCount;
    const long drawn = out.view->generatorFramesDrawn();
    for (const char* active : {"side", "gen", "side"}) {
        Scene changed = *generatorScene("tunnel", 96, 60, 100);
        changed.activeSurfaceId = active;
        out.view->setScene(std::make_shared<const Scene>(changed), true); // the grid shows the selection
        const int before = static_cast<int>(swaps.count());
        ASSERT_TRUE(processUntil([&] { return swaps.count() > before; })) << active;
    }
    EXPECT_GT(out.view->compositorStats()->renderCount, renders);
    EXPECT_EQ(out.view->generatorFramesDrawn(), drawn) << "the generator is still held";

    gate.proceed.release();
    EXPECT_TRUE(processUntil([&] { return out.view->generatorFramesDrawn() > drawn + 2; })) << "and goes on";
}

// The window goes away while a heavy frame is being drawn: the frame is
// finished on its thread, the thread's context and objects are freed, and no
// report reaches the destroyed view.
TEST(GeneratorThread, ClosingTheWindowWhileAFrameIsBeingDrawnEndsCleanly) {
    FrameGate gate;
    auto out = std::make_unique<Output>(OutputView::GeneratorDrawing::RenderThread);
    gate.install(*out->view->generatorThread(), 1);
    out->view->setScene(generatorScene("mandelbrot", 640, 400, 1500), false);
    ASSERT_TRUE(gate.waitEntered());
    gate.proceed.release(); // the frame is drawn from here on...
    out.reset();            // ...while the window closes
    processUntil([] { return false; }, 200); // anything still queued for it would run now
    EXPECT_EQ(gate.frames.load(), 1);
}

// Quitting does not wait for a frame nobody will see: asked to stop while a
// frame is about to be drawn, the thread leaves it unfinished and ends.
TEST(GeneratorThread, AStopLeavesTheFrameBeingDrawn) {
    FrameGate gate;
    auto out = std::make_unique<Output>(OutputView::GeneratorDrawing::RenderThread);
    GeneratorThread& thread = *out->view->generatorThread();
    gate.install(thread, 1);
    // A costly frame: many bands at this size and depth.
    out->view->setScene(generatorScene("mandelbrot", 1280, 800, 3000), false);
    ASSERT_TRUE(gate.waitEntered());
    thread.requestStop();
    gate.proceed.release();
    ASSERT_TRUE(processUntil([&] { return thread.hasEnded(); }));
    EXPECT_EQ(thread.framesDrawn(), 0) << "the frame was drawn to its end";
    out.reset();
}

// The output's context is replaced (the window moved to another screen) while
// the render thread draws: the thread follows to a context sharing the new
// one and the picture comes back, the same as before. The same when the
// thread started in a context of its own before the output had one.
TEST(GeneratorThread, AContextRebuildDuringDrawingRecovers) {
    const ScenePtr scene = generatorScene("mandelbrot", 480, 300, 1500);
    const QImage expected = drawnOnTheInterfaceThread(scene);

    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "started early" : "started with the output");
        FrameGate gate;
        Output out(OutputView::GeneratorDrawing::RenderThread, false);
        OutputView* view = out.view;
        gate.install(*view->generatorThread(), early ? 2 : 1);
        if (early) {
            view->startGeneratorsEarly();
            view->offerGeneratorContext();
        }
        out.show();
        QSignalSpy errors(view, &OutputView::mediaError);
        QSignalSpy failures(view, &OutputView::renderFailed);
        view->setScene(scene, false);
        ASSERT_TRUE(gate.waitEntered());
        gate.proceed.release();
        view->rebuildContext();

        EXPECT_TRUE(processUntil([&] { return view->grabFramebuffer() == expected; }));
        EXPECT_EQ(errors.count(), 0);
        EXPECT_EQ(failures.count(), 0);
    }
}

// At start the render thread makes its context before the window has one and
// draws the scene in it; the output's context, made later, joins that
// context's group: the first picture already has the generator, the thread
// is not moved to another context (a still generator is drawn once), and the
// application's share context goes with the view.
TEST(GeneratorThread, DrawsTheFirstFramesBeforeTheOutputHasAContext) {
    const ScenePtr scene = generatorScene("mandelbrot", 160, 100, 200);
    const QImage expected = drawnOnTheInterfaceThread(scene);
    ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr);

    {
        Output out(OutputView::GeneratorDrawing::RenderThread, false);
        OutputView* view = out.view;
        view->startGeneratorsEarly();
        view->setScene(scene, false);
        view->offerGeneratorContext();
        EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
        view->takeFirstGeneratorFrame(std::chrono::seconds(30));
        EXPECT_EQ(view->generatorFramesDrawn(), 1);
        EXPECT_TRUE(view->pictures().count("gen")) << "the report is taken in before the first paint";

        std::optional<CompositorStats> first;
        QObject::connect(view, &OutputView::frameDrawn, view, [&] {
            if (!first) first = view->compositorStats();
        });
        out.show();
        ASSERT_TRUE(processUntil([&] { return first.has_value(); }));
        EXPECT_GT(first->bySourceType.video, 0) << "the generator is in the first picture";
        EXPECT_EQ(view->grabFramebuffer(), expected);
        processUntil([] { return false; }, 300);
        EXPECT_EQ(view->generatorFramesDrawn(), 1);
    }
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
}

// A second view started early while the first holds the application's share
// context cannot offer its own: its early frames are in a group the output
// does not join, so the thread moves to a context sharing the output's and
// draws again, and the picture is the same.
TEST(GeneratorThread, AnEarlyContextTheOutputDoesNotJoinIsLeftForOneThatDoes) {
    const ScenePtr scene = generatorScene("mandelbrot", 160, 100, 200);
    const QImage expected = drawnOnTheInterfaceThread(scene);

    Output holder(OutputView::GeneratorDrawing::RenderThread, false);
    holder.view->startGeneratorsEarly();
    holder.view->offerGeneratorContext();
    ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);

    Output out(OutputView::GeneratorDrawing::RenderThread, false);
    OutputView* view = out.view;
    view->startGeneratorsEarly();
    view->setScene(scene, false);
    view->offerGeneratorContext();
    view->takeFirstGeneratorFrame(std::chrono::seconds(30));
    EXPECT_EQ(view->generatorFramesDrawn(), 1);
    out.show();
    EXPECT_TRUE(processUntil([&] { return view->generatorFramesDrawn() == 2 && view->grabFramebuffer() == expected; }));
}

// The program's own start, with the panel built after the first frame: the
// demonstration's generators reach the output, "Relancer l'interface" hands
// the share context over to the new window's thread, and nothing of it is
// left once the session ends.
TEST(GeneratorThread, TheProgramsStartSharesItsGeneratorsAcrossAReload) {
    uiApp();
    SessionGround ground;
    MainWindow::Options options{false, false};
    options.deferPanel = true;
    options.earlyGenerators = true;
    const auto showsTheGenerators = [](AppSession& session) {
        return processUntil([&] {
            const auto stats = session.window().outputView().compositorStats();
            return stats && stats->bySourceType.video == 3 && session.window().projectTab();
        }, 30'000);
    };
    // Under the sanitizers, a share context left behind by the first window
    // would be read here after it was freed.
    const auto outputJoinedTheShareContext = [](AppSession& session) {
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        return shared && QOpenGLContext::areSharing(shared, session.window().outputView().context());
    };
    {
        AppSession session(ground.storage, ground.dialogs, options);
        ASSERT_TRUE(showsTheGenerators(session));
        EXPECT_TRUE(outputJoinedTheShareContext(session));
        session.reload();
        ASSERT_TRUE(showsTheGenerators(session));
        EXPECT_TRUE(outputJoinedTheShareContext(session)) << "the new window's thread offers its own";
    }
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
}
