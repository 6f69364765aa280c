#pragma once

// The triangles a meshed surface is drawn with: the mesh tessellated in the
// source square (8 sub-cells a cell, at most 128 a side), each vertex taken
// through S then the surface's homography into clip space.
//
// Interface thread, the compositor's context current for every call but the
// constructor's bookkeeping (buffers are made on first upload).

#include "geometry/homography.hpp"
#include "geometry/warp_mesh.hpp"

#include <QOpenGLExtraFunctions>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class WarpMeshGeometry {
public:
    static constexpr int kStepsPerCell = 8;

    explicit WarpMeshGeometry(QOpenGLExtraFunctions& gl);
    ~WarpMeshGeometry();
    WarpMeshGeometry(const WarpMeshGeometry&) = delete;
    WarpMeshGeometry& operator=(const WarpMeshGeometry&) = delete;

    // Takes a new mesh (tessellated again only when it differs) and corners'
    // homography, and uploads the vertices. Throws RenderError when a buffer
    // cannot be made.
    void update(const std::shared_ptr<const WarpMesh>& mesh, const Homography& homography);

    // Where on the canvas (0..1, y down) the triangles can land: their
    // vertices' box while every vertex stays in front (w > 0); nothing (the
    // whole canvas) otherwise.
    const std::optional<std::array<double, 4>>& canvasBounds() const { return bounds_; }

    // Draws the triangles with the program in use; leaves no vertex array bound.
    void draw();

    // The context died: forget the buffers without deleting them.
    void abandon() { vao_ = vbo_ = ibo_ = 0; }

private:
    QOpenGLExtraFunctions& gl_;
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    std::shared_ptr<const WarpMesh> mesh_;
    WarpTessellation tessellation_;
    bool indicesUploaded_ = false;
    std::vector<float> vertices_; // x, y, z, w, u, v
    std::optional<std::array<double, 4>> bounds_;
};

} // namespace velmora
