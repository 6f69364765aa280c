// Latency of a MIDI controller, at 640 × 360: from a control change leaving
// a controller's port (RtMidi's virtual port on a private JACK server with
// its dummy driver, 128 frames at 48 kHz) to the frame that shows its change
// being drawn (the output's swap), against the same change made by a direct
// dispatch to the store in the same run. The difference is what JACK,
// RtMidi, the wake-up of the interface thread, the mapping and the bridge
// add; the goal is for the whole to stay under one display frame (16,7 ms at
// 60 Hz) plus 2 ms.
//   MidiToFrame: a CC 7 sent, then the event loop until the changed frame is drawn.
//   DirectToFrame: store.dispatch, then the same wait.
// Run under a display (xvfb-run); jackd (Debian's jackd2) must be installed.
// After the benchmarks, one line compares the medians.

#include "window_bench_support.hpp"
#include "../tests/support/jack_server.hpp"
#include "../tests/support/midi_peer.hpp"
#include "host/key_value_store.hpp"
#include "render/output_surface_format.hpp"
#include "scene/scene_store.hpp"
#include "ui/main_window.hpp"
#include "ui/output_view.hpp"
#include "ui/remote/midi_control.hpp"
#include "ui/theme.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace velmora;

testing::JackServer* jack = nullptr;
std::vector<double> midiMs;
std::vector<double> directMs;

// The value at `fraction` (0,5 the median) of the sorted times.
double at(std::vector<double> v, double fraction) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * fraction))];
}

void toFrame(benchmark::State& state, bool overMidi) {
    if (!jack || !jack->ready()) {
        state.SkipWithError("jackd -d dummy did not start");
        return;
    }
    NoDialogs dialogs;
    QTemporaryDir folder;
    KeyValueStore storage(std::filesystem::path(folder.path().toStdString()));
    testing::MidiPeer peer;
    MidiMapping fader;
    fader.number = 7;
    fader.address = "/velmora/surface/1/opacity";
    storage.write(kMidiSettingsKey, writeMidiSettings({testing::MidiPeer::kLabel, {fader}}));
    SceneStore store(colourSurfaces(3));
    MainWindow window(store, dialogs, {false, false});
    MidiControl midi(storage);
    midi.attach(store, window);
    window.resize(640, 360);
    window.show();
    for (int i = 0; i < 100; ++i) QApplication::processEvents();
    // JACK joins the ports at its next cycle: wait until a message arrives.
    QElapsedTimer linking;
    linking.start();
    while (midi.counts().ignored == 0 && linking.elapsed() < 5000) {
        peer.cc(119, 0, 15);
        QEventLoop wait;
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (!midi.isConnected() || midi.counts().ignored == 0) {
        state.SkipWithError("the controller's messages never arrived");
        return;
    }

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
    std::vector<double>& times = overMidi ? midiMs : directMs;
    times.clear();
    int step = 0;
    for (auto _ : state) {
        // Opacities 0,20 .. 0,80 in turn (CC 25, 51, 76, 102 held in
        // hundredths): every change is a new picture.
        const int k = step++ % 4;
        wanted = static_cast<double>(2 + 2 * k) / 10.0;
        const int value = static_cast<int>(wanted * 127.0 + 0.5);
        QElapsedTimer clock;
        clock.start();
        if (overMidi) {
            peer.cc(7, value);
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
    state.counters["median_ms"] = at(times, 0.5);
    state.counters["p95_ms"] = at(times, 0.95);
    midi.detach();
}

void BM_MidiToFrame(benchmark::State& state) { toFrame(state, true); }
void BM_DirectToFrame(benchmark::State& state) { toFrame(state, false); }

BENCHMARK(BM_MidiToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_DirectToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char** argv) {
    velmora::useOutputSurfaceFormat();
    QApplication app(argc, argv);
    app.setStyleSheet(velmora::theme::styleSheet());
    auto server = std::make_unique<testing::JackServer>();
    jack = server.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!midiMs.empty() && !directMs.empty()) {
        const double m = at(midiMs, 0.5);
        const double d = at(directMs, 0.5);
        std::printf("MIDI control change to drawn frame, 640 x 360: median %.2f ms (p95 %.2f ms); direct dispatch: median %.2f ms "
                    "(p95 %.2f ms); MIDI adds %.2f ms (x%.2f); goal: under 16.7 + 2 ms\n",
                    m, at(midiMs, 0.95), d, at(directMs, 0.95), m - d, d > 0 ? m / d : 0.0);
    }
    jack = nullptr;
    return 0;
}
