#pragma once

// A surface's drawn mask, rasterised into a small texture whenever its shape,
// feather or inversion changes: a hard-edged raw pass, then a feather pass
// through the surface program's box blur.

#include "render/gl_resources.hpp"
#include "render/render_types.hpp"

#include <memory>

namespace velmora {

class ShapeMaskTarget {
public:
    static constexpr int kMaxSide = 512;

    // Throws RenderError with the texts naming the final or raw pair.
    ShapeMaskTarget(QOpenGLExtraFunctions& gl, int side);
    ~ShapeMaskTarget();
    ShapeMaskTarget(const ShapeMaskTarget&) = delete;
    ShapeMaskTarget& operator=(const ShapeMaskTarget&) = delete;

    // Draws the mask. Uses the surface program and the full-canvas quad's
    // vertex array; restores the framebuffer and viewport it found.
    void regenerate(const ShapeMaskSpec& spec, SurfacePrograms& programs, GLuint quadVao);

    GLuint texture() const { return finalTexture_->id(); }
    bool isReady() const { return ready_; }
    int side() const { return side_; }
    void abandon();

private:
    void release();

    QOpenGLExtraFunctions& gl_;
    int side_;
    std::unique_ptr<GlTexture> finalTexture_;
    std::unique_ptr<GlTexture> rawTexture_;
    GLuint finalFbo_ = 0;
    GLuint rawFbo_ = 0;
    GLuint vbo_ = 0;
    GLuint vao_ = 0;
    bool ready_ = false;
};

} // namespace velmora
