#version 330 core
// The vertex stage of a meshed surface's map: a grid of triangles whose
// corners carry their output position (already through the mesh and the
// homography, in clip space with the homography's w, so the source position
// is interpolated in perspective across each triangle) and their source
// position.
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec2 aSource;
out vec2 vSource;

void main() {
    vSource = aSource;
    gl_Position = aPosition;
}
