/*
 * Turns the enabled zones' outlines into one vertex buffer and paints them black from it. rebuild
 * lays out the zones' triangle fans first, then the ear-clipped triangles of all zones together,
 * and records the vertex ranges that draw reads. With a stencil buffer, draw takes the fans zone
 * by zone; without one it issues the ear-clipped triangles in a single call.
 */
#include "render/zone_buffer.hpp"

#include "geometry/shape_geometry.hpp"

namespace velmora {

namespace {

// Maps 0..1 with y down to clip space with y up: (0.5, 0.75) becomes (0, -0.5).
void appendClip(const Point& p, std::vector<float>& out) {
    out.push_back(static_cast<float>(p.x * 2.0 - 1.0));
    out.push_back(static_cast<float>(1.0 - p.y * 2.0));
}

} // namespace

void appendFan(const std::vector<Point>& outline, std::vector<float>& out) {
    // Testing i + 1 < size keeps an empty outline from wrapping an unsigned subtraction; n points
    // give n - 2 triangles.
    for (std::size_t i = 1; i + 1 < outline.size(); ++i) {
        appendClip(outline[0], out);
        appendClip(outline[i], out);
        appendClip(outline[i + 1], out);
    }
}

ZoneBuffer::ZoneBuffer(QOpenGLExtraFunctions& gl) : gl_(gl) {
    gl_.glGenBuffers(1, &vbo_);
    if (vbo_ == 0) throw RenderError("OpenGL: impossible de créer le buffer des zones d'exclusion");
    gl_.glGenVertexArrays(1, &vao_);
    if (vao_ == 0) {
        // The destructor does not run when a constructor throws, so the buffer is released here.
        gl_.glDeleteBuffers(1, &vbo_);
        vbo_ = 0;
        throw RenderError("OpenGL: impossible de créer le VAO des zones d'exclusion");
    }
    gl_.glBindVertexArray(vao_);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.glEnableVertexAttribArray(0);
    // The vertex array records vbo_ here, so rebuild can refill that buffer without setting the
    // attribute again.
    gl_.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl_.glBindVertexArray(0);
}

ZoneBuffer::~ZoneBuffer() {
    if (vao_) gl_.glDeleteVertexArrays(1, &vao_);
    if (vbo_) gl_.glDeleteBuffers(1, &vbo_);
}

void ZoneBuffer::rebuild(const std::vector<ZoneSpec>& zones) {
    std::vector<float> fans;
    std::vector<float> triangles;
    fanRanges_.clear();
    for (const auto& zone : zones) {
        if (!zone.enabled) continue;
        const Outline outline = flattenShape(zone.shape);
        if (outline.size() < 3) continue;
        const GLint first = static_cast<GLint>(fans.size() / 2);
        appendFan(outline, fans);
        fanRanges_.push_back({first, static_cast<GLsizei>(fans.size() / 2) - first});
        for (const auto index : triangulateOutline(outline)) appendClip(outline[index], triangles);
    }
    // Computed before the append below: the triangles start where the fans end, at vertex 6 for a
    // single four-point zone.
    triangles_ = {static_cast<GLint>(fans.size() / 2), static_cast<GLsizei>(triangles.size() / 2)};
    fans.insert(fans.end(), triangles.begin(), triangles.end());
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(fans.size() * sizeof(float)),
                     fans.empty() ? nullptr : fans.data(), GL_DYNAMIC_DRAW);
}

void ZoneBuffer::draw(const SurfaceProgram& program, bool useStencil) {
    if (fanRanges_.empty()) return;
    gl_.glDisable(GL_BLEND);
    gl_.glUseProgram(program.program);
    gl_.glBindVertexArray(vao_);
    if (!useStencil) {
        gl_.glDrawArrays(GL_TRIANGLES, triangles_.first, triangles_.count);
        gl_.glBindVertexArray(0);
        return;
    }
    gl_.glEnable(GL_STENCIL_TEST);
    gl_.glStencilMask(0xFF);
    gl_.glClearStencil(0);
    gl_.glClear(GL_STENCIL_BUFFER_BIT);
    for (const auto& range : fanRanges_) {
        // Winding number of this zone alone into the stencil...
        gl_.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl_.glStencilFunc(GL_ALWAYS, 0, 0xFF);
        // Front faces add one and back faces subtract one; wrapping lets the count dip below zero
        // and come back, whatever the triangle order.
        gl_.glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        gl_.glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        gl_.glDrawArrays(GL_TRIANGLES, range.first, range.count);
        // ...then black wherever it is not zero, clearing it for the next zone.
        gl_.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_.glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
        // Zeroing on a pass also means overlapping fan triangles paint a pixel only once.
        gl_.glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        gl_.glDrawArrays(GL_TRIANGLES, range.first, range.count);
    }
    gl_.glDisable(GL_STENCIL_TEST);
    gl_.glBindVertexArray(0);
}

} // namespace velmora
