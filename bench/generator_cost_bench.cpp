// What the generator engine adds to a generator's own cost: for every
// generator with a shader, milliseconds per frame at 960 × 540 drawn through
// the engine (uniform block and buffers written every frame, state saved and
// restored), against the same fragment program drawn as a bare full-screen
// pass with a fixed uniform block, in the same run, frames alternating so
// that both see the same machine load. Every frame is finished on the GPU
// (glFinish) before the clock stops: llvmpipe otherwise returns at once.
// Goal: engine / bare ≤ 1.1. Needs an X display (Xvfb).

#include "fractal/engine/fractal_engine.hpp"
#include "fractal/engine/generator_shaders.hpp"
#include "fractal/fractal_registry.hpp"
#include "render/gl_resources.hpp"
#include "render/offscreen_output.hpp"
#include "render/output_surface_format.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Measures, for each generator id, the same fragment program drawn two ways and prints one table
// row with both medians and their ratio. main builds one set of uniform values per id and hands it
// both to FractalEngine, inside an EngineFrame, and to BarePass, which assembles the program
// itself. One BarePass serves the whole run: its target and buffers are made once in the
// constructor, and prepare swaps the program and uniform contents before draw may be called. A
// generator that fails on either path gets a row without figures and does not count towards the
// largest ratio.
constexpr int kWidth = 960;
constexpr int kHeight = 540;
// An odd count has a true middle value: with 11 frames the median is the sixth smallest, so one
// slow frame cannot shift it far.
constexpr int kFrames = 11;
constexpr double kClock = 3.0;

// The engine's texture units and uniform block binding, so that the same
// program reads the same buffers in the bare pass.
constexpr GLint kHistoryUnit = 1;
constexpr GLint kWaveformUnit = 2;
constexpr GLint kSpectrumUnit = 3;
constexpr GLint kStateUnit = 4;
constexpr GLuint kUniformsBinding = 0;
// Also the length of the zero vector that the waveform and spectrum buffers are filled from, so it
// must not be smaller than either of those. As state it is read four floats to a texel: 23044 / 4
// = 5761 texels.
constexpr std::size_t kLargestStateFloats = 23044;

// Milliseconds on the steady clock, which has no meaningful zero but never runs backwards, so only
// differences between two calls are useful.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy because sorting reorders it. The vector must not be empty, since the middle element
// is read without a check; an even count would give the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The generator's own defaults with only the render size replaced, so that its parameters name as
// many pixels as the bare target has.
FractalParams defaultParams(const std::string& id) {
    FractalParams p = generatorDefaultParams(id);
    p.renderWidth = kWidth;
    p.renderHeight = kHeight;
    return p;
}

// One full-screen triangle into a target of the render size, with nothing
// rewritten between frames.
class BarePass {
public:
    explicit BarePass(QOpenGLExtraFunctions& gl) : gl_(gl) {
        gl_.glGenVertexArrays(1, &vao_);
        gl_.glGenTextures(1, &texture_);
        gl_.glBindTexture(GL_TEXTURE_2D, texture_);
        // Storage only, with no pixels uploaded. The texture is drawn into and never sampled here,
        // so it needs no filter settings.
        gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_.glGenFramebuffers(1, &framebuffer_);
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        gl_.glGenBuffers(1, &uniforms_);
        gl_.glBindBuffer(GL_UNIFORM_BUFFER, uniforms_);
        // Reserves the whole block without contents; prepare fills it for each generator.
        gl_.glBufferData(GL_UNIFORM_BUFFER, kUniformBlockFloats * sizeof(float), nullptr, GL_STATIC_DRAW);
        // Zero buffers but the history's two counts, as the engine sends without audio.
        std::vector<float> history(kHistoryBufferFloats, 0.0f);
        history[kHistoryLinesIndex] = static_cast<float>(kHistoryLines);
        history[kHistoryBinsIndex] = static_cast<float>(kHistoryBins);
        // One source of zeros for three buffers. glBufferData copies what it is given, so both
        // vectors can go when the constructor ends.
        const std::vector<float> zeros(kLargestStateFloats, 0.0f);
        buffers_.push_back(textureBuffer(kHistoryUnit, GL_R32F, history.data(), history.size()));
        buffers_.push_back(textureBuffer(kWaveformUnit, GL_R32F, zeros.data(), kWaveformBufferFloats));
        buffers_.push_back(textureBuffer(kSpectrumUnit, GL_R32F, zeros.data(), kSpectrumBufferFloats));
        buffers_.push_back(textureBuffer(kStateUnit, GL_RGBA32F, zeros.data(), kLargestStateFloats));
    }
    // Needs the GL context to be current. In main the pass is declared after the output that owns
    // the context, so it is destroyed first.
    ~BarePass() {
        for (const auto& [buffer, texture] : buffers_) {
            gl_.glDeleteTextures(1, &texture);
            gl_.glDeleteBuffers(1, &buffer);
        }
        if (program_) gl_.glDeleteProgram(program_);
        gl_.glDeleteBuffers(1, &uniforms_);
        gl_.glDeleteFramebuffers(1, &framebuffer_);
        gl_.glDeleteTextures(1, &texture_);
        gl_.glDeleteVertexArrays(1, &vao_);
    }
    BarePass(const BarePass&) = delete;
    BarePass& operator=(const BarePass&) = delete;

    // Builds `id`'s program and writes its uniform block once; false when the
    // program does not build as a full-screen pass.
    bool prepare(const std::string& id, const UniformValues& values) {
        if (program_) gl_.glDeleteProgram(program_);
        // Cleared before anything can fail: if assembling or building stops early, neither the
        // next prepare nor the destructor deletes the old name a second time.
        program_ = 0;
        const auto fragment = assembleGeneratorFragment(id);
        if (!fragment) return false;
        try {
            program_ = buildProgram(gl_, generatorVertexShader(), fragment->c_str());
        } catch (const RenderError&) {
            return false;
        }
        const GLuint block = gl_.glGetUniformBlockIndex(program_, "Uniforms");
        // A program that uses no uniform from the block may have none active, and then there is no
        // index to bind.
        if (block != GL_INVALID_INDEX) gl_.glUniformBlockBinding(program_, block, kUniformsBinding);
        // glUniform1i writes to the program in use, so it has to be current while the sampler
        // units are set.
        gl_.glUseProgram(program_);
        for (const auto& [name, unit] : {std::pair{"history", kHistoryUnit}, std::pair{"waveform", kWaveformUnit},
                                         std::pair{"spectrum", kSpectrumUnit}, std::pair{"state", kStateUnit}}) {
            const GLint at = gl_.glGetUniformLocation(program_, name);
            // The location is -1 for a sampler this generator does not use; such a sampler is
            // skipped.
            if (at >= 0) gl_.glUniform1i(at, unit);
        }
        gl_.glUseProgram(0);
        const auto block80 = packUniformBlock(values);
        gl_.glBindBuffer(GL_UNIFORM_BUFFER, uniforms_);
        gl_.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(float) * block80.size(), block80.data());
        gl_.glBindBuffer(GL_UNIFORM_BUFFER, 0);
        return true;
    }

    void draw() {
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_.glViewport(0, 0, kWidth, kHeight);
        gl_.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl_.glClear(GL_COLOR_BUFFER_BIT);
        // Bindings are made again on every draw because the engine draws between two bare frames.
        gl_.glBindBufferBase(GL_UNIFORM_BUFFER, kUniformsBinding, uniforms_);
        for (std::size_t i = 0; i < buffers_.size(); ++i) {
            // units_[i] belongs to buffers_[i]: the constructor adds to both lists in the same
            // order, once per textureBuffer call.
            gl_.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(units_[i]));
            gl_.glBindTexture(GL_TEXTURE_BUFFER, buffers_[i].second);
        }
        gl_.glUseProgram(program_);
        gl_.glBindVertexArray(vao_);
        // No vertex attributes are set up, so the vertex shader has to produce the three corners
        // itself. The vertex array is still bound because a core profile refuses to draw without
        // one.
        gl_.glDrawArrays(GL_TRIANGLES, 0, 3);
    }

private:
    // Uploads `floats` values and wraps them in a buffer texture, whose format decides how many
    // floats make one texel. The texture only refers to the buffer's storage, so both names are
    // returned and must live equally long. The caller has to append the pair to buffers_ to keep
    // it in step with units_.
    std::pair<GLuint, GLuint> textureBuffer(GLint unit, GLenum format, const float* data, std::size_t floats) {
        GLuint buffer = 0, texture = 0;
        gl_.glGenBuffers(1, &buffer);
        gl_.glBindBuffer(GL_TEXTURE_BUFFER, buffer);
        gl_.glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), data, GL_STATIC_DRAW);
        gl_.glGenTextures(1, &texture);
        gl_.glBindTexture(GL_TEXTURE_BUFFER, texture);
        gl_.glTexBuffer(GL_TEXTURE_BUFFER, format, buffer);
        gl_.glBindTexture(GL_TEXTURE_BUFFER, 0);
        gl_.glBindBuffer(GL_TEXTURE_BUFFER, 0);
        units_.push_back(unit);
        return {buffer, texture};
    }

    QOpenGLExtraFunctions& gl_;
    GLuint vao_ = 0;
    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
    GLuint uniforms_ = 0;
    GLuint program_ = 0;
    std::vector<std::pair<GLuint, GLuint>> buffers_;
    std::vector<GLint> units_;
};

} // namespace

int main(int argc, char** argv) {
    useOutputSurfaceFormat();
    QGuiApplication app(argc, argv);
    const auto output = OffscreenOutput::create();
    if (!output) {
        std::fprintf(stderr, "generator_cost_bench: no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    auto& gl = output->gl();

    FractalEngine engine;
    engine.initialize();
    engine.setTargetSize(kWidth, kHeight);
    BarePass bare(gl);

    std::printf("Generator frame at %d x %d, default settings, no audio: through the engine against the same\n"
                "fragment program as a bare full-screen pass (median of %d frames each, GPU work finished)\n",
                kWidth, kHeight, kFrames);
    std::printf("%-18s %12s %12s %14s\n", "generator", "engine ms", "bare ms", "engine / bare");
    double worst = 0.0;
    std::string worstId;
    for (const auto& id : generatorShaderIds()) {
        // Computed once per generator at a fixed clock and without audio, so both paths get
        // identical inputs on every frame.
        const UniformValues values = buildUniforms(id, defaultParams(id), kClock, nullptr);
        EngineFrame frame;
        frame.layerA = {id, values, {}};
        const auto throughEngine = [&] { engine.render(frame); };
        std::optional<std::string> failure;
        try {
            throughEngine(); // first use: program, buffers
        } catch (const GeneratorError& e) {
            failure = e.what();
        }
        // prepare is not reached when the engine has already failed. The row then says "error"; a
        // dash means that the engine drew but the bare program did not build.
        if (failure || !bare.prepare(id, values)) {
            std::printf("%-18s %12s %12s %14s\n", id.c_str(), failure ? "error" : "-", "n/a", "n/a");
            continue;
        }
        // The bare pass gets an untimed first draw too, and the finish also clears away the
        // engine's first frame, so neither leaks into the first timing.
        bare.draw();
        gl.glFinish();
        std::vector<double> engineMs, bareMs;
        // Each timing ends with glFinish, so the next one starts with an idle GPU and is charged
        // for its own draw alone.
        const auto timed = [&](const std::function<void()>& draw) {
            const double start = nowMs();
            draw();
            gl.glFinish();
            return nowMs() - start;
        };
        for (int i = 0; i < kFrames; ++i) {
            engineMs.push_back(timed(throughEngine));
            bareMs.push_back(timed([&] { bare.draw(); }));
        }
        const double e = median(engineMs), b = median(bareMs);
        // The floor avoids a division by zero if the bare median is too small to measure. Medians
        // of 11 ms and 10 ms give 1.100.
        const double ratio = e / std::max(b, 1e-6);
        if (ratio > worst) {
            worst = ratio;
            worstId = id;
        }
        std::printf("%-18s %12.2f %12.2f %14.3f\n", id.c_str(), e, b, ratio);
        // Shows each row as soon as it is ready, even when the output goes to a pipe.
        std::fflush(stdout);
    }
    std::printf("\nlargest engine / bare: %.3f (%s); goal <= 1.1\n", worst, worstId.c_str());
    // Done by hand while the output and its context still exist.
    engine.dispose();
    return 0;
}
