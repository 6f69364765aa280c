// vortex: a kaleidoscope of mirrored wedges racing down a tunnel.

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    vec2 p = (uv - 0.5) * vec2(aspect, 1.0) / max(u.zoomRotation.x, 0.05) + u.center * 0.15;
    float r = length(p) + 0.0001;
    float angle = angleOf(p) + u.zoomRotation.y;

    float segments = clamp(roundEven(0.02 * u.iterBailout.x), 3.0, 24.0);
    float w = TAU / segments;
    // The modulo written out: a negative angle still lands in [0, w).
    angle = abs((angle - w * floor(angle / w)) - w / 2.0);
    angle += (u.power - 2.0) * 0.6 * log(r + 1.0);

    float speed = 0.4 + 0.12 * u.iterBailout.y;
    float depth = 1.0 / r - t * speed;
    float rings = 0.5 + 0.5 * sin(6.0 * depth);
    float spokes = 0.5 + 0.5 * sin(1.5 * segments * angle);

    vec3 colour = palette(0.6 * rings + 0.4 * spokes + u.paletteOffset, u.paletteId) +
                  vec3(0.6 * smoothstepAny(0.06, 0.0, angle));
    colour *= smoothstepAny(1.4, 0.15, r);
    fragColor = finalGrade(colour);
}
