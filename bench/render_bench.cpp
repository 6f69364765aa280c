// The output's cost with effects on, at 1920×1080, in one context:
// - ten image surfaces each covering the whole output with blur, saturation
//   and an outline, against ten plain textured full-screen blits;
// - ten such surfaces each covering about a tenth of the output (the windows
//   of a façade), against one full-screen surface with the same effects: the
//   cost should follow the area covered (goal: ≤ 1.5).
// Needs an X display (Xvfb).

#include "bench_timing.hpp"
#include "render/compositor.hpp"
#include "render/offscreen_output.hpp"
#include "render/output_surface_format.hpp"
#include "scene/scene_factories.hpp"

#include <QGuiApplication>
#include <QSurfaceFormat>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

using namespace velmora;
using velmora::bench::median;
using velmora::bench::threadCpuMs;
using velmora::bench::wallMs;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 21;

QImage noisePicture(int seed) {
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    std::mt19937 rng(seed);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) row[x] = rng() | 0xFF000000u;
    }
    return image;
}

const char* kBlitVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
out vec2 vUv;
void main() { vUv = aPosition * 0.5 + 0.5; gl_Position = vec4(aPosition, 0.0, 1.0); })";
const char* kBlitFragment = R"(#version 330 core
in vec2 vUv; out vec4 outColor; uniform sampler2D uTexture;
void main() { outColor = texture(uTexture, vUv); })";

// Ten slightly warped tiles of a 5 × 2 grid with gaps between them, each
// about a tenth of the output.
std::vector<SurfacePoints> facadeWindows() {
    std::vector<SurfacePoints> windows;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 5; ++col) {
            const double x0 = col * 0.2 + 0.004, x1 = x0 + 0.192;
            const double y0 = row * 0.5 + 0.01, y1 = y0 + 0.48;
            const double lean = 0.006 * (col - 2);
            windows.push_back({{x0 + lean, y0}, {x1 + lean, y0 + 0.004}, {x1, y1}, {x0, y1 - 0.004}});
        }
    }
    return windows;
}

double coveredShare(const std::vector<SurfacePoints>& quads) {
    double area = 0;
    for (const auto& q : quads) {
        const Point p[] = {q.p0, q.p1, q.p2, q.p3};
        double twice = 0;
        for (int i = 0; i < 4; ++i) twice += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
        area += std::abs(twice) / 2;
    }
    return area;
}

} // namespace

int main(int argc, char** argv) {
    useOutputSurfaceFormat();
    QGuiApplication app(argc, argv);
    const auto output = OffscreenOutput::create();
    if (!output) {
        std::fprintf(stderr, "render_bench: no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    output->allocate(kWidth, kHeight);
    const GLuint target = output->framebuffer();
    auto& gl = output->gl();

    std::vector<std::shared_ptr<ImagePicture>> pictures;
    for (int i = 0; i < 10; ++i) pictures.push_back(std::make_shared<ImagePicture>(noisePicture(i)));

    Compositor compositor({[] {}, [] { return 1.0; }, {}});
    compositor.initializeGL();
    compositor.setCanvasSize(kWidth, kHeight, 1.0);
    std::vector<SurfaceUpdate> updates;
    for (int i = 0; i < 10; ++i) {
        SurfaceUpdate u;
        u.id = "surface-" + std::to_string(i);
        u.source = RenderSource::texture(pictures[static_cast<std::size_t>(i)], u.id, false);
        u.points = fullFramePoints();
        u.opacity = 0.9;
        u.effects.blur = 0.002;
        u.effects.saturation = 1.3;
        u.effects.outline = 0.6;
        updates.push_back(u);
    }
    compositor.syncSurfaces(updates);
    compositor.render(target); // uploads happen once, before timing
    gl.glFinish();

    // Ten plain blits of the same textures.
    const GLuint program = buildProgram(gl, kBlitVertex, kBlitFragment);
    std::vector<GLuint> textures(10);
    gl.glGenTextures(10, textures.data());
    for (int i = 0; i < 10; ++i) {
        gl.glBindTexture(GL_TEXTURE_2D, textures[static_cast<std::size_t>(i)]);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        pictures[static_cast<std::size_t>(i)]->upload(gl);
    }
    GLuint vao = 0, vbo = 0;
    static const float quad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    gl.glGenVertexArrays(1, &vao);
    gl.glGenBuffers(1, &vbo);
    gl.glBindVertexArray(vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindVertexArray(0);
    auto blitFrame = [&] {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target);
        gl.glViewport(0, 0, kWidth, kHeight);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.glUseProgram(program);
        gl.glBindVertexArray(vao);
        gl.glActiveTexture(GL_TEXTURE0);
        for (GLuint t : textures) {
            gl.glBindTexture(GL_TEXTURE_2D, t);
            gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        gl.glBindVertexArray(0);
        gl.glFinish();
    };
    blitFrame();

    // Interleaved, so a machine that gets busier or quieter during the run
    // weighs on both sides alike.
    std::vector<double> composite, compositeCpu, blits;
    for (int f = 0; f < kFrames; ++f) {
        const double t0 = wallMs();
        const double c0 = threadCpuMs();
        compositor.render(target);
        const double c1 = threadCpuMs();
        gl.glFinish();
        composite.push_back(wallMs() - t0);
        compositeCpu.push_back(c1 - c0);

        const double b0 = wallMs();
        blitFrame();
        blits.push_back(wallMs() - b0);
    }

    // Ten tenths against one whole output, same effects, each in a
    // compositor of its own, interleaved like the above. Each tenth shows a
    // picture of about its own size, as content made for a façade window
    // would be, so that both sides read their pictures about one texel per
    // pixel. The third line shows the same tenths with the full 1920×1080
    // pictures squeezed in: without mipmaps every texel of each picture is
    // still fetched, which is the pictures' cost, not the drawing's.
    const std::vector<SurfacePoints> windows = facadeWindows();
    std::vector<std::shared_ptr<ImagePicture>> tenthPictures;
    for (int i = 0; i < 10; ++i)
        tenthPictures.push_back(std::make_shared<ImagePicture>(noisePicture(i).copy(0, 0, kWidth / 5, kHeight / 2)));
    Compositor tenths({[] {}, [] { return 1.0; }, {}});
    Compositor squeezed({[] {}, [] { return 1.0; }, {}});
    Compositor whole({[] {}, [] { return 1.0; }, {}});
    for (Compositor* c : {&tenths, &squeezed, &whole}) {
        c->initializeGL();
        c->setCanvasSize(kWidth, kHeight, 1.0);
    }
    std::vector<SurfaceUpdate> tenthUpdates = updates;
    for (std::size_t i = 0; i < tenthUpdates.size(); ++i) tenthUpdates[i].points = windows[i];
    squeezed.syncSurfaces(tenthUpdates);
    for (std::size_t i = 0; i < tenthUpdates.size(); ++i)
        tenthUpdates[i].source = RenderSource::texture(tenthPictures[i], tenthUpdates[i].id, false);
    tenths.syncSurfaces(tenthUpdates);
    whole.syncSurfaces({updates.front()});
    for (Compositor* c : {&tenths, &squeezed, &whole}) c->render(target);
    gl.glFinish();
    std::vector<double> tenthTimes, squeezedTimes, wholeTimes;
    for (int f = 0; f < kFrames; ++f) {
        for (auto [c, times] : {std::pair{&tenths, &tenthTimes}, std::pair{&whole, &wholeTimes}, std::pair{&squeezed, &squeezedTimes}}) {
            const double t0 = wallMs();
            c->render(target);
            gl.glFinish();
            times->push_back(wallMs() - t0);
        }
    }

    const double c = median(composite);
    const double b = median(blits);
    const double t = median(tenthTimes);
    const double w = median(wholeTimes);
    std::printf("10 full-screen surfaces, 1920x1080, blur + saturation + outline: %.1f ms per render (median of %d)\n", c,
                kFrames);
    std::printf("10 plain textured full-screen blits:                            %.1f ms per frame\n", b);
    std::printf("ratio, 10 full-screen surfaces / 10 blits: %.2f\n", c / b);
    std::printf("CPU time in compositor code per render: %.3f ms\n", median(compositeCpu));
    std::printf("10 surfaces of about a tenth each (%.0f %% of the output), same effects: %.1f ms per render\n",
                100 * coveredShare(windows), t);
    std::printf("1 full-screen surface, same effects:                                %.1f ms per render\n", w);
    std::printf("ratio, 10 tenths / 1 full screen: %.2f (goal <= 1.5)\n", t / w);
    std::printf("the 10 tenths showing 1920x1080 pictures each: %.1f ms per render, ratio to 1 full screen %.2f\n",
                median(squeezedTimes), median(squeezedTimes) / w);
    squeezed.dispose();
    tenths.dispose();
    whole.dispose();
    compositor.dispose();
    return 0;
}
