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
// Then a mesh-point drag step with ten meshed surfaces beside a corner drag
// step, and their ratio (goal: under 2 ms).
// Run under a display (xvfb-run); with a software OpenGL the frame figures are
// mostly the rasteriser's.

#include "bench_timing.hpp"
#include "window_bench_support.hpp"
#include "render/output_surface_format.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "geometry/warp_mesh.hpp"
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

#include <cmath>
#include <cstdio>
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

// The same scene with every surface bent by a 9 × 9 smooth mesh.
Scene meshedScene() {
    Scene scene = busyScene();
    for (auto& s : scene.surfaces) {
        WarpMesh mesh = evenWarpMesh(9, 9);
        for (Point& p : mesh.points) p.y += 0.05 * std::sin(M_PI * p.x) * std::sin(M_PI * p.y);
        Surface bent = *s;
        bent.warp = std::make_shared<const WarpMesh>(mesh);
        s = std::make_shared<const Surface>(bent);
    }
    return scene;
}

// A window with its overlay, pressed on the active surface's first corner
// or, with the mesh showing, on its mesh's middle point; then moved.
class DragRig {
public:
    DragRig(Scene scene, bool meshPoint, Stage stage)
        : store_(std::move(scene)), window_(store_, dialogs_, {false, false}), stage_(stage), meshPoint_(meshPoint) {
        window_.resize(1280, 720);
        window_.show();
        for (int i = 0; i < 50; ++i) QApplication::processEvents();
        overlay_ = window_.findChild<CanvasOverlay*>(QStringLiteral("canvas-overlay"));
        ready_ = overlay_ && overlay_->isVisible();
        if (!ready_) return;
        if (stage == Stage::WholeFrameWithoutOverlay) window_.editRegion().hide();
        original_ = store_.activeSurface()->points;
        start_ = QPointF(original_.p0.x * overlay_->width(), original_.p0.y * overlay_->height());
        if (meshPoint) {
            overlay_->meshTool().setEditing(true);
            start_ = overlay_->meshTool().nodePosition(4, 4).value_or(start_);
            mesh_ = *store_.activeSurface()->warp;
        }
        QMouseEvent press(QEvent::MouseButtonPress, start_, overlay_->mapToGlobal(start_), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        if (stage != Stage::WholeFrameWithoutOverlay) QApplication::sendEvent(overlay_, &press);
        image_ = QImage(overlay_->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~DragRig() {
        if (!ready_) return;
        QMouseEvent release(QEvent::MouseButtonRelease, start_, overlay_->mapToGlobal(start_), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(overlay_, &release);
    }
    bool ready() const { return ready_; }
    std::size_t steps() const { return store_.state().history.past.size(); }

    void move() {
        // Back and forth over 40 px so that every move changes the point.
        const QPointF at = start_ + QPointF(step_ % 40, (step_ % 40) / 2);
        ++step_;
        if (stage_ == Stage::WholeFrameWithoutOverlay) {
            const Point p{at.x() / overlay_->width(), at.y() / overlay_->height()};
            if (meshPoint_) {
                WarpMesh moved = mesh_;
                moved.points[4 * 9 + 4] = {0.5 + (p.x - start_.x() / overlay_->width()), 0.5};
                store_.dispatch(action::SetSurfaceWarp{"s9", moved, step_ > 1});
            } else {
                store_.dispatch(action::SetSurfacePoints{"s9", withCorner(original_, 0, p), step_ > 1, false});
            }
        } else {
            QMouseEvent move(QEvent::MouseMove, at, overlay_->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(overlay_, &move);
        }
        if (stage_ == Stage::DispatchAndOverlayPaint) {
            image_.fill(Qt::transparent);
            overlay_->render(&image_, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        if (stage_ == Stage::DispatchAndDragAreaPaint) {
            QRectF area;
            for (const SurfacePoints& points : {original_, store_.activeSurface()->points}) {
                for (const Point& c : {points.p0, points.p1, points.p2, points.p3})
                    area |= QRectF(QPointF(c.x * overlay_->width(), c.y * overlay_->height()), QSizeF(1.0, 1.0));
            }
            const QRect dirty = area.toAlignedRect().adjusted(-32, -32, 32, 32);
            image_.fill(Qt::transparent);
            overlay_->render(&image_, dirty.topLeft(), QRegion(dirty), QWidget::DrawChildren);
        }
        if (stage_ == Stage::WholeFrame || stage_ == Stage::WholeFrameWithoutOverlay) QApplication::processEvents();
    }

private:
    NoDialogs dialogs_;
    SceneStore store_;
    MainWindow window_;
    Stage stage_;
    bool meshPoint_;
    CanvasOverlay* overlay_ = nullptr;
    bool ready_ = false;
    SurfacePoints original_;
    WarpMesh mesh_;
    QPointF start_;
    QImage image_;
    int step_ = 0;
};

void pointerMove(benchmark::State& state, Stage stage, bool meshPoint) {
    DragRig rig(meshPoint ? meshedScene() : busyScene(), meshPoint, stage);
    if (!rig.ready()) {
        state.SkipWithError("no visible overlay");
        return;
    }
    for (auto _ : state) rig.move();
    state.counters["history"] = static_cast<double>(rig.steps());
}

void BM_CornerMoveDispatch(benchmark::State& state) { pointerMove(state, Stage::Dispatch, false); }
void BM_CornerMoveDispatchAndOverlayPaint(benchmark::State& state) { pointerMove(state, Stage::DispatchAndOverlayPaint, false); }
void BM_CornerMoveDispatchAndDragAreaPaint(benchmark::State& state) { pointerMove(state, Stage::DispatchAndDragAreaPaint, false); }
void BM_CornerMoveWholeFrame(benchmark::State& state) { pointerMove(state, Stage::WholeFrame, false); }
void BM_CornerMoveWholeFrameWithoutOverlay(benchmark::State& state) { pointerMove(state, Stage::WholeFrameWithoutOverlay, false); }

BENCHMARK(BM_CornerMoveDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerMoveDispatchAndOverlayPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerMoveDispatchAndDragAreaPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerMoveWholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerMoveWholeFrameWithoutOverlay)->Unit(benchmark::kMicrosecond);

void BM_MeshPointMoveDispatch(benchmark::State& state) { pointerMove(state, Stage::Dispatch, true); }
void BM_MeshPointMoveDispatchAndDragAreaPaint(benchmark::State& state) { pointerMove(state, Stage::DispatchAndDragAreaPaint, true); }
void BM_MeshPointMoveWholeFrame(benchmark::State& state) { pointerMove(state, Stage::WholeFrame, true); }
void BM_MeshPointMoveWholeFrameWithoutOverlay(benchmark::State& state) { pointerMove(state, Stage::WholeFrameWithoutOverlay, true); }

BENCHMARK(BM_MeshPointMoveDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshPointMoveDispatchAndDragAreaPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshPointMoveWholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshPointMoveWholeFrameWithoutOverlay)->Unit(benchmark::kMicrosecond);

// A mesh-point drag step with ten meshed surfaces against a corner drag step
// of the same scene without meshes, in one run: the interface thread's CPU
// per move, the move event and the repaint of its area (the window's own
// composition and the output's draw left out, as the GPU's share is not
// the interface thread's).
void printMeshDragRatio() {
    constexpr int kMoves = 300;
    DragRig corner(busyScene(), false, Stage::DispatchAndDragAreaPaint);
    DragRig mesh(meshedScene(), true, Stage::DispatchAndDragAreaPaint);
    if (!corner.ready() || !mesh.ready()) return;
    // Interleaved move by move, so that the machine's load falls on both alike.
    std::vector<double> cornerTimes, meshTimes;
    for (int i = 0; i < kMoves; ++i) {
        for (auto [rig, times] : {std::pair{&corner, &cornerTimes}, std::pair{&mesh, &meshTimes}}) {
            const double c0 = bench::threadCpuMs();
            rig->move();
            times->push_back(bench::threadCpuMs() - c0);
        }
    }
    const double c = bench::median(cornerTimes);
    const double m = bench::median(meshTimes);
    std::printf("drag step, move event and its area repainted, 10 surfaces and 8 zones, interface-thread CPU (median of %d):\n"
                "  corner of a surface, no meshes:           %.3f ms\n"
                "  mesh point, 10 surfaces with 9x9 meshes:  %.3f ms (goal < 2 ms)\n"
                "  ratio, mesh point / corner: %.2f\n",
                kMoves, c, m, m / c);
}

} // namespace

int main(int argc, char** argv) {
    velmora::useOutputSurfaceFormat();
    QApplication app(argc, argv);
    app.setStyleSheet(velmora::theme::styleSheet());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printMeshDragRatio();
    return 0;
}
