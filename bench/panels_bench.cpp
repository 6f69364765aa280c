// Interface-thread cost of keeping the scene list in step with the scene, in
// microseconds of the interface thread's CPU time per change (goal: well
// under 2 ms).
//   BareDispatch: the change dispatched to a store nobody listens to: the
//     reference the lists' share is read against.
//   BareDispatchAndEvents: the same, then a turn of the event loop with the
//     empty side panel shown: what the loop costs without any list.
//   SurfaceListOpacityChange: 10 surfaces; one opacity change dispatched,
//     the list refreshed (showScene) and a turn of the event loop for its
//     layout and painting.
//   SurfaceListRefreshOnly: the same without the turn of the loop: the
//     list's own work (dispatch and showScene), its painting left out.
//   SurfaceListSliderDrag: the same change made by the user: one pointer
//     move of a held opacity slider (move event, dispatch, refresh, loop).
//   ZoneListShapeChange: 8 zones; the active zone's radius changed,
//     refreshed and a turn of the loop.
//   EverythingOpenOpacityChange: what the window refreshes besides the
//     output after one opacity change of the active surface: both lists
//     (the zones page hidden behind the surfaces one, as in the window) and
//     the image-settings and mask panels open on that surface, in a
//     1280 × 800 window; then a turn of the loop.
// Every list case also reports, as counters, its own figure (list_us), the
// bare dispatch measured beside it (bare_us) and their ratio.

#include "window_bench_support.hpp"
#include "slider_handle.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/panels/settings_panels.hpp"
#include "ui/panels/surface_list.hpp"
#include "ui/panels/zone_list.hpp"
#include "ui/theme.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

using namespace velmora;

double threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

std::string numbered(const char* prefix, std::size_t i) { return std::string(prefix).append(std::to_string(i)); }

// Ten surfaces of every source kind, eight zones; the last surface and the
// first zone (a circle) active.
Scene busyScene() {
    Scene scene;
    for (std::size_t i = 0; i < 10; ++i) {
        Surface s = newSurface(numbered("s", i), defaultSurfaceName(i), true, placementPoints(i));
        switch (i % 4) {
        case 0: s.source = std::make_shared<const SurfaceSource>(colorSource("#336699")); break;
        case 1: s.source = std::make_shared<const SurfaceSource>(videoSource("/films/plage.mp4")); break;
        case 2: s.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", {})); break;
        default: break;
        }
        if (i % 3 == 0) s.mask = std::make_shared<const SurfaceMask>(newShapeMask());
        scene.surfaces.push_back(std::make_shared<const Surface>(std::move(s)));
    }
    for (std::size_t i = 0; i < 8; ++i) {
        ExclusionZone z = newZone(numbered("z", i), defaultZoneName(i));
        z.shape = CircleShape{0.1 + 0.1 * static_cast<double>(i), 0.5, 0.05};
        scene.masks.push_back(std::make_shared<const ExclusionZone>(std::move(z)));
    }
    scene.activeSurfaceId = "s9";
    scene.activeMaskId = "z0";
    return scene;
}

// Two opacities a change alternates between, so that every dispatch changes
// the scene.
double opacityAt(int step) { return step % 2 ? 0.5 : 0.51; }

// The bare dispatch, timed beside a list case for its ratio.
double bareDispatchMicroseconds() {
    SceneStore store(busyScene());
    constexpr int kRuns = 2000;
    const double start = threadCpuMicroseconds();
    for (int i = 0; i < kRuns; ++i) store.dispatch(action::SetSurfaceOpacity{"s5", opacityAt(i)});
    return (threadCpuMicroseconds() - start) / kRuns;
}

// The side panel's column at its real size, with the application's style.
struct Panel {
    QWidget host;
    Panel() {
        host.setObjectName(QStringLiteral("floating-panel"));
        host.setAttribute(Qt::WA_StyledBackground, true);
        host.resize(304, 700);
    }
    void show(QWidget* content) {
        if (content) content->setGeometry(0, 0, 304, 700);
        host.show();
        for (int i = 0; i < 50; ++i) QApplication::processEvents();
    }
};

void report(benchmark::State& state, double listMicroseconds) {
    const double bare = bareDispatchMicroseconds();
    state.counters["list_us"] = listMicroseconds;
    state.counters["bare_us"] = bare;
    state.counters["ratio"] = bare > 0 ? listMicroseconds / bare : 0.0;
}

void BM_BareDispatch(benchmark::State& state) {
    SceneStore store(busyScene());
    int step = 0;
    for (auto _ : state) store.dispatch(action::SetSurfaceOpacity{"s5", opacityAt(step++)});
}

void BM_BareDispatchAndEvents(benchmark::State& state) {
    SceneStore store(busyScene());
    Panel panel;
    panel.show(nullptr);
    int step = 0;
    for (auto _ : state) {
        store.dispatch(action::SetSurfaceOpacity{"s5", opacityAt(step++)});
        QApplication::processEvents();
    }
}

void surfaceListChange(benchmark::State& state, bool withEvents) {
    NoDialogs dialogs;
    SceneStore store(busyScene());
    Panel panel;
    auto* list = new SurfaceList(store, dialogs, {}, &panel.host);
    store.subscribe([list](const AppState&, const AppState& after) { list->showScene(*after.scene); });
    panel.show(list);
    int step = 0;
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        store.dispatch(action::SetSurfaceOpacity{"s5", opacityAt(step++)});
        if (withEvents) QApplication::processEvents();
    }
    report(state, (threadCpuMicroseconds() - start) / static_cast<double>(state.iterations()));
}

void BM_SurfaceListOpacityChange(benchmark::State& state) { surfaceListChange(state, true); }
void BM_SurfaceListRefreshOnly(benchmark::State& state) { surfaceListChange(state, false); }

QSlider* opacitySliderOf(QWidget& root, const QString& surfaceName) {
    for (auto* slider : root.findChildren<QSlider*>(QStringLiteral("scene-row__opacity"))) {
        if (slider->accessibleName() == QStringLiteral("Opacité de ") + surfaceName) return slider;
    }
    return nullptr;
}


void BM_SurfaceListSliderDrag(benchmark::State& state) {
    NoDialogs dialogs;
    Scene scene = busyScene();
    Surface half = *scene.surfaces[5];
    half.opacity = 0.5;
    scene.surfaces[5] = std::make_shared<const Surface>(half);
    SceneStore store(std::move(scene));
    Panel panel;
    auto* list = new SurfaceList(store, dialogs, {}, &panel.host);
    store.subscribe([list](const AppState&, const AppState& after) { list->showScene(*after.scene); });
    panel.show(list);
    QSlider* slider = opacitySliderOf(panel.host, QString::fromStdString(half.name));
    if (!slider || !slider->isVisible()) {
        state.SkipWithError("no visible opacity slider");
        return;
    }
    const QPointF grab = velmora::testing::sliderHandleCentre(slider);
    QMouseEvent press(QEvent::MouseButtonPress, grab, slider->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
    if (!slider->isSliderDown()) {
        state.SkipWithError("the slider did not take the press");
        return;
    }
    int step = 0;
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        // Back and forth by 12 px: every move changes the value.
        const QPointF at = grab + QPointF(step++ % 2 ? 12.0 : 0.0, 0.0);
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        QApplication::processEvents();
    }
    report(state, (threadCpuMicroseconds() - start) / static_cast<double>(state.iterations()));
    QMouseEvent release(QEvent::MouseButtonRelease, grab, slider->mapToGlobal(grab), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &release);
    state.counters["history"] = static_cast<double>(store.state().history.past.size());
}

void BM_ZoneListShapeChange(benchmark::State& state) {
    SceneStore store(busyScene());
    Panel panel;
    auto* list = new ZoneList(store, {}, &panel.host);
    store.subscribe([list](const AppState&, const AppState& after) { list->showScene(*after.scene); });
    panel.show(list);
    int step = 0;
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        store.dispatch(action::SetMaskShape{"z0", CircleShape{0.1, 0.5, step++ % 2 ? 0.05 : 0.06}});
        QApplication::processEvents();
    }
    report(state, (threadCpuMicroseconds() - start) / static_cast<double>(state.iterations()));
}

void BM_EverythingOpenOpacityChange(benchmark::State& state) {
    NoDialogs dialogs;
    SceneStore store(busyScene());
    QWidget window;
    window.resize(1280, 800);
    Panel panel;
    panel.host.setParent(&window);
    panel.host.move(12, 12);
    auto* surfaces = new SurfaceList(store, dialogs, {}, &panel.host);
    auto* zones = new ZoneList(store, {}, &panel.host);
    zones->hide();
    SettingsPanels panels(store, dialogs, &window);
    store.subscribe([&](const AppState&, const AppState& after) {
        surfaces->showScene(*after.scene);
        zones->showScene(*after.scene);
        panels.showState(after);
    });
    window.show();
    panel.show(surfaces);
    panels.open(SettingsPanels::Kind::Effects);
    panels.open(SettingsPanels::Kind::Mask);
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    int step = 0;
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        store.dispatch(action::SetSurfaceOpacity{"s9", opacityAt(step++)});
        QApplication::processEvents();
    }
    report(state, (threadCpuMicroseconds() - start) / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_BareDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDispatchAndEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurfaceListOpacityChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurfaceListRefreshOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurfaceListSliderDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoneListShapeChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EverythingOpenOpacityChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setStyleSheet(velmora::theme::styleSheet());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
