#version 330 core
// One capsule per instance, for the families drawn as added-up light
// strokes (ivy, lightning, fire): instance i reads element i of the packed
// state (a 4-float header, then three vec4 per element) and covers the
// capsule with a padded rectangle of two triangles.
//
// Points live in the surface's unit square with y downwards. Clip y grows
// with v so that framebuffer row 0 receives the top of the picture, as the
// full-screen stage does for the other generators.

layout(std140) uniform Uniforms {
    vec2 resolution;
    vec2 center;
    vec2 zoomRotation;
    vec2 iterBailout;
    vec2 c;
    float power;
    float paletteId;
    float paletteOffset;
    float paletteScale;
    float brightness;
    float contrast;
    float gamma;
    float paletteSeed;
    float time;
    float _pad;
} u;

uniform samplerBuffer state;

out vec2 uv;                  // the vertex's point in the unit square (y down)
out vec2 capsulePoint;        // the same in aspect space (u x aspect, v)
flat out vec4 capsuleEnds;    // a, b in aspect space
flat out vec2 capsuleWidths;  // at a, at b, scaled by the zoom
flat out vec4 capsuleInfo;    // opacity, hue or heat, kind, instance number

const vec2 CORNERS[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                                vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));

void main() {
    int base = 1 + 3 * gl_InstanceID;
    vec4 ends = texelFetch(state, base);
    vec4 shape = texelFetch(state, base + 1);
    vec4 kind = texelFetch(state, base + 2);

    float aspect = u.resolution.x / max(u.resolution.y, 1.0);
    float z = pow(clamp(u.zoomRotation.x, 0.25, 8.0), 0.75);
    vec2 a = vec2(ends.x * aspect, ends.y);
    vec2 b = vec2(ends.z * aspect, ends.w);
    vec2 widths = shape.xy * z;

    vec2 axis = b - a;
    float len = length(axis);
    vec2 tangent = len > 1e-7 ? axis / len : vec2(1.0, 0.0);
    vec2 normal = vec2(-tangent.y, tangent.x);
    float pad = 2.4 * max(widths.x, widths.y) + 0.008;

    vec2 corner = CORNERS[gl_VertexID % 6];
    vec2 along = corner.x < 0.0 ? a - tangent * pad : b + tangent * pad;
    vec2 p = along + normal * pad * corner.y;

    capsulePoint = p;
    uv = vec2(p.x / aspect, p.y);
    capsuleEnds = vec4(a, b);
    capsuleWidths = widths;
    capsuleInfo = vec4(shape.z, shape.w, kind.x, float(gl_InstanceID));
    gl_Position = vec4(uv.x * 2.0 - 1.0, uv.y * 2.0 - 1.0, 0.0, 1.0);
}
