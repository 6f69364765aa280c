#pragma once

// Where a meshed surface's pixels come from: for every output pixel the
// surface covers, the source position (u, v) and its change across one pixel,
// in a texture of the canvas's size. It is drawn from the mesh's triangles
// (8 sub-cells a cell, at most 64 a side, each vertex through S then the
// homography) whenever the mesh, the corners or the canvas size change; each
// frame the surface program then reads its source position there instead of
// through the inverse homography. So the picture's effects are shaded once a
// pixel, never once per triangle edge, and the cost of a meshed surface stays
// near a flat one's.
//
// Interface thread, the compositor's context current for every call.

#include "geometry/homography.hpp"
#include "geometry/warp_mesh.hpp"
#include "render/gl_resources.hpp"

#include <QOpenGLExtraFunctions>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class WarpMap {
public:
    static constexpr int kStepsPerCell = 8;
    // The map keeps a pixel's change of (u, v) times this, so that it fits a
    // 16-bit channel for any surface wider and taller than this many pixels.
    static constexpr float kPixelScale = 16.0f;

    explicit WarpMap(QOpenGLExtraFunctions& gl);
    ~WarpMap();
    WarpMap(const WarpMap&) = delete;
    WarpMap& operator=(const WarpMap&) = delete;

    // Draws the map again where the mesh or the corners' homography changed
    // since the last call (the mesh tessellated again only when it differs),
    // or all of it when the canvas changed size. Leaves no framebuffer,
    // vertex array or program of its own bound. Throws RenderError when a GL
    // object cannot be made.
    void prepare(const std::shared_ptr<const WarpMesh>& mesh, const Homography& homography, int canvasWidth,
                 int canvasHeight, SurfacePrograms& programs);

    GLuint texture() const { return texture_ ? texture_->id() : 0; }

    // Where on the canvas (0..1, y down) the surface can land: its vertices'
    // box while every vertex stays in front (w > 0); nothing (the whole
    // canvas) otherwise.
    const std::optional<std::array<double, 4>>& canvasBounds() const { return bounds_; }

    // The context died: forget the objects without deleting them.
    void abandon();

private:
    void update(const std::shared_ptr<const WarpMesh>& mesh, const Homography& homography);
    void makeObjects(int width, int height);
    void release();
    // Where the map changes between the old vertices and the new: the box
    // (canvas 0..1, y down) of every triangle touching a vertex that moved,
    // before and after; nothing when that cannot be bounded.
    std::optional<std::array<double, 4>> changedBox(const std::vector<float>& before) const;

    QOpenGLExtraFunctions& gl_;
    std::unique_ptr<GlTexture> texture_;
    GLuint fbo_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
    int width_ = 0, height_ = 0;
    bool stale_ = true;
    // Only this part of the map needs drawing again when stale; nothing: all of it.
    std::optional<std::array<double, 4>> dirty_;
    std::shared_ptr<const WarpMesh> mesh_;
    std::optional<Homography> homography_;
    WarpTessellation tessellation_;
    bool indicesUploaded_ = false;
    std::vector<float> vertices_; // x, y, z, w, u, v
    std::optional<std::array<double, 4>> bounds_;
};

} // namespace velmora
