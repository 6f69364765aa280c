#pragma once

// Drawing without a window: an OpenGL 3.3 context current on an offscreen
// surface and, once allocated, a framebuffer with a stencil buffer (the
// protected zones need one) to draw the output into. What the command line
// and the benchmarks use; the window draws into its own widget instead.
//
// Needs the QGuiApplication, made after useOutputSurfaceFormat().
// Threading: the thread that created it, which keeps the context current.

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

#include <memory>

namespace velmora {

class OffscreenOutput {
public:
    // Nothing when no OpenGL 3.3 context can be made current.
    static std::unique_ptr<OffscreenOutput> create();

    // The framebuffer to draw into; false when it cannot be made.
    bool allocate(int width, int height);
    GLuint framebuffer() const { return fbo_ ? fbo_->handle() : 0; }
    QSize size() const { return fbo_ ? fbo_->size() : QSize(); }
    QOpenGLContext& context() { return context_; }
    QOpenGLExtraFunctions& gl() { return *context_.extraFunctions(); }
    // What the framebuffer holds, top row first.
    QImage read();

private:
    OffscreenOutput() = default;
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

} // namespace velmora
