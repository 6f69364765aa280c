#pragma once

// The exclusion zones' geometry. Each enabled zone is filled by its non-zero
// winding through the stencil buffer, so any outline, even one that crosses
// itself, is fully black wherever the even-odd rule calls a point inside (and
// wherever it winds at all). Without a stencil buffer the zones fall back to
// ear-clipped triangles, which cover simple outlines exactly.

#include "render/gl_resources.hpp"
#include "render/render_types.hpp"

#include <vector>

namespace velmora {

class ZoneBuffer {
public:
    // Throws RenderError for the buffer and the vertex array.
    explicit ZoneBuffer(QOpenGLExtraFunctions& gl);
    ~ZoneBuffer();
    ZoneBuffer(const ZoneBuffer&) = delete;
    ZoneBuffer& operator=(const ZoneBuffer&) = delete;

    // Replaces the whole contents from the zone list (disabled zones left out).
    void rebuild(const std::vector<ZoneSpec>& zones);
    bool empty() const { return fanRanges_.empty(); }

    // Draws every zone in opaque black over the current framebuffer, blending
    // off, with the black variant of the surface program.
    void draw(const SurfaceProgram& program, bool useStencil);

    void abandon() { vbo_ = vao_ = 0; }

private:
    struct Range {
        GLint first;
        GLsizei count;
    };
    QOpenGLExtraFunctions& gl_;
    GLuint vbo_ = 0;
    GLuint vao_ = 0;
    std::vector<Range> fanRanges_;
    Range triangles_{0, 0};
};

// Clip-space vertices of the triangle fans of an outline (from its first
// vertex) and of its ear-clipped triangles, in output coordinates.
void appendFan(const std::vector<Point>& outline, std::vector<float>& out);

} // namespace velmora
