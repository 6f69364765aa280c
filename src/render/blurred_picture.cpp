/*
 * Keeps a framebuffer whose colour attachment is a texture of the picture's size and draws a
 * source into it through the blur variant of the surface program. The compositor samples that
 * texture on later frames and reads blur() to learn which radius it holds. The context must be
 * current throughout, except for destruction after abandon().
 */
#include "render/blurred_picture.hpp"

namespace velmora {

BlurredPicture::BlurredPicture(QOpenGLExtraFunctions& gl, QSize size) : gl_(gl), size_(size) {
    texture_ = std::make_unique<GlTexture>(gl_);
    texture_->allocate(size_.width(), size_.height());
    gl_.glGenFramebuffers(1, &fbo_);
    if (fbo_ == 0) throw RenderError("OpenGL: impossible de créer le framebuffer de l'image floutée");
    GLint previous = 0;
    gl_.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->id(), 0);
    const bool complete = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!complete) {
        // A constructor that throws runs no destructor, so the framebuffer is deleted by hand
        // here.
        gl_.glDeleteFramebuffers(1, &fbo_);
        fbo_ = 0;
        throw RenderError("OpenGL: impossible de créer le framebuffer de l'image floutée");
    }
}

BlurredPicture::~BlurredPicture() {
    if (fbo_) gl_.glDeleteFramebuffers(1, &fbo_);
}

void BlurredPicture::abandon() {
    fbo_ = 0;
    texture_->abandon();
}

void BlurredPicture::bake(GLuint source, double blur, SurfacePrograms& programs, GLuint quadVao) {
    ProgramKey key;
    key.blur = true;
    const SurfaceProgram& p = programs.get(key);
    GLint previousFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    gl_.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    gl_.glGetIntegerv(GL_VIEWPORT, viewport);

    gl_.glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_.glViewport(0, 0, size_.width(), size_.height());
    // New texels must replace the old ones, not mix with them. Blending stays off afterwards;
    // Compositor::render() enables it after its preparations.
    gl_.glDisable(GL_BLEND);
    gl_.glUseProgram(p.program);
    setNeutralEffects(gl_, p);
    gl_.glUniform1f(p.uBlur, static_cast<float>(blur));
    // Canvas y runs down and framebuffer rows up: (x, y) -> (x, 1 − y) keeps
    // the picture's top row at v = 0 in the result, as an upload would.
    static const float flip[9] = {1, 0, 0, 0, -1, 0, 0, 1, 1};
    // Read by columns, the third being (0, 1, 1): y = 0.25 becomes 1 - 0.25 = 0.75.
    gl_.glUniformMatrix3fv(p.uHinv, 1, GL_FALSE, flip);
    gl_.glActiveTexture(GL_TEXTURE0);
    gl_.glBindTexture(GL_TEXTURE_2D, source);
    gl_.glBindVertexArray(quadVao);
    gl_.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_.glBindVertexArray(0);

    gl_.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    gl_.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // prepareDerived() bakes again when this differs from the wanted radius; the initial -1
    // matches no positive one.
    blur_ = blur;
}

} // namespace velmora
