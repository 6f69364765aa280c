/*
 * Draws a warp mesh, placed by a homography, into an integer texture that tells the surface
 * program which source position each pixel shows. prepare() is the way in: update() recomputes the
 * vertices when the mesh or homography differs, makeObjects() creates or resizes the GL side, and
 * the map is then redrawn if needed. stale_ means that the texture lags behind the vertices, and
 * dirty_ narrows the redraw to a box. Without a box the whole map is drawn.
 */
#include "render/warp_map.hpp"

#include "render/render_types.hpp"

#include <algorithm>

namespace velmora {

namespace {
constexpr const char* kRole = " de la carte du maillage";
} // namespace

WarpMap::WarpMap(QOpenGLExtraFunctions& gl) : gl_(gl) {}

WarpMap::~WarpMap() { release(); }

// Dropping the texture as well makes the next makeObjects() start over, size included.
void WarpMap::release() {
    if (fbo_) gl_.glDeleteFramebuffers(1, &fbo_);
    if (vao_) gl_.glDeleteVertexArrays(1, &vao_);
    if (vbo_) gl_.glDeleteBuffers(1, &vbo_);
    if (ibo_) gl_.glDeleteBuffers(1, &ibo_);
    fbo_ = vao_ = vbo_ = ibo_ = 0;
    texture_.reset();
}

// Forgets the GL names without deleting them but keeps the mesh and its vertices. With stale_ set,
// the next prepare() makes new objects and uploads again, even for an unchanged mesh.
void WarpMap::abandon() {
    fbo_ = vao_ = vbo_ = ibo_ = 0;
    if (texture_) texture_->abandon();
    texture_.reset();
    indicesUploaded_ = false;
    stale_ = true;
    dirty_.reset();
}

void WarpMap::update(const std::shared_ptr<const WarpMesh>& mesh, const Homography& h) {
    homography_ = h;
    const int across = tessellation_.across, down = tessellation_.down;
    // Pointers are compared first, then contents, so an equal mesh in a new object keeps its
    // tessellation. A change of homography alone also keeps it, and the uploaded indices with it.
    if (!mesh_ || !mesh || (mesh_ != mesh && *mesh_ != *mesh)) {
        tessellation_ = mesh ? tessellateWarp(*mesh, kStepsPerCell) : WarpTessellation{};
        indicesUploaded_ = false;
    }
    mesh_ = mesh;
    // A drag moves one point: only the cells around it need drawing again,
    // which saves a software rasteriser most of the map.
    const bool sameGrid = across == tessellation_.across && down == tessellation_.down;
    // Copied before vertices_ is overwritten. While stale_ is set the texture does not show
    // vertices_, so a comparison with them would miss changes not drawn yet; an empty copy asks
    // for a full redraw.
    const std::vector<float> before = stale_ || !sameGrid ? std::vector<float>() : vertices_;

    // A homography is known up to its scale: take the one that puts the
    // picture's centre in front, so clip-space w is positive over it.
    const double sign = h[6] * 0.5 + h[7] * 0.5 + h[8] < 0 ? -1.0 : 1.0;
    const std::size_t count = tessellation_.position.size();
    vertices_.resize(count * 6);
    // Starts inside out, so the first point sets all four sides.
    std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
    bool bounded = count > 0;
    for (std::size_t k = 0; k < count; ++k) {
        const Point m = tessellation_.position[k];
        const double x = sign * (h[0] * m.x + h[1] * m.y + h[2]);
        const double y = sign * (h[3] * m.x + h[4] * m.y + h[5]);
        const double w = sign * (h[6] * m.x + h[7] * m.y + h[8]);
        // Canvas (0..1, y down) to clip space, kept homogeneous so that the
        // source position is interpolated in perspective.
        float* v = &vertices_[k * 6];
        // Dividing by w later gives 2(x/w) - 1. For x = 1 and w = 2 the canvas position is 0.5,
        // and v[0] = 0 is the middle of clip space.
        v[0] = static_cast<float>(2.0 * x - w);
        v[1] = static_cast<float>(w - 2.0 * y);
        v[2] = 0.0f;
        v[3] = static_cast<float>(w);
        v[4] = static_cast<float>(tessellation_.source[k].x);
        v[5] = static_cast<float>(tessellation_.source[k].y);
        // A point with w at or below zero has no finite place on the canvas, so the whole box is
        // given up. Written as a negation, the test catches NaN too.
        if (!(w > 1e-12)) {
            bounded = false;
        } else if (bounded) {
            box = {std::min(box[0], x / w), std::min(box[1], y / w), std::max(box[2], x / w), std::max(box[3], y / w)};
        }
    }
    bounds_ = bounded ? std::optional(box) : std::nullopt;
    dirty_ = before.empty() ? std::nullopt : changedBox(before);
    stale_ = true;
}

// Finds the canvas box that a redraw must cover, from the vertices the texture shows now and the
// new ones. Both sets must have the same grid, stored row by row with six floats per vertex.
// Nothing is returned when a vertex in question has no finite place, which leads to a full redraw.
std::optional<std::array<double, 4>> WarpMap::changedBox(const std::vector<float>& before) const {
    const int across = tessellation_.across, down = tessellation_.down;
    const auto vertex = [&](const std::vector<float>& v, int a, int b) { return &v[static_cast<std::size_t>(b * across + a) * 6]; };
    std::vector<char> moved(static_cast<std::size_t>(across * down), 0);
    for (int b = 0; b < down; ++b)
        for (int a = 0; a < across; ++a)
            moved[static_cast<std::size_t>(b * across + a)] = !std::equal(vertex(before, a, b), vertex(before, a, b) + 4,
                                                                          vertex(vertices_, a, b));
    std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
    for (int b = 0; b < down; ++b) {
        for (int a = 0; a < across; ++a) {
            // A moved vertex changes the triangles around it, which reach to its neighbours. If
            // only (2, 2) moved, columns and rows 1 to 3 count.
            bool near = false;
            for (int nb = std::max(0, b - 1); nb <= std::min(down - 1, b + 1) && !near; ++nb)
                for (int na = std::max(0, a - 1); na <= std::min(across - 1, a + 1) && !near; ++na)
                    near = moved[static_cast<std::size_t>(nb * across + na)] != 0;
            if (!near) continue;
            // The old places must be wiped and the new ones drawn, so the box takes in both.
            for (const std::vector<float>* v : {&before, &vertices_}) {
                const float* p = vertex(*v, a, b);
                if (!(p[3] > 1e-12f)) return std::nullopt;
                // Undoes the clip-space mapping of update(): p[0] = 1 with p[3] = 2 gives 0.75.
                const double x = (p[0] / p[3] + 1.0) * 0.5, y = (1.0 - p[1] / p[3]) * 0.5;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        }
    }
    // If no vertex moved, as when a homography is replaced by its negative, the box is still
    // inside out and prepare() makes an empty scissor of it.
    return box;
}

// The texture comes first because the framebuffer attaches it. A resize keeps the texture's name,
// so the framebuffer stays attached to it.
void WarpMap::makeObjects(int width, int height) {
    if (!texture_) {
        texture_ = std::make_unique<GlTexture>(gl_, kRole);
        width_ = height_ = 0;
    }
    if (width != width_ || height != height_) {
        gl_.glBindTexture(GL_TEXTURE_2D, texture_->id());
        gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16UI, width, height, 0, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, nullptr);
        // Integer textures cannot be filtered linearly; with any other filter they would be
        // incomplete.
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_.glBindTexture(GL_TEXTURE_2D, 0);
        width_ = width;
        height_ = height;
        // New storage has undefined contents, so a box from update() is no longer enough.
        stale_ = true;
        dirty_.reset();
    }
    if (!fbo_) {
        gl_.glGenFramebuffers(1, &fbo_);
        if (!fbo_) throw RenderError(std::string("OpenGL: impossible de créer le framebuffer") + kRole);
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->id(), 0);
        const GLenum status = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            release();
            throw RenderError(std::string("OpenGL: impossible de créer le framebuffer") + kRole);
        }
    }
    if (!vao_) {
        gl_.glGenVertexArrays(1, &vao_);
        gl_.glGenBuffers(1, &vbo_);
        gl_.glGenBuffers(1, &ibo_);
        if (!vao_ || !vbo_ || !ibo_) throw RenderError(std::string("OpenGL: impossible de créer le buffer de géométrie") + kRole);
        gl_.glBindVertexArray(vao_);
        gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        gl_.glEnableVertexAttribArray(0);
        // A vertex takes 24 bytes: four floats of clip position, then the source position from
        // byte 16.
        gl_.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        gl_.glEnableVertexAttribArray(1);
        gl_.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                                  reinterpret_cast<const void*>(4 * sizeof(float)));
        gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_); // kept in the vertex array
        gl_.glBindVertexArray(0);
        indicesUploaded_ = false;
        stale_ = true;
        dirty_.reset();
    }
}

// Brings the map up to date, or returns before drawing when mesh, homography and size are
// unchanged. After a redraw the viewport still has the map's size, and blending and the scissor
// test are off.
void WarpMap::prepare(const std::shared_ptr<const WarpMesh>& mesh, const Homography& homography, int width, int height,
                      SurfacePrograms& programs) {
    if (!mesh_ || !mesh || (mesh_ != mesh && *mesh_ != *mesh) || homography_ != homography) update(mesh, homography);
    makeObjects(width, height);
    if (!stale_) return;
    // The index buffer binding belongs to the vertex array, so this must be bound before the
    // indices are uploaded.
    gl_.glBindVertexArray(vao_);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)), vertices_.data(),
                     GL_DYNAMIC_DRAW);
    if (!indicesUploaded_) {
        gl_.glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(tessellation_.indices.size() * sizeof(std::uint32_t)),
                         tessellation_.indices.data(), GL_STATIC_DRAW);
        indicesUploaded_ = true;
    }

    GLint previous = 0;
    gl_.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_.glViewport(0, 0, width, height);
    if (dirty_) {
        // Pixels, grown by one for the rounding of the rasteriser.
        const auto& d = *dirty_;
        // Clamps before the cast, since a value like 1e300 does not fit an int.
        const auto at = [](double v, int limit) { return static_cast<int>(std::clamp(v, 0.0, double(limit))); };
        // With a width of 100, a box from 0.25 to 0.5 gives pixels 24 to 51.
        const int x0 = at(std::floor(d[0] * width) - 1, width), x1 = at(std::ceil(d[2] * width) + 1, width);
        const int y0 = at(std::floor(d[1] * height) - 1, height), y1 = at(std::ceil(d[3] * height) + 1, height);
        gl_.glEnable(GL_SCISSOR_TEST);
        // The box counts y from the top, the scissor from the bottom: rows 24 to 51 of 100 start
        // at 49.
        gl_.glScissor(x0, height - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
    } else {
        gl_.glDisable(GL_SCISSOR_TEST);
    }
    gl_.glDisable(GL_BLEND);
    // Zero everywhere: a pixel no triangle covers has no change of (u, v),
    // which the surface program reads as "not on the surface".
    const GLuint zero[4] = {0, 0, 0, 0};
    // The clear obeys the scissor, so the map outside the box survives. An integer target needs
    // this call, as glClear() has no defined result on it.
    gl_.glClearBufferuiv(GL_COLOR, 0, zero);
    ProgramKey key;
    key.mode = 6;
    key.mesh = true;
    gl_.glUseProgram(programs.get(key).program);
    // All triangles are submitted even for a small box; the scissor discards the pixels outside
    // it.
    gl_.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(tessellation_.indices.size()), GL_UNSIGNED_INT, nullptr);
    gl_.glBindVertexArray(0);
    gl_.glDisable(GL_SCISSOR_TEST);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Cleared only once the map is drawn, since update() relies on stale_ to know whether the
    // texture matches the vertices.
    stale_ = false;
    dirty_.reset();
}

} // namespace velmora
