#pragma once

// A real OpenGL 3.3 core context on an offscreen surface, with a small
// framebuffer (colour + depth/stencil) to render into and read back.
// Needs an X display (Xvfb in CI).

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <memory>
#include <stdexcept>

namespace velmora::testing {

inline QGuiApplication& guiApp() {
    static int argc = 1;
    static char name[] = "render_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setStencilBufferSize(8);
        QSurfaceFormat::setDefaultFormat(format);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

class GlTestContext {
public:
    GlTestContext(int width, int height) : width_(width), height_(height) {
        guiApp();
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(QSurfaceFormat::defaultFormat());
        surface_->create();
        create();
    }
    ~GlTestContext() {
        if (context_) context_->makeCurrent(surface_.get());
        fbo_.reset();
    }

    // Tears the context down and makes a new one, as when the output moves to
    // another screen.
    void recreate() {
        context_->makeCurrent(surface_.get());
        fbo_.reset();
        context_->doneCurrent();
        context_.reset();
        create();
    }

    GLuint framebuffer() const { return fbo_->handle(); }
    int width() const { return width_; }
    int height() const { return height_; }
    QOpenGLExtraFunctions& gl() { return *context_->extraFunctions(); }

    // The framebuffer's pixels, top row first, straight RGBA.
    QImage read() {
        context_->makeCurrent(surface_.get());
        QImage image(width_, height_, QImage::Format_RGBA8888);
        auto& f = gl();
        f.glBindFramebuffer(GL_FRAMEBUFFER, fbo_->handle());
        f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        f.glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return image.mirrored(false, true);
    }

private:
    void create() {
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(QSurfaceFormat::defaultFormat());
        if (!context_->create() || !context_->makeCurrent(surface_.get()))
            throw std::runtime_error("no OpenGL context (is there an X display?)");
        if (context_->format().version() < qMakePair(3, 3) || context_->format().profile() != QSurfaceFormat::CoreProfile)
            throw std::runtime_error("no OpenGL 3.3 core context");
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width_, height_, format);
    }

    int width_;
    int height_;
    std::unique_ptr<QOffscreenSurface> surface_; // after the application exists
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

} // namespace velmora::testing
