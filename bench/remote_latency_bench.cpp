// Latency of the remote control, at 640 × 360: from an OSC message leaving a
// liblo client on loopback to the frame that shows its change being drawn
// (the output's swap), against the same change made by a direct dispatch to
// the store in the same run. The difference is what the socket, the packet
// reading, the address space and the bridge add; the goal is for the whole
// to stay under one display frame (16,7 ms at 60 Hz) plus 2 ms.
//   OscToFrame: lo_send, then the event loop until the changed frame is drawn.
//   DirectToFrame: store.dispatch, then the same wait.
// Run under a display (xvfb-run); the times are wall-clock per change. After
// the benchmarks, one line compares the medians.

#include "window_bench_support.hpp"
#include "host/key_value_store.hpp"
#include "render/output_surface_format.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/main_window.hpp"
#include "ui/output_view.hpp"
#include "ui/remote/remote_control.hpp"
#include "ui/theme.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <lo/lo.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace velmora;

std::vector<double> oscTimes;
std::vector<double> directTimes;

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile95(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

void toFrame(benchmark::State& state, bool overOsc) {
    NoDialogs dialogs;
    QTemporaryDir folder;
    KeyValueStore storage(std::filesystem::path(folder.path().toStdString()));
    SceneStore store(colourSurfaces(3));
    MainWindow window(store, dialogs, {false, false});
    RemoteControl remote(storage);
    remote.attach(store, window);
    remote.listenForThisRun(0);
    window.resize(640, 360);
    window.show();
    for (int i = 0; i < 100; ++i) QApplication::processEvents();
    lo_address client = lo_address_new("127.0.0.1", std::to_string(remote.server().boundPort()).c_str());

    // The top row of the list is the last surface.
    const std::string id = store.scene()->surfaces.back()->id;
    const auto opacity = [&] { return store.scene()->surfaces.back()->opacity; };
    QEventLoop loop;
    double wanted = 0.0;
    QObject::connect(&window.outputView(), &OutputView::frameDrawn, &loop, [&] {
        if (opacity() == wanted) loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.quit(); });
    std::vector<double>& times = overOsc ? oscTimes : directTimes;
    times.clear();
    int step = 0;
    for (auto _ : state) {
        // Opacities 0,20 .. 0,80 in turn: every change is a new picture.
        wanted = static_cast<double>(2 + 2 * (step++ % 4)) / 10.0;
        QElapsedTimer clock;
        clock.start();
        if (overOsc) {
            lo_send(client, "/velmora/surface/1/opacity", "f", static_cast<float>(wanted));
        } else {
            store.dispatch(action::SetSurfaceOpacity{id, wanted, false});
        }
        guard.start(2000);
        loop.exec();
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (opacity() != wanted) {
            state.SkipWithError("the change was never drawn");
            break;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000.0);
    }
    state.counters["median_ms"] = median(times);
    state.counters["p95_ms"] = percentile95(times);
    lo_address_free(client);
    remote.detach();
}

void BM_OscToFrame(benchmark::State& state) { toFrame(state, true); }
void BM_DirectToFrame(benchmark::State& state) { toFrame(state, false); }

BENCHMARK(BM_OscToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_DirectToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char** argv) {
    velmora::useOutputSurfaceFormat();
    QApplication app(argc, argv);
    app.setStyleSheet(velmora::theme::styleSheet());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double osc = median(oscTimes);
    const double direct = median(directTimes);
    if (!oscTimes.empty() && !directTimes.empty()) {
        std::printf("OSC message to drawn frame, 640 x 360: median %.2f ms (p95 %.2f ms); direct dispatch: median %.2f ms "
                    "(p95 %.2f ms); OSC adds %.2f ms (x%.2f); goal: under 16.7 + 2 ms\n",
                    osc, percentile95(oscTimes), direct, percentile95(directTimes), osc - direct, direct > 0 ? osc / direct : 0.0);
    }
    return 0;
}
