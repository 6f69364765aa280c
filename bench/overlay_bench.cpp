// Interface-thread cost of one pointer move of a corner drag, with 10
// surfaces and 8 zones in the scene, in microseconds per move (CPU: the
// interface thread's time).
//   Dispatch: the move event alone (clamp, snap, dispatch, every store
//     listener).
//   DispatchAndOverlayPaint: the same, then the whole overlay painted into an
//     image: its drawing cost without the window's composition.
//   DispatchAndDragAreaPaint: the same for the area a move repaints (the
//     dragged surface's bounds and 32 px around).
//   WholeFrame: the move event and a turn of the event loop, which repaints
//     the overlay and draws and composites the compositor's frame.
//   WholeFrameWithoutOverlay: the same corner changes dispatched straight to
//     the store with the overlay hidden: the baseline the overlay's share is
//     read against.
// Run under a display (xvfb-run); with a software OpenGL the frame figures are
// mostly the rasteriser's.

#include "window_bench_support.hpp"
#include "render/output_surface_format.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/canvas_overlay.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/main_window.hpp"
#include "ui/region_guard.hpp"
#include "ui/theme.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace velmora;

Scene busyScene() {
    Scene scene = colourSurfaces(10);
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        ExclusionZone z = newZone(std::string("z").append(n), std::string("Zone ").append(n));
        if (i % 2) {
            z.shape = CircleShape{0.1 + 0.1 * i, 0.85, 0.04};
        } else {
            z.shape = RectShape{0.1 + 0.1 * i, 0.1, 0.06, 0.05, 0.2};
        }
        scene.masks.push_back(std::make_shared<const ExclusionZone>(z));
    }
    scene.activeSurfaceId = "s9";
    return scene;
}

enum class Stage { Dispatch, DispatchAndOverlayPaint, DispatchAndDragAreaPaint, WholeFrame, WholeFrameWithoutOverlay };

void cornerMove(benchmark::State& state, Stage stage) {
    NoDialogs dialogs;
    SceneStore store(busyScene());
    MainWindow window(store, dialogs, {false, false});
    window.resize(1280, 720);
    window.show();
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    auto* overlay = window.findChild<CanvasOverlay*>(QStringLiteral("canvas-overlay"));
    if (!overlay || !overlay->isVisible()) {
        state.SkipWithError("no visible overlay");
        return;
    }
    if (stage == Stage::WholeFrameWithoutOverlay) window.editRegion().hide();
    const Point p0 = store.activeSurface()->points.p0;
    const QPointF start(p0.x * overlay->width(), p0.y * overlay->height());
    QMouseEvent press(QEvent::MouseButtonPress, start, overlay->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    if (stage != Stage::WholeFrameWithoutOverlay) QApplication::sendEvent(overlay, &press);
    const SurfacePoints original = store.activeSurface()->points;
    QImage image(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over 40 px so that every move changes the corner.
        const QPointF at = start + QPointF(step % 40, (step % 40) / 2);
        ++step;
        if (stage == Stage::WholeFrameWithoutOverlay) {
            const Point p{at.x() / overlay->width(), at.y() / overlay->height()};
            store.dispatch(action::SetSurfacePoints{"s9", withCorner(original, 0, p), step > 1, false});
        } else {
            QMouseEvent move(QEvent::MouseMove, at, overlay->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(overlay, &move);
        }
        if (stage == Stage::DispatchAndOverlayPaint) {
            image.fill(Qt::transparent);
            overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        if (stage == Stage::DispatchAndDragAreaPaint) {
            QRectF area;
            for (const SurfacePoints& points : {original, store.activeSurface()->points}) {
                for (const Point& c : {points.p0, points.p1, points.p2, points.p3})
                    area |= QRectF(QPointF(c.x * overlay->width(), c.y * overlay->height()), QSizeF(1.0, 1.0));
            }
            const QRect dirty = area.toAlignedRect().adjusted(-32, -32, 32, 32);
            image.fill(Qt::transparent);
            overlay->render(&image, dirty.topLeft(), QRegion(dirty), QWidget::DrawChildren);
        }
        if (stage == Stage::WholeFrame || stage == Stage::WholeFrameWithoutOverlay) QApplication::processEvents();
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, overlay->mapToGlobal(start), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &release);
    state.counters["history"] = static_cast<double>(store.state().history.past.size());
}

void BM_CornerMoveDispatch(benchmark::State& state) { cornerMove(state, Stage::Dispatch); }
void BM_CornerMoveDispatchAndOverlayPaint(benchmark::State& state) { cornerMove(state, Stage::DispatchAndOverlayPaint); }
void BM_CornerMoveDispatchAndDragAreaPaint(benchmark::State& state) { cornerMove(state, Stage::DispatchAndDragAreaPaint); }
void BM_CornerMoveWholeFrame(benchmark::State& state) { cornerMove(state, Stage::WholeFrame); }
void BM_CornerMoveWholeFrameWithoutOverlay(benchmark::State& state) { cornerMove(state, Stage::WholeFrameWithoutOverlay); }

BENCHMARK(BM_CornerMoveDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerMoveDispatchAndOverlayPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerMoveDispatchAndDragAreaPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerMoveWholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerMoveWholeFrameWithoutOverlay)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    velmora::useOutputSurfaceFormat();
    QApplication app(argc, argv);
    app.setStyleSheet(velmora::theme::styleSheet());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
