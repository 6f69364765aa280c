// The compositor's life with its OpenGL context: made when a context is
// current, forgotten when it is lost, rebuilt when a new one comes.

#include "render/compositor.hpp"

#include "render/compressed_texture.hpp"

#include <QOpenGLContext>

namespace velmora {

// Sets up, drops and rebuilds the GL objects that all surfaces share: the program variants, the
// quad with its vertex array, and the zone buffer. initializeGL needs a current context and stores
// its functions in gl_; contextRestored runs it again after contextLost has cleared gl_ and the
// old ids. contextLost deletes what it can while the context is still current, then abandonAll
// forgets the rest and tells the elements. The surfaces themselves stay in surfaces_ throughout:
// only their GL pictures go, and flags ask for them to be filled again.
void Compositor::initializeGL() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || context->format().version() < qMakePair(3, 3)) {
        throw RenderError("OpenGL 3.3 n'est pas disponible dans cet environnement.");
    }
    gl_ = context->extraFunctions();
    gl_->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    noteCompressedTextureSupport(currentContextHasS3tc());
    programs_ = std::make_unique<SurfacePrograms>(*gl_);
    // The plain variants now, so a driver that cannot build the program fails
    // at start rather than on the first surface.
    programs_->get(ProgramKey{0});
    programs_->get(ProgramKey{2});

    gl_->glGenBuffers(1, &quadVbo_);
    if (quadVbo_ == 0) throw RenderError("OpenGL: impossible de créer le buffer de géométrie");
    gl_->glGenVertexArrays(1, &quadVao_);
    if (quadVao_ == 0) throw RenderError("OpenGL: impossible de créer le VAO");
    // The corners run bottom left, bottom right, top left, top right, an order that covers the
    // whole square when drawn as a triangle strip.
    static const float quad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    gl_->glBindVertexArray(quadVao_);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    gl_->glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl_->glEnableVertexAttribArray(0);
    // Attribute 0 is the slot buildProgram gives to aPosition. The vertex array records the buffer
    // bound at this call, so quadVbo_ must already be bound; stride 0 means packed pairs, 8 bytes
    // apart.
    gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl_->glBindVertexArray(0);

    zones_ = std::make_unique<ZoneBuffer>(*gl_);
    zonesDirty_ = true;
    initialized_ = true;
    requestRender();
}

void Compositor::abandonAll() {
    for (auto& [id, s] : surfaces_) {
        if (s.element) s.element->samplingContextLost();
    }
    for (auto& e : droppedElements_) e->samplingContextLost();
    droppedElements_.clear();
    // Every wrapper is abandoned before any is reset or cleared. Abandoning a GlTexture zeroes its
    // id, and its destructor deletes only a nonzero id, so destroying it later makes no call into
    // the lost context.
    for (auto& [id, s] : surfaces_) {
        if (s.texture) s.texture->abandon();
        for (auto& c : s.chroma)
            if (c) c->abandon();
        if (s.maskTexture) s.maskTexture->abandon();
        if (s.shapeMaskTexture) s.shapeMaskTexture->abandon();
        if (s.blurred) s.blurred->abandon();
        if (s.warpMap) s.warpMap->abandon();
    }
    for (auto& t : textureGraveyard_) t->abandon();
    for (auto& t : meshGraveyard_) t->abandon();
    for (auto& t : targetGraveyard_) t->abandon();
    for (auto& t : blurredGraveyard_) t->abandon();
    if (zones_) zones_->abandon();
    if (programs_) programs_->abandon();
    quadVbo_ = quadVao_ = 0;
    programs_.reset();
    textureGraveyard_.clear();
    targetGraveyard_.clear();
    blurredGraveyard_.clear();
    meshGraveyard_.clear();
    zones_.reset();
    for (auto& [id, s] : surfaces_) {
        s.texture.reset();
        for (auto& c : s.chroma) c.reset();
        s.maskTexture.reset();
        s.shapeMaskTexture.reset();
        s.blurred.reset();
        s.blurredStale = true;
        s.warpMap.reset();
    }
}

void Compositor::contextLost(bool contextStillCurrent) {
    contextLost_ = true;
    // Here the ids are still valid, so the destructors can free them properly. What is released
    // now is null or zero by the time abandonAll runs, which skips it and handles only what is
    // left, including telling the elements.
    if (contextStillCurrent && gl_) {
        for (auto& [id, s] : surfaces_) {
            s.texture.reset();
            for (auto& c : s.chroma) c.reset();
            s.maskTexture.reset();
            s.shapeMaskTexture.reset();
            s.blurred.reset();
            s.warpMap.reset();
        }
        freeGraveyard();
        zones_.reset();
        if (quadVao_) gl_->glDeleteVertexArrays(1, &quadVao_);
        if (quadVbo_) gl_->glDeleteBuffers(1, &quadVbo_);
        quadVao_ = quadVbo_ = 0;
        programs_.reset();
    }
    abandonAll();
    initialized_ = false;
    gl_ = nullptr;
}

void Compositor::contextRestored() {
    if (disposed_) return;
    contextLost_ = false;
    renderScheduled_ = false;
    for (auto& [id, s] : surfaces_) {
        // Textures and targets come back at the next render, from the elements
        // the media components still hold.
        if (s.element) s.needsUpload = true;
        if (s.maskElement) s.maskNeedsUpload = true;
        if (s.lastShapeMask) s.shapeMaskDirty = true;
    }
    initializeGL();
}

} // namespace velmora
