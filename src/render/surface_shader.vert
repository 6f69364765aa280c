#version 330 core
// One vertex stage for everything the output draws: the full-canvas quad, the
// exclusion-zone triangles and the shape-mask geometry, all in clip space.
layout(location = 0) in vec2 aPosition;
out vec2 vCanvas; // 0..1 across the canvas, y downwards

void main() {
    vCanvas = vec2(aPosition.x * 0.5 + 0.5, 0.5 - aPosition.y * 0.5);
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
