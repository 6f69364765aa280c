// The cost of drawing through a warp mesh, at 1920×1080 with effects on, in
// one context: a full-output picture with a bent 17 × 17 smooth mesh against
// the same surface without mesh (goal: ≤ 1.15), interleaved frame by frame.
// Then the interface thread's share of one mesh-point drag step with ten
// meshed surfaces: the action through the store, the compositor told of the
// scene, and the render's CPU work (the changed mesh tessellated again and
// uploaded), against a render with nothing changed. Last, the cost of
// inverting H∘S for hit tests: building the lookup grid, and one query.
// Needs an X display (Xvfb).

#include "bench_timing.hpp"
#include "render/compositor.hpp"
#include "render/offscreen_output.hpp"
#include "render/output_surface_format.hpp"
#include "render/scene_render_input.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace velmora;
using velmora::bench::median;
using velmora::bench::threadCpuMs;
using velmora::bench::wallMs;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 41;

// Bands of colour with fine detail, so that the blur and the texture reads cost what a real picture costs.
QImage bandedPicture() {
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | static_cast<quint32>((x * 7) & 255) | static_cast<quint32>((y * 5) & 255) << 8 |
                     static_cast<quint32>(((x ^ y) * 3) & 255) << 16;
    }
    return image;
}

// A column's bulge with a softly arched top.
WarpMesh columnMesh(double push) {
    WarpMesh m = evenWarpMesh(17, 17, true);
    for (int j = 0; j < 17; ++j)
        for (int i = 0; i < 17; ++i) {
            Point& p = m.points[static_cast<std::size_t>(j * 17 + i)];
            const double u = i / 16.0, v = j / 16.0;
            p.x += push * std::sin(M_PI * u) * std::sin(M_PI * v) * (u - 0.5);
            p.y -= 0.03 * std::sin(M_PI * u) * (1 - v);
        }
    return m;
}

SurfaceUpdate picture(const std::string& id, std::shared_ptr<ImagePicture> image) {
    SurfaceUpdate u;
    u.id = id;
    u.source = RenderSource::texture(std::move(image), id, false);
    u.points = {{0.02, 0.03}, {0.97, 0.01}, {0.99, 0.98}, {0.01, 0.96}};
    u.effects.blur = 0.002;
    u.effects.saturation = 1.3;
    u.effects.brightness = 1.1;
    u.effects.outline = 0.6;
    return u;
}

} // namespace

int main(int argc, char** argv) {
    useOutputSurfaceFormat();
    QGuiApplication app(argc, argv);
    const auto output = OffscreenOutput::create();
    if (!output) {
        std::fprintf(stderr, "warp_mesh_bench: no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    output->allocate(kWidth, kHeight);
    const GLuint target = output->framebuffer();
    auto& gl = output->gl();
    const auto image = std::make_shared<ImagePicture>(bandedPicture());

    Compositor plain({[] {}, [] { return 1.0; }, {}});
    Compositor meshed({[] {}, [] { return 1.0; }, {}});
    for (Compositor* c : {&plain, &meshed}) {
        c->initializeGL();
        c->setCanvasSize(kWidth, kHeight, 1.0);
    }
    const SurfaceUpdate flat = picture("s", image);
    SurfaceUpdate bent = flat;
    bent.warp = std::make_shared<const WarpMesh>(columnMesh(0.12));
    plain.syncSurfaces({flat});
    meshed.syncSurfaces({bent});
    for (Compositor* c : {&plain, &meshed}) c->render(target); // uploads and tessellation before timing
    gl.glFinish();

    std::vector<double> plainTimes, meshTimes;
    for (int f = 0; f < kFrames; ++f) {
        for (auto [c, times] : {std::pair{&plain, &plainTimes}, std::pair{&meshed, &meshTimes}}) {
            const double t0 = wallMs();
            c->render(target);
            gl.glFinish();
            times->push_back(wallMs() - t0);
        }
    }
    const double p = median(plainTimes);
    const double m = median(meshTimes);
    std::printf("1 surface, 1920x1080, blur + saturation + brightness + outline, no mesh:      %.1f ms per render (median of %d)\n",
                p, kFrames);
    std::printf("the same surface through a bent 17x17 smooth mesh (%d triangles):        %.1f ms per render\n",
                2 * kWarpMaxTessellation * kWarpMaxTessellation, m);
    std::printf("ratio, mesh / no mesh: %.3f (goal <= 1.15)\n", m / p);
    // On a shared machine the fastest frames are the least disturbed.
    const double pBest = *std::min_element(plainTimes.begin(), plainTimes.end());
    const double mBest = *std::min_element(meshTimes.begin(), meshTimes.end());
    std::printf("fastest frames: %.1f ms without mesh, %.1f ms with, ratio %.3f\n", pBest, mBest, mBest / pBest);

    // Ten meshed surfaces; one drag step moves one point of the first.
    Scene scene;
    for (int i = 0; i < 10; ++i) {
        const std::string id = std::string("m") + static_cast<char>('0' + i);
        Surface s = newSurface(id, defaultSurfaceName(static_cast<std::size_t>(i)), true,
                               placementPoints(static_cast<std::size_t>(i)));
        s.warp = std::make_shared<const WarpMesh>(columnMesh(0.05 + 0.01 * i));
        scene.surfaces.push_back(std::make_shared<const Surface>(s));
    }
    SceneStore store(scene);
    const PictureRegistry pictures{{"m0", image}};
    Compositor window({[] {}, [] { return 1.0; }, {}});
    window.initializeGL();
    window.setCanvasSize(kWidth, kHeight, 1.0);
    window.syncSurfaces(surfaceUpdatesFor(*store.scene(), pictures, {}));
    window.render(target);
    gl.glFinish();
    std::vector<double> sceneCpu, renderCpu, idleCpu;
    WarpMesh dragged = *store.scene()->surfaces.front()->warp;
    for (int f = 0; f < kFrames; ++f) {
        double c0 = threadCpuMs();
        dragged.points[8 * 17 + 8].x = 0.5 + 0.002 * f;
        store.dispatch(action::SetSurfaceWarp{"m0", dragged, f > 0});
        window.syncSurfaces(surfaceUpdatesFor(*store.scene(), pictures, {}));
        double c1 = threadCpuMs();
        window.render(target);
        sceneCpu.push_back(c1 - c0);
        renderCpu.push_back(threadCpuMs() - c1);
        gl.glFinish();

        c0 = threadCpuMs();
        window.syncSurfaces(surfaceUpdatesFor(*store.scene(), pictures, {}));
        window.render(target);
        idleCpu.push_back(threadCpuMs() - c0);
        gl.glFinish();
    }
    const double scenePart = median(sceneCpu);
    const double renderPart = median(renderCpu);
    std::printf("one mesh-point drag step, 10 meshed surfaces, interface-thread CPU: %.3f ms for the action and the "
                "compositor's sync, %.3f ms for the render (the mesh tessellated and its map drawn again)\n",
                scenePart, renderPart);
    std::printf("the same sync and render with nothing changed: %.3f ms (goal for the whole step, the overlay's part "
                "included: < 2 ms)\n",
                median(idleCpu));
    // What a pointer hit test through the mesh will cost: the inverse built
    // once per mesh and corners, then one query per pointer move.
    const Homography h = *computeHomography(flat.points);
    const WarpMesh column = columnMesh(0.12);
    double c0 = threadCpuMs();
    const WarpInverse inverse(column, h);
    const double buildMs = threadCpuMs() - c0;
    int found = 0;
    constexpr int kQueries = 20000;
    c0 = threadCpuMs();
    for (int q = 0; q < kQueries; ++q) {
        const Point at{(q % 200 + 0.5) / 200.0, (q / 200 % 100 + 0.5) / 100.0};
        found += inverse.sourceAt(at).has_value() ? 1 : 0;
    }
    const double queryMs = threadCpuMs() - c0;
    std::printf("inverting H after S of a 17x17 mesh: %.2f ms to build, %.2f us a query (%d of %d points on the "
                "surface)\n",
                buildMs, 1000.0 * queryMs / kQueries, found, kQueries);
    window.dispose();
    plain.dispose();
    meshed.dispose();
    return 0;
}
