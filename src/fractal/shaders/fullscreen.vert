#version 330 core
// One full-screen triangle without vertex buffer. uv runs 0..1 over the
// picture with uv.y = 1 at its top.
//
// The clip-space y is negated so that framebuffer row 0 receives the top of
// the picture: the compositor samples every picture with its top row at v = 0,
// and this is the one place where generator pictures are turned to match.
out vec2 uv;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = p * 0.5 + 0.5;
    gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
