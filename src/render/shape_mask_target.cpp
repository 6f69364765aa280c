/*
 * Rasterises a drawn mask shape into a square texture in two passes. The constructor makes two
 * texture and framebuffer pairs plus the geometry buffer. regenerate() triangulates the outline,
 * fills the raw texture with hard edges, then draws that texture through the surface program into
 * the final one, which texture() hands out. The final texture holds a mask only once regenerate()
 * has run, which is what isReady() tells.
 */
#include "render/shape_mask_target.hpp"

#include "geometry/shape_geometry.hpp"

#include <vector>

namespace velmora {

namespace {

constexpr const char* kFinalRole = "de masque de forme (finale)";
constexpr const char* kRawRole = "de masque de forme (brute)";

// Attaches the texture to a new framebuffer and puts the earlier binding back before the status is
// judged, so a failure leaves neither a changed binding nor a leaked framebuffer. The texture must
// already have its storage, or the framebuffer would be incomplete.
GLuint makeFramebuffer(QOpenGLExtraFunctions& gl, GLuint texture, const char* role) {
    GLuint fbo = 0;
    gl.glGenFramebuffers(1, &fbo);
    if (fbo == 0) throw RenderError(std::string("OpenGL: impossible de créer le framebuffer ") + role);
    GLint previous = 0;
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        gl.glDeleteFramebuffers(1, &fbo);
        throw RenderError(std::string("OpenGL: impossible de créer le framebuffer ") + role);
    }
    return fbo;
}

} // namespace

ShapeMaskTarget::ShapeMaskTarget(QOpenGLExtraFunctions& gl, int side) : gl_(gl), side_(side) {
    try {
        finalTexture_ = std::make_unique<GlTexture>(gl_, kFinalRole);
        finalTexture_->allocate(side_, side_);
        finalFbo_ = makeFramebuffer(gl_, finalTexture_->id(), kFinalRole);
        rawTexture_ = std::make_unique<GlTexture>(gl_, kRawRole);
        rawTexture_->allocate(side_, side_);
        rawFbo_ = makeFramebuffer(gl_, rawTexture_->id(), kRawRole);
        gl_.glGenBuffers(1, &vbo_);
        if (vbo_ == 0) throw RenderError("OpenGL: impossible de créer le buffer de géométrie du masque de forme");
        gl_.glGenVertexArrays(1, &vao_);
        if (vao_ == 0) throw RenderError("OpenGL: impossible de créer le VAO du masque de forme");
    } catch (...) {
        // A constructor that throws gets no destructor call, so what was made so far is deleted
        // here. Names not reached yet are still 0 and are skipped.
        release();
        throw;
    }
    gl_.glBindVertexArray(vao_);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.glEnableVertexAttribArray(0);
    // Records vbo_ in the vertex array as the source of tightly packed x, y pairs. regenerate()
    // can therefore refill the buffer without describing it again.
    gl_.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl_.glBindVertexArray(0);
}

ShapeMaskTarget::~ShapeMaskTarget() { release(); }

// Zeroing the names makes a second call harmless.
void ShapeMaskTarget::release() {
    if (vao_) gl_.glDeleteVertexArrays(1, &vao_);
    if (vbo_) gl_.glDeleteBuffers(1, &vbo_);
    if (rawFbo_) gl_.glDeleteFramebuffers(1, &rawFbo_);
    if (finalFbo_) gl_.glDeleteFramebuffers(1, &finalFbo_);
    vao_ = vbo_ = rawFbo_ = finalFbo_ = 0;
    rawTexture_.reset();
    finalTexture_.reset();
}

// Forgets the names without deleting them, so the release() in the destructor makes no delete call
// for them.
void ShapeMaskTarget::abandon() {
    vao_ = vbo_ = rawFbo_ = finalFbo_ = 0;
    if (rawTexture_) rawTexture_->abandon();
    if (finalTexture_) finalTexture_->abandon();
}

void ShapeMaskTarget::regenerate(const ShapeMaskSpec& spec, SurfacePrograms& programs, GLuint quadVao) {
    // Source space (u, v) fills the target: clip = (2u − 1, 1 − 2v).
    const Outline outline = flattenShape(spec.shape);
    std::vector<float> vertices;
    // Each index adds a corner of its own, three per triangle, for a draw without an index buffer.
    // The outline point (0.25, 0.25) becomes (-0.5, 0.5).
    for (const auto index : triangulateOutline(outline)) {
        vertices.push_back(static_cast<float>(outline[index].x * 2.0 - 1.0));
        vertices.push_back(static_cast<float>(1.0 - outline[index].y * 2.0));
    }

    GLint previousFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    gl_.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    gl_.glGetIntegerv(GL_VIEWPORT, viewport);

    const SurfaceProgram& shapeProgram = programs.get(ProgramKey{spec.invert ? 2 : 4});
    ProgramKey featherKey;
    // The blur variant is asked for only when there is an edge to soften; at feather 0 the second
    // pass runs without it.
    featherKey.blur = spec.feather > 0;
    const SurfaceProgram& p = programs.get(featherKey);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                     vertices.empty() ? nullptr : vertices.data(), GL_DYNAMIC_DRAW);
    // Neither target texture may be bound while it is drawn into.
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        // Unit 0 comes last and so stays the active one.
        gl_.glActiveTexture(unit);
        gl_.glBindTexture(GL_TEXTURE_2D, 0);
    }
    gl_.glViewport(0, 0, side_, side_);
    // Each pass must replace what the target holds, not mix with it. Blending is still off on
    // return.
    gl_.glDisable(GL_BLEND);

    // Raw pass: 1 inside and 0 outside, or the reverse.
    const float s = spec.invert ? 1.0f : 0.0f;
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, rawFbo_);
    gl_.glClearColor(s, s, s, 1.0f);
    gl_.glClear(GL_COLOR_BUFFER_BIT);
    // A shape without triangles leaves the clear colour alone: 0 everywhere, or 1 everywhere when
    // inverted.
    if (!vertices.empty()) {
        gl_.glUseProgram(shapeProgram.program);
        gl_.glBindVertexArray(vao_);
        gl_.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 2));
    }

    // Feather pass: the surface program's box blur softens the edge.
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, finalFbo_);
    gl_.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_.glClear(GL_COLOR_BUFFER_BIT);
    gl_.glUseProgram(p.program);
    setNeutralEffects(gl_, p);
    gl_.glUniformMatrix3fv(p.uHinv, 1, GL_FALSE, identity);
    // Set after the neutral effects, so that those cannot overwrite the feather width.
    gl_.glUniform1f(p.uBlur, static_cast<float>(spec.feather));
    gl_.glActiveTexture(GL_TEXTURE0);
    gl_.glBindTexture(GL_TEXTURE_2D, rawTexture_->id());
    gl_.glBindVertexArray(quadVao);
    gl_.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    gl_.glBindVertexArray(0);
    // Unbinds the raw texture, so the next regenerate() does not start with it still bound for
    // reading.
    gl_.glBindTexture(GL_TEXTURE_2D, 0);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    gl_.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    ready_ = true;
}

} // namespace velmora
