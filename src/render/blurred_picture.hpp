#pragma once

// A still picture with its box blur baked in. A still's blurred look never
// changes between frames, so it is computed once (when the picture or the
// blur changes) instead of nine texture reads per pixel on every frame.

#include "render/gl_resources.hpp"

#include <QSize>

#include <memory>

namespace velmora {

class BlurredPicture {
public:
    // Throws RenderError.
    BlurredPicture(QOpenGLExtraFunctions& gl, QSize size);
    ~BlurredPicture();
    BlurredPicture(const BlurredPicture&) = delete;
    BlurredPicture& operator=(const BlurredPicture&) = delete;

    // Draws the source texture through the surface program's box blur of
    // radius `blur` (source units), top row staying at v = 0. Restores the
    // framebuffer and viewport it found.
    void bake(GLuint source, double blur, SurfacePrograms& programs, GLuint quadVao);

    GLuint texture() const { return texture_->id(); }
    QSize size() const { return size_; }
    double blur() const { return blur_; }
    void abandon();

private:
    QOpenGLExtraFunctions& gl_;
    QSize size_;
    std::unique_ptr<GlTexture> texture_;
    GLuint fbo_ = 0;
    double blur_ = -1.0;
};

} // namespace velmora
