// Interface-thread cost of a cue's fade in the window: ten colour surfaces
// fading their opacity and effects, the "Cues" tab shown, 1280 × 800 under
// Xvfb. Figures are the interface thread's CPU time.
//   FadeFrame: a whole display frame during the fade (the fade's step, the
//     store's listeners, the panel and the output's pass), from one drawn
//     frame to the next; also, as `step_us`, the fade's own step alone
//     (CueDirector::tick: the step, its dispatch and every listener).
//   BareFrame: the same window redrawing the same scene with no fade: the
//     reference the fade's frames are read against.
//   SliderFrame: one opacity change per frame, as dragging a slider makes:
//     the nearest thing the interface already does every frame; its
//     dispatch alone (listeners included) as `dispatch_us`.
//   StepAlone: the fade's step and its dispatch into a store with no
//     listener: the fade's own maths.
//   FadeStart: the frame that starts a fade: GO's own cost (`start_us`) and
//     the gap from the drawn frame before to the one after, in frames of the
//     bare run (1 means no frame dropped).
// Goal: step under 1 ms, no frame dropped at the start.

#include "window_bench_support.hpp"
#include "render/output_surface_format.hpp"
#include "scene/cue_fade.hpp"
#include "scene/scene_store.hpp"
#include "ui/cue_director.hpp"
#include "ui/main_window.hpp"
#include "ui/output_view.hpp"
#include "ui/theme.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace {

using namespace velmora;

double threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// Ten surfaces and two cues: everything at full, and everything dimmed,
// brightened and blurred, each with a 30 s fade (longer than any run).
Scene fadeScene() {
    Scene scene = colourSurfaces(10);
    Scene dim = scene;
    for (auto& s : dim.surfaces) {
        Surface copy = *s;
        copy.opacity = 0.2;
        copy.effects.brightness = 1.8;
        copy.effects.blur = 0.5;
        s = std::make_shared<const Surface>(copy);
    }
    Cue full = captureCue(scene, "c1", "Plein feu", false);
    Cue dimmed = captureCue(dim, "c2", "Pénombre", false);
    full.fade = dimmed.fade = 30.0;
    scene.cues = {std::make_shared<const Cue>(full), std::make_shared<const Cue>(dimmed)};
    return scene;
}

struct Window {
    NoDialogs dialogs;
    SceneStore store{fadeScene()};
    MainWindow window{store, dialogs, {false, false}};
    QEventLoop loop;
    QTimer guard;

    Window() {
        window.resize(1280, 800);
        window.show();
        window.selectTab(3);
        for (int i = 0; i < 100; ++i) QApplication::processEvents();
        QObject::connect(&window.outputView(), &OutputView::frameDrawn, &loop, [this] { loop.quit(); });
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [this] { loop.quit(); });
    }
    // Until the next drawn frame; false when none came.
    bool nextFrame() {
        guard.start(2000);
        loop.exec();
        return guard.isActive();
    }
};

std::map<std::string, double> figures;

void frames(benchmark::State& state, const char* name, bool fade, bool slider) {
    Window w;
    CueDirector& cues = w.window.cues();
    if (fade) cues.goTo(1);
    const std::string id = w.store.scene()->surfaces.front()->id;
    std::vector<double> frameUs, stepUs;
    int n = 0;
    w.nextFrame();
    for (auto _ : state) {
        const double start = threadCpuMicroseconds();
        if (fade) {
            // The frame's own tick already ran inside the loop; this one is
            // the step the next frame would make, timed alone.
            const double before = threadCpuMicroseconds();
            cues.tick();
            stepUs.push_back(threadCpuMicroseconds() - before);
            if (!cues.fading()) cues.goTo(n % 2 == 0 ? 0 : 1);
        } else if (slider) {
            const double before = threadCpuMicroseconds();
            w.store.dispatch(action::SetSurfaceOpacity{id, (n % 2) ? 0.4 : 0.6, true});
            stepUs.push_back(threadCpuMicroseconds() - before);
        }
        w.window.outputView().update();
        if (!w.nextFrame()) {
            state.SkipWithError("no frame was drawn");
            break;
        }
        const double us = threadCpuMicroseconds() - start;
        frameUs.push_back(us);
        state.SetIterationTime(us / 1e6);
        ++n;
    }
    state.counters["frame_us"] = median(frameUs);
    state.counters["frame_worst_us"] = worst(frameUs);
    figures[std::string(name) + "_frame"] = median(frameUs);
    if (fade) {
        state.counters["step_us"] = median(stepUs);
        state.counters["step_worst_us"] = worst(stepUs);
        figures["step"] = median(stepUs);
        figures["step_worst"] = worst(stepUs);
    }
    if (slider) {
        state.counters["dispatch_us"] = median(stepUs);
        figures["slider_frame"] = median(frameUs);
        figures["slider_dispatch"] = median(stepUs);
    }
}

void BM_FadeFrame(benchmark::State& state) { frames(state, "fade", true, false); }
void BM_BareFrame(benchmark::State& state) { frames(state, "bare", false, false); }
void BM_SliderFrame(benchmark::State& state) { frames(state, "slider", false, true); }

void BM_FadeStart(benchmark::State& state) {
    Window w;
    CueDirector& cues = w.window.cues();
    QElapsedTimer wall;
    wall.start();
    std::vector<double> bareGaps, startGaps, startUs;
    int n = 0;
    for (auto _ : state) {
        // A few plain frames to know the frame interval of this run...
        for (int i = 0; i < 5; ++i) {
            w.window.outputView().update();
            const qint64 t0 = wall.nsecsElapsed();
            w.nextFrame();
            bareGaps.push_back(static_cast<double>(wall.nsecsElapsed() - t0) / 1e6);
        }
        // ...then GO right after a drawn frame, and the gap to the next one.
        const qint64 t0 = wall.nsecsElapsed();
        const double cpu = threadCpuMicroseconds();
        cues.goTo(n++ % 2 == 0 ? 1 : 0);
        startUs.push_back(threadCpuMicroseconds() - cpu);
        w.nextFrame();
        const double gap = static_cast<double>(wall.nsecsElapsed() - t0) / 1e6;
        startGaps.push_back(gap);
        state.SetIterationTime(gap / 1e3);
    }
    const double frame = median(bareGaps);
    state.counters["start_us"] = median(startUs);
    state.counters["start_worst_us"] = worst(startUs);
    state.counters["frame_ms"] = frame;
    state.counters["start_gap_ms"] = median(startGaps);
    state.counters["start_gap_frames"] = frame > 0 ? median(startGaps) / frame : 0.0;
    figures["start_us"] = median(startUs);
    figures["start_gap_frames"] = frame > 0 ? median(startGaps) / frame : 0.0;
    figures["start_gap_worst_frames"] = frame > 0 ? worst(startGaps) / frame : 0.0;
}

// The fade's maths alone, no window: one step of ten surfaces laid into a
// store nobody listens to.
void BM_StepAlone(benchmark::State& state) {
    SceneStore store(fadeScene());
    std::optional<CueFade> fade(std::in_place, *store.scene(), *store.scene()->cues[1]);
    double t = 0.0;
    std::size_t next = 0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        if (t > 30.0) { // the other way back, so that there is always something to move
            t = 0.0;
            fade.emplace(*store.scene(), *store.scene()->cues[next]);
            next = 1 - next;
        }
        auto step = fade->step(*store.scene(), t);
        step.coalesce = true;
        store.dispatch(step);
    }
}

BENCHMARK(BM_StepAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SliderFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_FadeFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_FadeStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv) {
    velmora::useOutputSurfaceFormat();
    QApplication app(argc, argv);
    app.setStyleSheet(velmora::theme::styleSheet());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto f = [](const char* k) { return figures.count(k) ? figures[k] : 0.0; };
    const double bare = f("bare_frame");
    if (bare > 0 && f("fade_frame") > 0) {
        std::printf("Fade of ten surfaces, interface thread per display frame: whole frame %.0f us against a bare frame "
                    "%.0f us (x%.2f) and a slider drag's frame %.0f us (x%.2f); the fade's own step %.0f us "
                    "(worst %.0f us; goal under 1000 us) against one slider change's dispatch %.0f us (x%.2f)\n",
                    f("fade_frame"), bare, f("fade_frame") / bare, f("slider_frame"),
                    f("slider_frame") > 0 ? f("fade_frame") / f("slider_frame") : 0.0, f("step"), f("step_worst"), f("slider_dispatch"),
                    f("slider_dispatch") > 0 ? f("step") / f("slider_dispatch") : 0.0);
    }
    if (f("start_gap_frames") > 0) {
        std::printf("Start of a fade: GO costs %.0f us; the next frame comes after %.2f frame intervals of the bare run "
                    "(worst %.2f; 1 = no frame dropped)\n",
                    f("start_us"), f("start_gap_frames"), f("start_gap_worst_frames"));
    }
    return 0;
}
