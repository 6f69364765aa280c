// Generator engine costs on this machine: milliseconds per frame of each
// generator with its default settings at 960 × 540, and the compositor's
// cost of a frame showing one generator surface against one image surface
// of the same size (a generator's target is sampled directly: no upload).
// Needs an X display (Xvfb).

#include "render/offscreen_output.hpp"
#include "render/output_surface_format.hpp"
#include "fractal/engine/fractal_engine.hpp"
#include "fractal/engine/generator_shaders.hpp"
#include "fractal/fractal_registry.hpp"
#include "render/compositor.hpp"
#include "scene/scene_factories.hpp"

#include <QGuiApplication>
#include <QSurfaceFormat>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmora;

namespace {

// Times generator shaders, then the compositor, in one offscreen OpenGL context. FractalEngine
// draws each generator alone and one pair in two layers; after that a Compositor draws the same
// full-frame surface from three sources in turn: a still image, the engine's picture and a picture
// uploaded afresh each time. medianMs() does the timing for all of them, so the figures can be
// compared. The engine has to stay alive through the compositor part, which samples its picture.
constexpr int kRenderWidth = 960;
constexpr int kRenderHeight = 540;
constexpr int kOutputWidth = 1920;
constexpr int kOutputHeight = 1080;

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Median of `frames` timed runs, each finished on the GPU side before the clock stops.
double medianMs(QOpenGLExtraFunctions& gl, int frames, const std::function<void(int)>& draw) {
    draw(-1); // first use: programs, allocations
    // Lets the warm-up work end before the first timed run, which would otherwise wait for it.
    gl.glFinish();
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const double start = wallMs();
        draw(i);
        // OpenGL calls may return before the GPU has done the work; without this wait the clock
        // would mostly measure the sending of commands.
        gl.glFinish();
        times.push_back(wallMs() - start);
    }
    std::sort(times.begin(), times.end());
    // The exact middle for the odd counts used here (index 4 of 9, 7 of 15). frames must be at
    // least 1, or this reads an empty vector.
    return times[times.size() / 2];
}

FractalParams defaultParams(const std::string& id) {
    FractalParams p = generatorDefaultParams(id);
    // The same size as the engine's target set in main(); change both together.
    p.renderWidth = kRenderWidth;
    p.renderHeight = kRenderHeight;
    return p;
}

// A still picture re-uploaded on every frame, as a copied generator frame would be.
class CopiedPicture final : public PictureElement {
public:
    // Converted once, outside the timed draws, to the layout that upload() declares to OpenGL. At
    // four bytes a pixel the rows have no padding, so the buffer can be handed over in one call.
    explicit CopiedPicture(QImage image) : image_(image.convertToFormat(QImage::Format_RGBA8888)) {}
    QSize size() const override { return image_.size(); }
    void upload(QOpenGLExtraFunctions& gl) override {
        // Fills whichever texture is bound, so the caller must bind the right one first. The
        // storage is specified anew on each call.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image_.width(), image_.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        image_.constBits());
    }

private:
    QImage image_;
};

} // namespace

int main(int argc, char** argv) {
    velmora::useOutputSurfaceFormat();
    QGuiApplication app(argc, argv);
    const auto output = OffscreenOutput::create();
    if (!output) {
        std::fprintf(stderr, "fractal_engine_bench: no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    auto& gl = output->gl();

    FractalEngine engine;
    engine.initialize();
    engine.setTargetSize(kRenderWidth, kRenderHeight);
    std::printf("Generator frames at %d x %d, default settings (median ms per frame)\n", kRenderWidth, kRenderHeight);
    std::printf("%-14s %10s\n", "generator", "ms/frame");
    for (const auto& id : generatorShaderIds()) {
        const FractalParams params = defaultParams(id);
        // The time moves 0.016 s per run, from 3.0 to 3.128, so the runs do not repeat one
        // identical frame; the warm-up run uses 2.984.
        const double ms = medianMs(gl, 9, [&](int i) {
            EngineFrame frame;
            frame.layerA = {id, buildUniforms(id, params, 3.0 + 0.016 * i, nullptr), {}};
            engine.render(frame);
        });
        std::printf("%-14s %10.1f\n", id.c_str(), ms);
    }
    {
        FractalParams params = defaultParams("mandelbrot");
        const double ms = medianMs(gl, 9, [&](int i) {
            EngineFrame frame;
            frame.layerA = {"mandelbrot", buildUniforms("mandelbrot", params, 0.016 * i, nullptr), {}};
            frame.layerB = EngineLayer{"stars", buildUniforms("stars", params, 0.016 * i, nullptr), {}};
            engine.render(frame);
        });
        std::printf("%-14s %10.1f\n", "mandelbrot+stars (two layers)", ms);
    }

    // The compositor: one full-screen surface at 1920 × 1080.
    output->allocate(kOutputWidth, kOutputHeight);
    // Read after allocate(), so that it names the framebuffer of the 1920 × 1080 output.
    const GLuint target = output->framebuffer();
    Compositor compositor({[] {}, [] { return 1.0; }, {}});
    compositor.initializeGL();
    compositor.setCanvasSize(kOutputWidth, kOutputHeight, 1.0);
    const auto surfaceWith = [](RenderSource source) {
        SurfaceUpdate u;
        // One fixed id for the three cases: each sync puts a new source on the same surface, and
        // markFrameAvailable() below must use the same name.
        u.id = "surface";
        u.source = std::move(source);
        u.points = fullFramePoints();
        return std::vector<SurfaceUpdate>{u};
    };
    const auto composite = [&](bool markFrames) {
        return medianMs(gl, 15, [&](int) {
            // Announces a new picture before every draw, warm-up included. The still image goes
            // without it, which is how its row stands for a picture uploaded once.
            if (markFrames) compositor.markFrameAvailable("surface");
            compositor.render(target);
        });
    };

    QImage still(kRenderWidth, kRenderHeight, QImage::Format_RGBA8888);
    still.fill(Qt::darkCyan);
    compositor.syncSurfaces(surfaceWith(RenderSource::texture(std::make_shared<ImagePicture>(still), "image", false)));
    const double imageMs = composite(false);

    // Gives the engine's picture a single-layer stars frame to show, in place of the two-layer one
    // drawn last. It is drawn once, outside the timing, so generatorMs holds only the compositor's
    // share and not the shader's own cost.
    engine.render([&] {
        EngineFrame frame;
        frame.layerA = {"stars", buildUniforms("stars", defaultParams("stars"), 1.0, nullptr), {}};
        return frame;
    }());
    compositor.syncSurfaces(surfaceWith(RenderSource::texture(engine.picture(), "stars", true)));
    const double generatorMs = composite(true);

    // Same pixels and size as the image case, so the gap between the two is the upload of 960 *
    // 540 * 4 = 2,073,600 bytes a frame.
    compositor.syncSurfaces(surfaceWith(RenderSource::texture(std::make_shared<CopiedPicture>(still), "copy", true)));
    const double copiedMs = composite(true);

    std::printf("\nCompositor frame at %d x %d with one full-screen surface of %d x %d (median ms)\n", kOutputWidth,
                kOutputHeight, kRenderWidth, kRenderHeight);
    std::printf("%-44s %8.2f\n", "image surface (uploaded once)", imageMs);
    std::printf("%-44s %8.2f\n", "generator surface (new frame, sampled directly)", generatorMs);
    std::printf("%-44s %8.2f\n", "picture re-uploaded every frame (a copy)", copiedMs);
    std::printf("generator / image: %.2f\n", generatorMs / imageMs);

    // The compositor goes first because its surfaces may still refer to the engine's picture; both
    // go while the output and its context exist.
    compositor.dispose();
    engine.dispose();
    return 0;
}
