// The CPU-simulated generators at full load: microseconds per step + pack of
// each family, against copying its packed buffer (the least any hand-over
// costs), then each family's draw at 960 x 540 through the engine against a
// bare full-screen pass of a one-line shader into the same size, in the same
// run. Goal: every step + pack under 1 ms. The draw part needs an X display
// (Xvfb); without one only the CPU figures are printed.
//
// The rain is also drawn the naive way, every streak visited at every pixel,
// against its per-tile lists.
//
// Full load: rain with 480 drops and all 640 splash slots alive over 8 zones;
// waves on the whole grid with 12 sub-steps a frame and music; ivy with its
// rings full (1500 pieces, 420 leaves); lightning with a kick every fourth
// frame and branching past the panel's range, so that the pool of 1200 bolt
// pieces stays full (the elements column counts pieces); fire with a kick every
// fourth frame, so that its ring of 700 particles stays full.

#include "fractal/engine/fractal_engine.hpp"
#include "fractal/local/local_simulations.hpp"
#include "render/gl_resources.hpp"
#include "render/offscreen_output.hpp"
#include "render/output_surface_format.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace velmora;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr double kStep = 1.0 / 60.0;

double nowUs() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median of `rounds` timings of `runs` calls each, in microseconds per call.
double timePerCall(const std::function<void()>& call, int runs, int rounds = 9) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const double start = nowUs();
        for (int i = 0; i < runs; ++i) call();
        samples.push_back((nowUs() - start) / runs);
    }
    return median(samples);
}

std::vector<ZonePtr> eightZones() {
    std::vector<ZonePtr> zones;
    for (int i = 0; i < 8; ++i) {
        const double x = 0.08 + 0.12 * i;
        MaskShape shape = i % 2 ? MaskShape(CircleShape{x, 0.45 + 0.08 * (i % 3), 0.05})
                                : MaskShape(RectShape{x, 0.62, 0.08, 0.1, 0.25 * i});
        zones.push_back(std::make_shared<const ExclusionZone>(ExclusionZone{"z", "Zone", shape, true, false}));
    }
    return zones;
}

// Hits every `period` frames (kick held two frames, so it rises each time).
AudioFeatures music(int frame, int period) {
    AudioFeatures f;
    const bool hit = frame % period < 2;
    f.kick = hit ? 1.0 : 0.0;
    f.snare = frame % 30 < 2 ? 0.9 : 0.0;
    f.hat = frame % 10 < 2 ? 0.9 : 0.0;
    f.bass = 0.6;
    f.treble = 0.6;
    for (std::size_t b = 0; b < f.spectrum.size(); ++b) f.spectrum[b] = hit ? 0.9f : 0.3f;
    return f;
}

struct Family {
    const char* id;
    ParamValues values;
    double zoom = 1.0;
    double dt = kStep;
    int hitPeriod = 20; // frames between kicks
};

// Keeps every splash slot alive through a timing round.
void fillSplashes(RainState& rain) {
    for (int j = 0; j < kMaxSplashes; ++j) {
        auto& s = rain.splashes[j];
        s.sx = (j + 0.5) / kMaxSplashes;
        s.sy = 0.3;
        s.svx = 0.0;
        s.svy = 0.0;
        s.slife = s.smax = 1000.0;
        s.ssize = 1.0;
    }
}

struct Loaded {
    std::vector<float> packed; // the full-load state, for the draw
    double stepPackUs = 0.0;
    double copyUs = 0.0;
    int elements = 0;
};

} // namespace

int main(int argc, char** argv) {
    const auto zones = eightZones();
    SimulationSurroundings around;
    around.zones = &zones;
    around.mask = std::make_shared<const SurfaceMask>(
        SurfaceMask{MaskKind::Shape, "", "", CircleShape{0.5, 0.5, 0.48}, 0.0, false});

    const std::vector<Family> families = {
        {"rain", {{"iterations", 480.0}}, 1.0, kStep},
        {"ripple", {{"bailout", 50.0}}, 1.0, 0.05},
        {"ivy", {{"bailout", 50.0}, {"cImag", 1.0}, {"iterations", 10.0}}, 1.0, kStep},
        {"storm", {{"bailout", 1.0}, {"iterations", 10.0}}, 1.0, kStep, 4},
        {"fire", {{"iterations", 12.0}, {"cImag", 1.0}}, 1.0, kStep, 4},
    };

    std::printf("Step + pack at full load (median of 9 rounds), against copying the packed buffer\n");
    std::printf("%-8s %10s %14s %12s %10s\n", "family", "elements", "step+pack us", "copy us", "ratio");
    std::vector<Loaded> loaded(families.size());
    double worst = 0.0;
    for (std::size_t n = 0; n < families.size(); ++n) {
        const Family& family = families[n];
        LocalSimulations sims(42);
        FractalParams params;
        params.values = family.values;
        params.zoom = family.zoom;
        int frame = 0;
        std::span<const float> packed;
        const auto step = [&] {
            const AudioFeatures f = music(frame++, family.hitPeriod);
            packed = sims.stepAndPack(family.id, SimulationLayer::A, family.dt, params, &f, around);
        };
        // Warm up to full load: 40 s of music.
        for (int i = 0; i < 2400; ++i) step();
        Loaded& out = loaded[n];
        if (std::string_view(family.id) == "rain") {
            // The splash ring at its limit: reach into the state through a
            // private loop of the same seed, since the set hides its states.
            RainState rain(42);
            const ObstacleList& list = sims.obstacles(around);
            const RainParams p = rainParamsFrom(family.values);
            std::vector<float> buffer(kRainBufferFloats);
            for (int i = 0; i < 600; ++i) rainStep(rain, kStep, p, list, rainAudioFrom(nullptr, 1.0));
            out.stepPackUs = timePerCall(
                [&] {
                    fillSplashes(rain);
                    rainStep(rain, kStep, p, list, rainAudioFrom(nullptr, 1.0));
                    rainPack(rain, p.drops, buffer, 1.0);
                },
                200);
            fillSplashes(rain);
            rainPack(rain, p.drops, buffer, 1.0);
            out.packed = buffer;
            out.elements = static_cast<int>(buffer[0] + buffer[2]);
        } else if (std::string_view(family.id) == "storm") {
            // Branching past the panel's range fills the pool of 1200 bolt
            // pieces on every kick: the step and pack at their largest.
            StormState storm(42);
            StormParams p = stormParamsFrom(family.values);
            p.branching = 5.0;
            const ObstacleList& list = sims.obstacles(around);
            std::vector<float> buffer(kStormBufferFloats);
            int k = 0;
            const auto stormStepPack = [&] {
                stormStep(storm, kStep, p, list, stormAudioFrom(nullptr, 1.0));
                if (++k % 4 == 0) stormStep(storm, 0.0, p, list, {0.0, 1.0, 0.0, 0.0}); // a kick
                stormStep(storm, 0.0, p, list, {});
                stormPack(storm, buffer);
            };
            for (int i = 0; i < 600; ++i) stormStepPack();
            out.stepPackUs = timePerCall(stormStepPack, 200);
            out.elements = storm.pieceCount;
            // Drawn: the panel's own settings with a kick every fourth frame.
            out.packed.assign(packed.begin(), packed.end());
            std::printf("(storm drawn with %d elements)\n", static_cast<int>(packed[0]));
        } else {
            out.stepPackUs = timePerCall(step, 200);
            out.packed.assign(packed.begin(), packed.end());
            out.elements = std::string_view(family.id) == "ripple" ? static_cast<int>(kRippleCells)
                                                                    : static_cast<int>(packed[0]);
        }
        std::vector<float> copy(out.packed.size());
        out.copyUs = timePerCall([&] { std::memcpy(copy.data(), out.packed.data(), copy.size() * sizeof(float)); }, 2000);
        const double ratio = out.stepPackUs / std::max(out.copyUs, 1e-3);
        worst = std::max(worst, out.stepPackUs);
        std::printf("%-8s %10d %14.1f %12.2f %10.1f\n", family.id, out.elements, out.stepPackUs, out.copyUs, ratio);
        std::fflush(stdout);
    }
    std::printf("slowest step + pack: %.1f us; goal < 1000 us\n", worst);

    if (!std::getenv("DISPLAY")) {
        std::printf("\nNo X display: draw times skipped (run under xvfb-run).\n");
        return 0;
    }
    useOutputSurfaceFormat();
    QGuiApplication app(argc, argv);
    const auto output = OffscreenOutput::create();
    if (!output) {
        std::fprintf(stderr, "local_simulation_bench: no OpenGL context\n");
        return 1;
    }
    auto& gl = output->gl();
    FractalEngine engine;
    engine.initialize();
    engine.setTargetSize(kWidth, kHeight);

    // The reference: the cheapest full-screen pass into a target of the same size.
    GLuint vao = 0, texture = 0, framebuffer = 0;
    gl.glGenVertexArrays(1, &vao);
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLuint bareProgram = buildProgram(gl,
                                            "#version 330 core\nvoid main() { vec2 p = vec2(gl_VertexID == 1 ? 3.0 : "
                                            "-1.0, gl_VertexID == 2 ? 3.0 : -1.0); gl_Position = vec4(p, 0.0, 1.0); }\n",
                                            "#version 330 core\nout vec4 c; void main() { c = vec4(0.1, 0.2, 0.3, 1.0); }\n");
    const auto bare = [&] {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glViewport(0, 0, kWidth, kHeight);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glUseProgram(bareProgram);
        gl.glBindVertexArray(vao);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        gl.glFinish();
    };

    std::printf("\nDraw at %d x %d of the full-load state (median of 11 frames, GPU work finished),\n"
                "against a bare full-screen pass\n", kWidth, kHeight);
    std::printf("%-8s %10s %10s %10s\n", "family", "draw ms", "bare ms", "ratio");
    for (std::size_t n = 0; n < families.size(); ++n) {
        FractalParams params;
        params.values = families[n].values;
        params.renderWidth = kWidth;
        params.renderHeight = kHeight;
        EngineFrame frame;
        frame.layerA = {families[n].id, buildUniforms(families[n].id, params, 3.0, nullptr), loaded[n].packed};
        const auto draw = [&] {
            engine.render(frame);
            gl.glFinish();
        };
        const auto row = [&](const char* label, int frames) {
            draw();
            bare();
            std::vector<double> drawMs, bareMs;
            for (int i = 0; i < frames; ++i) {
                double start = nowUs();
                draw();
                drawMs.push_back((nowUs() - start) / 1000.0);
                start = nowUs();
                bare();
                bareMs.push_back((nowUs() - start) / 1000.0);
            }
            const double d = median(drawMs), b = median(bareMs);
            std::printf("%-8s %10.2f %10.2f %10.1f\n", label, d, b, d / std::max(b, 1e-6));
            std::fflush(stdout);
            return d;
        };
        const double drawn = row(families[n].id, 11);
        if (std::string_view(families[n].id) == "rain") {
            engine.setRainTiling(false);
            const double naive = row("rain, every streak at every pixel", 3);
            engine.setRainTiling(true);
            std::printf("rain: per-tile lists %.1f x faster than the full loop\n", naive / std::max(drawn, 1e-6));
        }
    }
    gl.glDeleteProgram(bareProgram);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteVertexArrays(1, &vao);
    engine.dispose();
    return 0;
}
