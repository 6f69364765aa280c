/*
 * Draws a frame of one or two generator layers into a texture slot borrowed from the shared
 * FractalPicture, then publishes that slot for the compositor to show. render() fetches the
 * programs first, takes a slot, sizes its texture, draws, waits for the GPU where the handover
 * crosses contexts, and publishes or abandons the slot. The drawing may be cut into horizontal
 * bands; uploading_ tells the passes whether audio, state and tile data must still be written or
 * already sit in the buffers from the first band. The GL objects belong to the context that was
 * current in initialize(), so drawing needs that context current; after a loss, contextLost() and
 * then contextRestored() rebuild them.
 */
#include "fractal/engine/fractal_engine.hpp"

#include "fractal/engine/generator_shaders.hpp"
#include "fractal/fractal_registry.hpp"
#include "render/gl_resources.hpp"

#include <QElapsedTimer>
#include <QOpenGLContext>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifndef GL_BUFFER
// The object kinds that glObjectLabel takes came with KHR_debug and OpenGL 4.3, so headers of an
// older level may lack them.
#define GL_BUFFER 0x82E0
#endif
#ifndef GL_PROGRAM
#define GL_PROGRAM 0x82E2
#endif
#ifndef GL_SAMPLER
#define GL_SAMPLER 0x82E6
#endif

namespace velmora {

namespace {

// Texture units of the generator programs' texture buffers.
constexpr GLint kHistoryUnit = 1;
constexpr GLint kWaveformUnit = 2;
constexpr GLint kSpectrumUnit = 3;
constexpr GLint kStateUnit = 4;
constexpr GLint kRainTilesUnit = 5;
// Uniform block bindings.
constexpr GLuint kUniformsBinding = 0;
constexpr GLuint kCompositeBinding = 1;

// drawLayer copies this many bytes out of the packed block, so the buffer size and the packed
// array must stay equal: 20 floats of 4 bytes.
constexpr std::size_t kUniformBytes = kUniformBlockFloats * sizeof(float); // 80
// A band takes a few milliseconds; a band that takes a second has a
// rasteriser stuck elsewhere, and the next one goes anyway.
constexpr GLuint64 kBandWaitNanoseconds = 1'000'000'000;

// Length of the state buffer of one CPU-simulated family, counted in floats.
struct FamilyState {
    std::string_view id;
    std::size_t floats;
};
// Each length is a multiple of four because the state is read as RGBA32F texels: 8996 floats are
// 2249 texels. A new simulated family needs an entry here, or its length counts as 0.
constexpr FamilyState kFamilyStates[] = {
    {"rain", 8996}, {"ivy", 23044}, {"ripple", 9220}, {"storm", 14596}, {"fire", 8404},
};

// Puts back what the compositor and the widget rely on: the framebuffers,
// the viewport and the active texture unit.
class StateGuard {
public:
    explicit StateGuard(QOpenGLExtraFunctions& gl) : gl_(gl) {
        gl_.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        gl_.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
        gl_.glGetIntegerv(GL_VIEWPORT, viewport_);
        gl_.glGetIntegerv(GL_ACTIVE_TEXTURE, &unit_);
    }
    ~StateGuard() {
        // Draw and read framebuffers are restored one by one, since binding GL_FRAMEBUFFER during
        // the passes replaces both.
        gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
        gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
        gl_.glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        gl_.glActiveTexture(static_cast<GLenum>(unit_));
        // The vertex array is not saved, only unbound, so later code cannot alter the engine's own
        // one by accident.
        gl_.glBindVertexArray(0);
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

private:
    QOpenGLExtraFunctions& gl_;
    GLint draw_ = 0;
    GLint read_ = 0;
    GLint viewport_[4] = {0, 0, 1, 1};
    GLint unit_ = GL_TEXTURE0;
};

} // namespace

// Looks the family up in the table. An unknown id gives 0, which storageBuffer() uses as its test
// for a valid family name and drawLayer() turns into room for no instances.
std::size_t simulationStateFloats(std::string_view familyId) {
    for (const auto& f : kFamilyStates) {
        if (f.id == familyId) return f.floats;
    }
    return 0;
}

// Prepares the history that draw() uploads when a frame comes without audio features. The line and
// bin counts are filled in here so that a shader reading them still gets the real dimensions.
FractalEngine::FractalEngine() : picture_(std::make_shared<FractalPicture>()) {
    emptyHistory_[kHistoryLinesIndex] = static_cast<float>(kHistoryLines);
    emptyHistory_[kHistoryBinsIndex] = static_cast<float>(kHistoryBins);
}

// The picture lets go of the textures first, then the ids are forgotten. forgetAll() makes no GL
// call, so deleting the objects is the work of contextLost(true), called earlier with the context
// current.
FractalEngine::~FractalEngine() {
    picture_->clearTextures();
    forgetAll();
}

// Valid only between initialize() and forgetAll(), which sets the pointer back to null.
QOpenGLExtraFunctions& FractalEngine::gl() { return *gl_; }

// Does nothing where the driver offers no labels or the object was not created. The length is
// passed along because a string_view need not end in a zero.
void FractalEngine::label(GLenum kind, GLuint id, std::string_view name) {
    if (objectLabel_ && id != 0) objectLabel_(kind, id, static_cast<GLsizei>(name.size()), name.data());
}

// Creates the fixed GL objects in the current context. Programs, family buffers, layer targets and
// the rain tile buffer are left to their first use.
void FractalEngine::initialize() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // The pairs compare major version first, so 3.2 is refused while 3.3 and 4.1 pass.
    if (!context || context->format().version() < qMakePair(3, 3)) throw GeneratorError(kNoOpenGlMessage);
    context_ = context;
    gl_ = context->extraFunctions();
    objectLabel_ = nullptr;
    // Labels are core from 4.3 and an extension before that; without either the pointer stays null
    // and label() is silent.
    if (context->hasExtension("GL_KHR_debug") || context->format().version() >= qMakePair(4, 3)) {
        objectLabel_ = reinterpret_cast<ObjectLabelFn>(context->getProcAddress("glObjectLabel"));
    }
    auto& f = gl();
    f.glGenVertexArrays(1, &vao_);
    coreUniforms_ = makeUniformBuffer(kUniformBytes, "fractal-uniforms");
    localUniforms_ = makeUniformBuffer(kUniformBytes, "local-fractal-uniforms");
    compositeUniforms_ = makeUniformBuffer(4 * sizeof(float), "layer-composite-opacity");
    waveform_ = makeTextureBuffer(kWaveformBufferFloats, GL_R32F, "feast-waveform");
    spectrum_ = makeTextureBuffer(kSpectrumBufferFloats, GL_R32F, "bars-spectrum");
    history_ = makeTextureBuffer(kHistoryBufferFloats, GL_R32F, "local-fractal-spectrum-history");
    // GL reports a failed creation as id 0. A few of the ids stand for the whole set here, and the
    // engine stays uninitialised when one is missing.
    if (vao_ == 0 || coreUniforms_ == 0 || waveform_.texture == 0) {
        forgetAll();
        throw GeneratorError(kNoCanvasMessage);
    }
    std::array<GLuint, FractalPicture::kSlots> textures{};
    try {
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            targets_[i] = makeTarget("fractal-canvas");
            // targetSize_ may have been set before there was a context, so the textures start at
            // the requested size.
            sizeTarget(targets_[i], targetSize_);
            textures[i] = targets_[i].texture;
        }
    } catch (...) {
        // initialized_ stays false after this, so the next render() tries the whole set-up again.
        forgetAll();
        throw;
    }
    current_ = 0;
    // Slot numbers are shared: texture i of the picture is targets_[i], which is how render()
    // finds the target for a slot it was given.
    picture_->setTextures(textures);
    hasFrame_ = false;
    initialized_ = true;
}

// Reserves storage without contents; drawLayer() and drawPasses() write the values before each
// draw that reads them.
GLuint FractalEngine::makeUniformBuffer(std::size_t bytes, std::string_view name) {
    auto& f = gl();
    GLuint buffer = 0;
    f.glGenBuffers(1, &buffer);
    f.glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    f.glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
    f.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    label(GL_BUFFER, buffer, name);
    return buffer;
}

// Makes a buffer and a texture that views it, so shaders can fetch its values by index. `floats`
// counts 4-byte components, which lets the integer rain tiles use the same method.
FractalEngine::TextureBuffer FractalEngine::makeTextureBuffer(std::size_t floats, GLenum format,
                                                              std::string_view name) {
    auto& f = gl();
    TextureBuffer tb;
    tb.floats = floats;
    f.glGenBuffers(1, &tb.buffer);
    f.glBindBuffer(GL_TEXTURE_BUFFER, tb.buffer);
    // Zero-filled: a buffer never written reads as zeros.
    scratch_.assign(std::max(scratch_.size(), floats), 0.0f);
    // scratch_ only grows and can be longer than this buffer; just the first `floats` zeros are
    // copied from it.
    f.glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), scratch_.data(), GL_DYNAMIC_DRAW);
    f.glGenTextures(1, &tb.texture);
    f.glBindTexture(GL_TEXTURE_BUFFER, tb.texture);
    f.glTexBuffer(GL_TEXTURE_BUFFER, format, tb.buffer);
    f.glBindTexture(GL_TEXTURE_BUFFER, 0);
    f.glBindBuffer(GL_TEXTURE_BUFFER, 0);
    label(GL_BUFFER, tb.buffer, name);
    label(GL_TEXTURE, tb.texture, name);
    return tb;
}

// Creates the texture and framebuffer names and the sampling parameters, but no pixel storage. The
// target cannot be drawn to until sizeTarget() has run.
FractalEngine::Target FractalEngine::makeTarget(std::string_view name) {
    auto& f = gl();
    Target t;
    f.glGenTextures(1, &t.texture);
    f.glBindTexture(GL_TEXTURE_2D, t.texture);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only level 0 is ever allocated, so the texture must not expect smaller mip levels.
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.glGenFramebuffers(1, &t.framebuffer);
    label(GL_TEXTURE, t.texture, name);
    label(GL_FRAMEBUFFER, t.framebuffer, name);
    if (t.texture == 0 || t.framebuffer == 0) throw GeneratorError(kNoCanvasMessage);
    return t;
}

// Reallocates the texture, which discards its pixels, and attaches it to the framebuffer. It also
// runs outside draw()'s StateGuard, which is why it puts the framebuffer binding back itself,
// before the throw as well.
void FractalEngine::sizeTarget(Target& t, QSize size) {
    auto& f = gl();
    GLint previous = 0;
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    f.glBindTexture(GL_TEXTURE_2D, t.texture);
    f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    f.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    const GLenum status = f.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    f.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) throw GeneratorError(kNoCanvasMessage);
    // Recorded only after success: a failed attempt keeps the old size, so the next comparison
    // with targetSize_ tries again.
    t.size = size;
}

void FractalEngine::deleteTarget(Target& t) {
    if (t.framebuffer) gl().glDeleteFramebuffers(1, &t.framebuffer);
    if (t.texture) gl().glDeleteTextures(1, &t.texture);
    t = {};
}

// Only notes the new size, at least 1 x 1 (0 x 720 becomes 1 x 720), and drops the shown frame. No
// GL call is made, so no context is needed; render() resizes the slot it draws into when its size
// differs.
void FractalEngine::setTargetSize(int width, int height) {
    const QSize size(std::max(1, width), std::max(1, height));
    if (size == targetSize_) return;
    targetSize_ = size;
    hasFrame_ = false;
    picture_->dropShownFrame();
}

// Tells whether shrinkTargets() still has memory to give back. Before the layer targets are first
// sized, layerSize_ is the invalid QSize of -1 x -1 and counts as small.
bool FractalEngine::holdsLargeTargets() const {
    const auto large = [](QSize s) { return s.width() > 1 || s.height() > 1; };
    for (const auto& t : targets_) {
        if (t.texture && large(t.size)) return true;
    }
    return large(layerSize_);
}

// Frees most of the texture memory by taking the sizes down to 1 x 1. This replaces the requested
// size too, so setTargetSize() has to be called again before the next full-size frame.
void FractalEngine::shrinkTargets() {
    setTargetSize(1, 1);
    if (!initialized_) return;
    // Only targets the compositor does not hold: one it still shows shrinks
    // on a later call, once handed back.
    std::vector<int> taken;
    // Slots are held until no more can be had; giving each back at once could return the same one
    // over and over.
    while (taken.size() < targets_.size()) {
        const auto slot = picture_->takeSlot();
        if (!slot) break;
        taken.push_back(slot->index);
    }
    try {
        for (int i : taken) {
            if (targets_[i].size != targetSize_) sizeTarget(targets_[i], targetSize_);
        }
    } catch (...) {
        // Taken slots must go back on failure too, otherwise render() would find none free from
        // then on.
        for (int i : taken) picture_->abandon(i);
        throw;
    }
    for (int i : taken) picture_->abandon(i);
    // An invalid size means the layer targets have never been sized, so there is nothing to
    // shrink.
    if (layerSize_.isValid() && layerSize_ != targetSize_) {
        sizeTarget(layerA_, targetSize_);
        sizeTarget(layerB_, targetSize_);
        layerSize_ = targetSize_;
    }
}

// Creates a family's state and uniform buffers on first use and keeps them until the context goes.
// Needs an initialised engine with its context current.
FractalEngine::Family& FractalEngine::familyFor(std::string_view id) {
    auto it = families_.find(id);
    if (it == families_.end()) {
        Family family;
        // The instanced families read three vec4 per element, the others vec4 records.
        family.state = makeTextureBuffer(simulationStateFloats(id), GL_RGBA32F, std::string(id) + "-state");
        family.uniforms = makeUniformBuffer(kUniformBytes, std::string(id) + "-uniforms");
        it = families_.emplace(std::string(id), family).first;
    }
    return it->second;
}

// Picks the uniform buffer by kind of generator: one per simulated family, one shared by the local
// families, one shared by the rest. Two layers of the same kind therefore write to the same
// buffer, one after the other.
GLuint FractalEngine::uniformBufferFor(std::string_view id) {
    if (!initialized_) return 0;
    if (isCpuSimulatedFamily(id)) return familyFor(id).uniforms;
    return isLocalFamily(id) ? localUniforms_ : coreUniforms_;
}

// Finds a data buffer by the name it was labelled with, or returns 0 for an unknown name or before
// initialisation. "rain-state" is cut to "rain", found in the size table, and its buffers are
// created if they do not exist yet.
GLuint FractalEngine::storageBuffer(std::string_view name) {
    if (!initialized_) return 0;
    if (name == "feast-waveform") return waveform_.buffer;
    if (name == "bars-spectrum") return spectrum_.buffer;
    if (name == "local-fractal-spectrum-history") return history_.buffer;
    constexpr std::string_view suffix = "-state";
    // A name must be longer than the suffix, so a bare "-state" with no family is refused.
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return 0;
    const std::string_view family = name.substr(0, name.size() - suffix.size());
    if (simulationStateFloats(family) == 0) return 0;
    return familyFor(family).state.buffer;
}

// Builds a generator's program once and caches it. render() holds the reference for layer A while
// the call for layer B may insert, so programs_ has to be a container whose references survive
// insertion.
const FractalEngine::Program& FractalEngine::programFor(std::string_view id) {
    if (const auto it = programs_.find(id); it != programs_.end()) {
        // A failed build is cached with its message: asking again throws the same error without
        // compiling on every frame.
        if (!it->second.error.empty()) throw GeneratorError(it->second.error);
        return it->second;
    }
    const auto fragment = assembleGeneratorFragment(id);
    if (!fragment) throw GeneratorError(noShaderMessage(id));
    auto& f = gl();
    Program p;
    try {
        p.program = buildProgram(f, generatorVertexShader(id), fragment->c_str());
    } catch (const RenderError& e) {
        p.error = e.what();
        programs_.emplace(std::string(id), p);
        throw GeneratorError(p.error);
    }
    const GLuint block = f.glGetUniformBlockIndex(p.program, "Uniforms");
    // A block the compiler dropped as unused has no index, and there is nothing to bind.
    if (block != GL_INVALID_INDEX) f.glUniformBlockBinding(p.program, block, kUniformsBinding);
    // glUniform1i writes to the program in use, so it has to be current while the sampler units
    // are set. The units are stored in the program and need setting only once.
    f.glUseProgram(p.program);
    const auto unit = [&](const char* sampler, GLint index) {
        const GLint at = f.glGetUniformLocation(p.program, sampler);
        // A generator that does not use a sampler reports -1, which is normal here.
        if (at >= 0) f.glUniform1i(at, index);
    };
    unit("history", kHistoryUnit);
    unit("waveform", kWaveformUnit);
    unit("spectrum", kSpectrumUnit);
    unit("state", kStateUnit);
    unit("rainTiles", kRainTilesUnit);
    f.glUseProgram(0);
    label(GL_PROGRAM, p.program, std::string(id) + "-pipeline");
    return programs_.emplace(std::string(id), p).first->second;
}

// Builds the program and sampler that mix two layers, at the first frame that has two. A failed
// build leaves composite_ at 0, so unlike a generator program it is tried again at the next such
// frame.
GLuint FractalEngine::compositeProgram() {
    if (composite_ != 0) return composite_;
    auto& f = gl();
    try {
        composite_ = buildProgram(f, generatorVertexShader(), layerCompositeFragmentShader());
    } catch (const RenderError& e) {
        throw GeneratorError(e.what());
    }
    const GLuint block = f.glGetUniformBlockIndex(composite_, "LayerComposite");
    if (block != GL_INVALID_INDEX) f.glUniformBlockBinding(composite_, block, kCompositeBinding);
    f.glUseProgram(composite_);
    f.glUniform1i(f.glGetUniformLocation(composite_, "layerA"), 0);
    f.glUniform1i(f.glGetUniformLocation(composite_, "layerB"), 1);
    f.glUseProgram(0);
    label(GL_PROGRAM, composite_, "layer-composite-pipeline");
    f.glGenSamplers(1, &linearSampler_);
    f.glSamplerParameteri(linearSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.glSamplerParameteri(linearSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.glSamplerParameteri(linearSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glSamplerParameteri(linearSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    label(GL_SAMPLER, linearSampler_, "layer-composite-sampler");
    return composite_;
}

// Creates or resizes the two offscreen layers so that they match the frame. From the second band
// on, the sizes already agree and this returns early.
void FractalEngine::ensureLayerTargets() {
    if (layerA_.texture == 0) layerA_ = makeTarget("layer-a");
    if (layerB_.texture == 0) layerB_ = makeTarget("layer-b");
    if (layerSize_ == targetSize_) return;
    sizeTarget(layerA_, targetSize_);
    sizeTarget(layerB_, targetSize_);
    // Set only when both layers have been resized; if either throws, the next call redoes both.
    layerSize_ = targetSize_;
}

// Uploads what the layer's shader reads, in the first band only, and binds the matching texture
// buffers in every band. Binding cannot be skipped, as the other layer may have put its own buffer
// on the same unit in between.
void FractalEngine::writeAudioBuffers(const EngineLayer& layer, const AudioFeatures* features) {
    auto& f = gl();
    // The first `count` values of `data`, zero-filled to the buffer's size.
    const auto write = [&](const TextureBuffer& tb, const float* data, std::size_t count, GLint unit) {
        // Missing data counts as zero values and surplus data is cut off. A state of 100 floats
        // for "ripple" gives 100 values followed by 9120 zeros.
        count = data ? std::min(count, tb.floats) : 0;
        const float* contents = data;
        if (uploading_ && count < tb.floats) {
            if (scratch_.size() < tb.floats) scratch_.resize(tb.floats);
            std::fill(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(tb.floats), 0.0f);
            if (count > 0) std::memcpy(scratch_.data(), data, count * sizeof(float));
            contents = scratch_.data();
        }
        if (uploading_) {
            f.glBindBuffer(GL_TEXTURE_BUFFER, tb.buffer);
            // The whole buffer is rewritten each time, so the tail of a longer earlier state
            // cannot linger behind a shorter one.
            f.glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(tb.floats * sizeof(float)), contents);
            f.glBindBuffer(GL_TEXTURE_BUFFER, 0);
        }
        f.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        f.glBindTexture(GL_TEXTURE_BUFFER, tb.texture);
    };
    if (layer.generatorId == "feast") {
        write(waveform_, features ? features->waveform.data() : nullptr, kWaveformSamples, kWaveformUnit);
    } else if (layer.generatorId == "bars") {
        write(spectrum_, features ? features->spectrum.data() : nullptr, kSpectrumBands, kSpectrumUnit);
    }
    // Rain needs two inputs: the tile lists here and its simulation state just below.
    if (layer.generatorId == "rain") writeRainTiles(layer);
    if (isCpuSimulatedFamily(layer.generatorId)) {
        write(familyFor(layer.generatorId).state, layer.simulationState.empty() ? nullptr : layer.simulationState.data(),
              layer.simulationState.size(), kStateUnit);
    } else if (isLocalFamily(layer.generatorId)) {
        // Binding is enough here, because draw() has uploaded the history once for both layers.
        f.glActiveTexture(GL_TEXTURE0 + kHistoryUnit);
        f.glBindTexture(GL_TEXTURE_BUFFER, history_.texture);
    }
}

// Builds the rain's tile lists from its state, the target size and two of its uniforms, and
// uploads them. Later bands only bind the lists of the first.
void FractalEngine::writeRainTiles(const EngineLayer& layer) {
    auto& f = gl();
    if (!uploading_) {
        f.glActiveTexture(GL_TEXTURE0 + kRainTilesUnit);
        f.glBindTexture(GL_TEXTURE_BUFFER, rainTileBuffer_.texture);
        return;
    }
    std::span<const std::int32_t> tiles;
    static constexpr std::int32_t kNoTiles[4] = {0, 0, 0, 0};
    if (rainTiling_) {
        rainTiles_.build(layer.simulationState, targetSize_.width(), targetSize_.height(), layer.uniforms.zoom,
                         layer.uniforms.cImag);
        tiles = rainTiles_.data();
    } else {
        // With tiling off, four zeros are uploaded so that the sampler still has a valid buffer
        // behind it.
        tiles = kNoTiles;
    }
    if (rainTileBuffer_.texture == 0) rainTileBuffer_ = makeTextureBuffer(4096, GL_R32I, "rain-tiles");
    f.glBindBuffer(GL_TEXTURE_BUFFER, rainTileBuffer_.buffer);
    const auto bytes = static_cast<GLsizeiptr>(tiles.size() * sizeof(std::int32_t));
    // The capacity counts 4-byte entries, here integers. A list of 6000 entries overflows the
    // initial 4096 and grows the buffer to 9000.
    if (tiles.size() > rainTileBuffer_.floats) {
        // Grown once to the longest lists seen, then rewritten in place.
        rainTileBuffer_.floats = tiles.size() + tiles.size() / 2;
        // The texture refers to the buffer object and not to its old storage, so it needs no new
        // attachment after this reallocation.
        f.glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(rainTileBuffer_.floats * sizeof(std::int32_t)), nullptr,
                       GL_DYNAMIC_DRAW);
    }
    // Only the current list is written. Entries beyond it hold older or undefined values and must
    // not be read.
    f.glBufferSubData(GL_TEXTURE_BUFFER, 0, bytes, tiles.data());
    f.glBindBuffer(GL_TEXTURE_BUFFER, 0);
    f.glActiveTexture(GL_TEXTURE0 + kRainTilesUnit);
    f.glBindTexture(GL_TEXTURE_BUFFER, rainTileBuffer_.texture);
}

// Draws one layer over the whole viewport into `framebuffer`, either as a single triangle or as
// instanced capsules. writeAudioBuffers() must have run for the same layer just before, since it
// sets the texture bindings used here.
void FractalEngine::drawLayer(const EngineLayer& layer, const Program& program, GLuint framebuffer) {
    auto& f = gl();
    const GLuint uniforms = uniformBufferFor(layer.generatorId);
    const auto block = packUniformBlock(layer.uniforms);
    // Written in every band, whatever uploading_ says: when both layers share this buffer, layer
    // B's values from the previous band would otherwise be used for layer A.
    f.glBindBuffer(GL_UNIFORM_BUFFER, uniforms);
    f.glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(kUniformBytes), block.data());
    f.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    f.glBindBufferBase(GL_UNIFORM_BUFFER, kUniformsBinding, uniforms);

    f.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f.glViewport(0, 0, targetSize_.width(), targetSize_.height());
    f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Clearing obeys the scissor, so a band wipes only its own rows and leaves the finished ones
    // alone.
    f.glClear(GL_COLOR_BUFFER_BIT);
    f.glUseProgram(program.program);
    // No attributes are ever set up in this vertex array, but a core profile refuses to draw
    // without one bound.
    f.glBindVertexArray(vao_);
    if (!drawsCapsules(layer.generatorId)) {
        f.glDrawArrays(GL_TRIANGLES, 0, 3);
        return;
    }
    // One capsule per packed element, added up like light on black. The
    // count is the state's first float; a count past the buffer's room (a
    // corrupted state) draws what the buffer can hold.
    const std::size_t floats = simulationStateFloats(layer.generatorId);
    // The state starts with four header floats, followed by twelve per element: 23044 floats leave
    // room for (23044 - 4) / 12 = 1920 elements.
    const std::size_t room = floats > 4 ? (floats - 4) / 12 : 0;
    const double count = layer.simulationState.empty() ? 0.0 : layer.simulationState[0];
    const auto instances = static_cast<GLsizei>(
        std::isfinite(count) && count > 0.0 ? std::min<double>(std::floor(count), static_cast<double>(room)) : 0.0);
    // A fractional count is rounded down, so 0.5 ends here as well; negative and non-finite counts
    // have already become 0.
    if (instances == 0) return; // the pass still cleared the target
    f.glEnable(GL_BLEND);
    f.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    f.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    f.glDrawArraysInstanced(GL_TRIANGLES, 0, 6, instances);
    // The next layer and the composite pass rely on blending being off, so that they replace
    // pixels and do not add to them.
    f.glDisable(GL_BLEND);
}

// Draws and publishes one frame. Returns false if no slot is free or the GPU does not finish in
// time, and throws GeneratorError if a program or target cannot be made; in these cases nothing
// new is published.
bool FractalEngine::render(const EngineFrame& frame) {
    if (!initialized_) initialize();
    // Every program first: a frame that cannot be drawn leaves the picture as it was.
    const Program& programA = programFor(frame.layerA.generatorId);
    const Program* programB = frame.layerB ? &programFor(frame.layerB->generatorId) : nullptr;
    const GLuint composite = programB ? compositeProgram() : 0;

    // From here on the slot is held, and each way out must either publish or abandon it.
    const auto slot = picture_->takeSlot();
    if (!slot) return false;
    current_ = slot->index;
    Target& target = targets_[current_];
    const bool fenced = picture_->handOff() == HandOff::Fenced;
    if (fenced && betweenBands_) betweenBands_(); // between two engines' frames as well
    QElapsedTimer clock;
    // Started after the first callback, so the time that one takes does not count as drawing.
    clock.start();
    bandWaitMs_ = 0.0;
    try {
        if (target.size != targetSize_) sizeTarget(target, targetSize_);
        draw(frame, programA, programB, composite, target, fenced ? bandsFor(lastFrameMs_) : 1);
    } catch (...) {
        // An exception in a later band leaves this false, and the next upload would then be
        // skipped.
        uploading_ = true;
        picture_->abandon(slot->index);
        throw;
    }
    if (!waitForCompletion()) {
        picture_->abandon(slot->index);
        return false;
    }
    // The drawing alone decides the next frame's bands: time spent letting
    // the window's frames go first would split it ever finer.
    lastFrameMs_ = std::max(0.0, static_cast<double>(clock.nsecsElapsed()) / 1e6 - bandWaitMs_);
    // Published only after the wait above, together with the size it was drawn at.
    picture_->publish(slot->index, targetSize_);
    hasFrame_ = true;
    ++renderCount_;
    return true;
}

// Returns true once the frame may be handed over. With a fence it blocks the calling thread until
// the GPU is done.
bool FractalEngine::waitForCompletion() {
    // In one context the compositor's commands queue up behind these.
    if (picture_->handOff() == HandOff::SameThread) return true;
    // Across contexts the frame is handed over only once it is complete, so
    // the compositor never waits for it and never samples half of it.
    auto& f = gl();
    GLsync fence = f.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) return false;
    constexpr GLuint64 kStep = 1'000'000'000; // 1 s, retried: a heavy frame without a GPU takes that long
    GLenum status = GL_TIMEOUT_EXPIRED;
    // Repeats only on a timeout, for 30 seconds at most; an error status ends the loop at once and
    // makes the result false.
    for (int attempt = 0; attempt < 30 && status == GL_TIMEOUT_EXPIRED; ++attempt)
        status = f.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kStep);
    f.glDeleteSync(fence);
    return status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
}

namespace {

// Where band `band` of `bands` starts, on a tile row's edge (the last band
// ends at the height).
int tileAligned(int height, int band, int bands) {
    if (band >= bands) return height;
    // Rounded up, so a partial row at the end counts. At height 1080 there are 17 rows, and four
    // bands start at 0, 256, 512 and 768, the last one running to 1080.
    const int tileRows = (height + 63) / 64;
    return std::min(height, (tileRows * band / bands) * 64);
}

} // namespace

// Chooses the number of bands from the previous frame's drawing time. At height 1080, 100 ms gives
// ceil(3.33) = 4 bands, and 2000 ms asks for 67 but gets 17, one per tile row. A time of 0 gives
// one band.
int FractalEngine::bandsFor(double frameMs) const {
    // A software rasteriser works through one scene at a time for every
    // context of the process, and a GPU without preemption through one
    // command stream: a frame sent whole holds the compositor's frame up for
    // all its length. Sent in bands of about kBandMs, it lets the
    // compositor's work in between.
    // Bands are whole rows of the rasteriser's 64-pixel tiles: a thinner one
    // costs as much as a whole tile row.
    constexpr double kBandMs = 30.0;
    constexpr int kTileRows = 64;
    const int byCost = static_cast<int>(std::ceil(frameMs / kBandMs));
    const int tileRows = (targetSize_.height() + kTileRows - 1) / kTileRows;
    return std::clamp(std::min(byCost, tileRows), 1, 64);
}

// Runs all passes once per band and writes the shared history beforehand. It leaves blending and
// the scissor off and no program bound, while StateGuard restores the rest.
void FractalEngine::draw(const EngineFrame& frame, const Program& programA, const Program* programB,
                         GLuint composite, const Target& target, int bands) {
    auto& f = gl();
    StateGuard guard(f);
    uploading_ = true;
    // Other GL users of this context may have left these switched on, and any of them could hide
    // or alter pixels.
    f.glDisable(GL_BLEND);
    f.glDisable(GL_DEPTH_TEST);
    f.glDisable(GL_STENCIL_TEST);
    f.glDisable(GL_SCISSOR_TEST);
    f.glDisable(GL_CULL_FACE);
    f.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    const bool anyLocal = isLocalFamily(frame.layerA.generatorId) ||
                          (frame.layerB && isLocalFamily(frame.layerB->generatorId));
    if (anyLocal) {
        const float* history = frame.features ? frame.features->spectrumHistory.data() : emptyHistory_.data();
        f.glBindBuffer(GL_TEXTURE_BUFFER, history_.buffer);
        // Both possible sources must hold at least kHistoryBufferFloats values, because that many
        // are read whatever is passed.
        f.glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(kHistoryBufferFloats * sizeof(float)), history);
        f.glBindBuffer(GL_TEXTURE_BUFFER, 0);
    }

    // Every pass of the frame per band, the same pixels either way: the
    // scissor only keeps each pass inside its band. Buffers are written once.
    const int height = targetSize_.height();
    GLsync previous = nullptr; // the band before, still being drawn
    for (int band = 0; band < bands; ++band) {
        if (bands > 1) {
            const int y0 = tileAligned(height, band, bands);
            const int y1 = tileAligned(height, band + 1, bands);
            f.glEnable(GL_SCISSOR_TEST);
            // The scissor counts from the bottom of the framebuffer, so band 0 is its lowest
            // strip.
            f.glScissor(0, y0, targetSize_.width(), y1 - y0);
        }
        try {
            drawPasses(frame, programA, programB, composite, target);
        } catch (...) {
            // The fence belongs to this loop and would leak if the exception passed it by.
            if (previous) f.glDeleteSync(previous);
            throw;
        }
        uploading_ = false;
        if (bands == 1) continue;
        // At most two bands queued at a time: the rasteriser stays busy, and
        // a compositor frame sent meanwhile waits for two bands at most.
        GLsync fence = f.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // Sends the band to the GPU now; commands still waiting in the client's queue would make
        // the bands pointless.
        f.glFlush();
        if (previous) {
            // After band 2 is sent, this waits for band 1. The result is ignored on purpose: after
            // a timeout the loop simply carries on.
            f.glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, kBandWaitNanoseconds);
            f.glDeleteSync(previous);
        }
        previous = fence;
        // Skipped after the last band, where no further band is waiting to be sent. The time spent
        // is summed so that render() can subtract it.
        if (betweenBands_ && band + 1 < bands) {
            QElapsedTimer wait;
            wait.start();
            betweenBands_();
            bandWaitMs_ += static_cast<double>(wait.nsecsElapsed()) / 1e6;
        }
    }
    if (previous) f.glDeleteSync(previous); // the frame's own wait covers it
    uploading_ = true;
    f.glDisable(GL_SCISSOR_TEST);
    f.glUseProgram(0);
}

// A single layer goes straight into the target. Two layers are first drawn offscreen and then
// mixed by the composite program with their opacities.
void FractalEngine::drawPasses(const EngineFrame& frame, const Program& programA, const Program* programB,
                               GLuint composite, const Target& target) {
    auto& f = gl();
    if (!programB) {
        writeAudioBuffers(frame.layerA, frame.features);
        drawLayer(frame.layerA, programA, target.framebuffer);
    } else {
        ensureLayerTargets();
        writeAudioBuffers(frame.layerA, frame.features);
        drawLayer(frame.layerA, programA, layerA_.framebuffer);
        // Layer B's data is written only after layer A's draw call, because both may use the same
        // uniform buffer and texture units. GL keeps this order, so each draw sees its own values.
        writeAudioBuffers(*frame.layerB, frame.features);
        drawLayer(*frame.layerB, *programB, layerB_.framebuffer);

        // Padded with two zeros to four floats, the 16 bytes reserved for compositeUniforms_.
        const float opacities[4] = {static_cast<float>(frame.layerAOpacity), static_cast<float>(frame.layerBOpacity),
                                    0.0f, 0.0f};
        f.glBindBuffer(GL_UNIFORM_BUFFER, compositeUniforms_);
        f.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof opacities, opacities);
        f.glBindBuffer(GL_UNIFORM_BUFFER, 0);
        f.glBindBufferBase(GL_UNIFORM_BUFFER, kCompositeBinding, compositeUniforms_);
        f.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        f.glViewport(0, 0, targetSize_.width(), targetSize_.height());
        f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        f.glClear(GL_COLOR_BUFFER_BIT);
        f.glUseProgram(composite);
        f.glActiveTexture(GL_TEXTURE0);
        f.glBindTexture(GL_TEXTURE_2D, layerA_.texture);
        // A bound sampler object overrides the texture's own parameters on that unit.
        f.glBindSampler(0, linearSampler_);
        f.glActiveTexture(GL_TEXTURE1);
        f.glBindTexture(GL_TEXTURE_2D, layerB_.texture);
        f.glBindSampler(1, linearSampler_);
        f.glBindVertexArray(vao_);
        f.glDrawArrays(GL_TRIANGLES, 0, 3);
        // The compositor samples with each texture's own filtering on these units.
        f.glBindSampler(0, 0);
        f.glBindSampler(1, 0);
    }
}

// Resets the bookkeeping without touching GL, for when the objects are deleted already or their
// context is out of reach. targetSize_ is kept, so initialize() brings the targets back at the
// requested size; cached build errors are dropped and those programs get a new try.
void FractalEngine::forgetAll() {
    vao_ = coreUniforms_ = localUniforms_ = compositeUniforms_ = 0;
    waveform_ = spectrum_ = history_ = rainTileBuffer_ = {};
    families_.clear();
    programs_.clear();
    composite_ = linearSampler_ = 0;
    targets_ = {};
    current_ = 0;
    layerA_ = layerB_ = {};
    layerSize_ = {};
    initialized_ = false;
    hasFrame_ = false;
    gl_ = nullptr;
    context_ = nullptr;
    objectLabel_ = nullptr;
}

// Deletes the GL objects if the caller says the context is still current and it is the one they
// were made in. Ids mean nothing in another context and could name someone else's objects there,
// so otherwise they are only forgotten.
void FractalEngine::contextLost(bool contextStillCurrent) {
    if (contextStillCurrent && initialized_ && gl_ && QOpenGLContext::currentContext() == context_) {
        auto& f = gl();
        if (vao_) f.glDeleteVertexArrays(1, &vao_);
        const GLuint buffers[] = {coreUniforms_, localUniforms_, compositeUniforms_};
        for (GLuint b : buffers) {
            if (b) f.glDeleteBuffers(1, &b);
        }
        auto drop = [&](TextureBuffer& tb) {
            if (tb.texture) f.glDeleteTextures(1, &tb.texture);
            if (tb.buffer) f.glDeleteBuffers(1, &tb.buffer);
        };
        drop(waveform_);
        drop(spectrum_);
        drop(history_);
        drop(rainTileBuffer_);
        for (auto& [id, family] : families_) {
            drop(family.state);
            if (family.uniforms) f.glDeleteBuffers(1, &family.uniforms);
        }
        for (auto& [id, p] : programs_) {
            if (p.program) f.glDeleteProgram(p.program);
        }
        if (composite_) f.glDeleteProgram(composite_);
        if (linearSampler_) f.glDeleteSamplers(1, &linearSampler_);
        // Comes before the targets are deleted, so that the picture does not offer texture ids
        // that no longer exist.
        picture_->clearTextures(); // its fences too, while the context lives
        for (auto& t : targets_) deleteTarget(t);
        deleteTarget(layerA_);
        deleteTarget(layerB_);
    }
    // Needed for the path that deletes nothing; there the picture still holds ids of the lost
    // context.
    picture_->clearTextures();
    forgetAll();
}

// The new context must already be current, or initialize() throws. Objects created on demand
// return when a frame next needs them.
void FractalEngine::contextRestored() {
    forgetAll();
    initialize();
}

} // namespace velmora
