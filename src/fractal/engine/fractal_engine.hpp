#pragma once

// The generator engine: draws one generator surface's picture into textures
// of exactly the render size, which the compositor samples directly (no copy,
// no read-back) through the engine's picture element. The textures take turns
// (FractalPicture): each frame is drawn into one that nobody samples.
//
// Per engine: the uniform buffers "fractal-uniforms" and
// "local-fractal-uniforms" (the 80-byte std140 `Uniforms` block, binding 0),
// the storage buffers as texture buffers ("feast-waveform" 64 floats,
// "bars-spectrum" 32, "local-fractal-spectrum-history" 1543), per
// CPU-simulated family its own uniform buffer "<id>-uniforms" and packed
// state "<id>-state" of its size (made on first use), a program per
// generator made on first use, and for a second layer the "layer-a"/"layer-b"
// targets and the additive composite. GL objects carry these names as labels
// where the driver has KHR_debug.
//
// Ivy, lightning and fire are drawn as instanced capsules added onto black
// (one instance per packed element, the count in the state's first float);
// every other generator is one full-screen triangle without blending.
//
// With the fenced hand-over a slow frame is sent in horizontal bands, two at
// most queued at a time: a software rasteriser (and a GPU without
// preemption) works through one context's commands at a time, and a frame
// sent whole would hold the compositor's frame up for all of its length.
//
// Orientation: row 0 of the target holds the top row of the picture, as the
// compositor expects of every picture. The generators' shared vertex stage
// is what turns it; nothing else flips.
//
// Threading: one thread, the engine's, with the engine's context current for
// every call that touches GL (initialize, render, shrinkTargets,
// contextLost(true), dispose): the output's own context on the interface
// thread (HandOff::SameThread), or the render thread's context, which shares
// textures with the output's (HandOff::Fenced). Only the picture element is
// read from the compositor's thread, as its header says.

#include "audio/audio_features.hpp"
#include "fractal/local/rain_tiles.hpp"
#include "fractal/uniform_values.hpp"
#include "fractal/engine/fractal_picture.hpp"

#include <QSize>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QOpenGLContext;

namespace velmora {

class FractalEngine;

// A generator could not be drawn or the engine could not start. The text is
// the English detail line (the frame loop adds the French lines above it).
class GeneratorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Initialisation failures.
inline constexpr const char* kNoOpenGlMessage = "OpenGL 3.3 is not supported in this environment.";
inline constexpr const char* kNoCanvasMessage = "Failed to acquire an OpenGL 3.3 canvas context.";

// Sizes, in floats, of the storage buffers.
inline constexpr std::size_t kWaveformBufferFloats = 64;
inline constexpr std::size_t kSpectrumBufferFloats = 32;
inline constexpr std::size_t kHistoryBufferFloats = 1543;
// The packed simulation state of a CPU-simulated family; 0 for any other id.
std::size_t simulationStateFloats(std::string_view familyId);

struct EngineLayer {
    std::string generatorId;
    UniformValues uniforms;
    std::span<const float> simulationState; // CPU-simulated families; empty: the zero state
};

// One frame to draw.
struct EngineFrame {
    EngineLayer layerA;
    std::optional<EngineLayer> layerB; // drawn with the additive composite
    double layerAOpacity = 1.0;
    double layerBOpacity = 1.0;
    // Waveform, spectrum and spectrum history; null: zeros and the empty
    // history (all 0 but lines = 48 and bins = 32).
    const AudioFeatures* features = nullptr;
};

class FractalEngine {
public:
    FractalEngine();
    ~FractalEngine(); // forgets GL objects it still holds: dispose() first where the context lives
    FractalEngine(const FractalEngine&) = delete;
    FractalEngine& operator=(const FractalEngine&) = delete;

    // Creates the buffers of the core renderer in the current context.
    // Throws GeneratorError(kNoOpenGlMessage) without a 3.3 context.
    void initialize();
    bool isInitialized() const { return initialized_; }

    // How frames reach the compositor (FractalPicture); SameThread at first.
    void setHandOff(HandOff handOff) { picture_->setHandOff(handOff); }
    // Called between the bands of a frame drawn in bands (fenced hand-over,
    // slow frames): where the render thread lets the compositor's frame go
    // first.
    void setBetweenBands(std::function<void()> hook) { betweenBands_ = std::move(hook); }

    // Sets the target's pixel size (at least 1 × 1); the next render draws at
    // that size. A new size drops the current frame when drawing and sampling
    // share the context; across threads the compositor keeps showing the
    // last frame until the new one is published.
    void setTargetSize(int width, int height);
    QSize targetSize() const { return targetSize_; }
    // Shrinks the target and the layer targets to one pixel (the context
    // current), dropping the frame; programs and buffers stay. An idle engine
    // then holds almost no video memory, and the next setTargetSize sizes them
    // again.
    void shrinkTargets();

    // Draws one complete frame into a free target and publishes it. Throws
    // GeneratorError (an id without shader: "No shader registered for fractal
    // "id"", or a program that does not build); the picture then keeps its
    // previous frame. False when the frame was dropped: every target still
    // in the compositor's hands (fenced hand-over only).
    bool render(const EngineFrame& frame);

    // A complete frame has been published since the last size change or
    // context loss.
    bool hasFrame() const { return hasFrame_; }
    // The target last drawn into (for readers in the engine's context).
    GLuint targetTexture() const { return targets_[current_].texture; }
    // Whether some target or layer target is larger than one pixel.
    bool holdsLargeTargets() const;
    QSize layerSize() const { return layerSize_; }
    long renderCount() const { return renderCount_; }

    const std::shared_ptr<FractalPicture>& picture() const { return picture_; }

    // The context is going away (or went): forget every GL object, deleting
    // them first when the context is still current.
    void contextLost(bool contextStillCurrent);
    // A new context is current: build the core resources again. The target
    // comes back empty; the next render fills it.
    void contextRestored();
    // Frees everything (the context current).
    void dispose() { contextLost(true); }

    // The GL buffer of a storage buffer by its label, made on first use for
    // the "<family>-state" buffers; 0 for an unknown label.
    GLuint storageBuffer(std::string_view label);
    // The uniform buffer a generator's layer is written to: "fractal-uniforms",
    // "local-fractal-uniforms", or the family's own "<id>-uniforms" (made on
    // first use).
    GLuint uniformBufferFor(std::string_view generatorId);
    // Whether this context names GL objects (KHR_debug).
    bool labelsObjects() const { return objectLabel_ != nullptr; }

    // The rain visits, per tile of its picture, only the streaks that can
    // reach it ("rain-tiles"); off, every pixel visits every streak. The
    // picture is the same either way: the switch is for the tests and the
    // benchmark that compare the two.
    void setRainTiling(bool on) { rainTiling_ = on; }

private:
    struct Program {
        GLuint program = 0;
        std::string error; // a program that did not build keeps failing with this text
    };
    struct TextureBuffer {
        GLuint buffer = 0;
        GLuint texture = 0;
        std::size_t floats = 0;
    };
    struct Target {
        GLuint texture = 0;
        GLuint framebuffer = 0;
        QSize size; // of the texture's storage
    };
    // A CPU-simulated family's own buffers.
    struct Family {
        TextureBuffer state;  // "<id>-state"
        GLuint uniforms = 0;  // "<id>-uniforms"
    };
    using ObjectLabelFn = void (*)(GLenum, GLuint, GLsizei, const char*);

    QOpenGLExtraFunctions& gl();
    void label(GLenum kind, GLuint id, std::string_view name);
    GLuint makeUniformBuffer(std::size_t bytes, std::string_view name);
    TextureBuffer makeTextureBuffer(std::size_t floats, GLenum format, std::string_view name);
    Target makeTarget(std::string_view name);
    void sizeTarget(Target& target, QSize size);
    void deleteTarget(Target& target);
    const Program& programFor(std::string_view generatorId);
    GLuint compositeProgram();
    void ensureLayerTargets();
    Family& familyFor(std::string_view familyId); // null state for an id that is not simulated
    void drawLayer(const EngineLayer& layer, const Program& program, GLuint framebuffer);
    void draw(const EngineFrame& frame, const Program& programA, const Program* programB, GLuint composite,
              const Target& target, int bands);
    void drawPasses(const EngineFrame& frame, const Program& programA, const Program* programB, GLuint composite,
                    const Target& target);
    int bandsFor(double frameMs) const;
    bool waitForCompletion();
    void writeAudioBuffers(const EngineLayer& layer, const AudioFeatures* features);
    void writeRainTiles(const EngineLayer& layer);
    void forgetAll();

    QOpenGLContext* context_ = nullptr;
    QOpenGLExtraFunctions* gl_ = nullptr;
    ObjectLabelFn objectLabel_ = nullptr;
    bool initialized_ = false;
    bool hasFrame_ = false;
    long renderCount_ = 0;

    GLuint vao_ = 0;
    GLuint coreUniforms_ = 0;   // "fractal-uniforms"
    GLuint localUniforms_ = 0;  // "local-fractal-uniforms"
    GLuint compositeUniforms_ = 0; // "layer-composite-opacity"
    TextureBuffer waveform_;
    TextureBuffer spectrum_;
    TextureBuffer history_;
    std::map<std::string, Family, std::less<>> families_;
    std::map<std::string, Program, std::less<>> programs_;
    GLuint composite_ = 0;
    GLuint linearSampler_ = 0;
    TextureBuffer rainTileBuffer_; // "rain-tiles", grown to the longest lists
    RainTiles rainTiles_;
    bool rainTiling_ = true;
    bool uploading_ = true;    // false for the later bands of a frame: its buffers are written
    double lastFrameMs_ = 0.0; // how long the last frame took to draw, fenced hand-over only
    double bandWaitMs_ = 0.0;  // of that, the time spent waiting between bands
    std::function<void()> betweenBands_;

    QSize targetSize_{1, 1};
    QSize layerSize_;
    std::array<Target, FractalPicture::kSlots> targets_{};
    int current_ = 0; // the target drawn into last
    Target layerA_;
    Target layerB_;

    std::array<float, kHistoryBufferFloats> emptyHistory_{};
    std::vector<float> scratch_; // zero-filled buffer contents, grown once

    std::shared_ptr<FractalPicture> picture_;
};

} // namespace velmora
