// orbalis: a tunnel of nested regular polygons that spin in alternate
// directions and fly outwards.

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    vec2 p = (uv - 0.5) * vec2(aspect, 1.0) / max(u.zoomRotation.x, 0.05) + u.center * 0.15;
    float r = length(p);
    float baseAngle = angleOf(p) + u.zoomRotation.y;

    int rings = int(clamp(roundEven(0.1 * u.iterBailout.x), 5.0, 60.0));
    float speed = 0.3 * u.iterBailout.y;
    float sides = clamp(roundEven(u.power), 3.0, 8.0);
    float wedge = TAU / sides;
    float tau = t * speed;

    vec3 colour = vec3(0.0);
    for (int i = 0; i < rings; ++i) {
        float fi = float(i);
        // Evenly spaced in the cycle: one is born at the centre as the oldest
        // fades at the edge; the fourth power reads as flying at the viewer.
        float g = fract(tau + fi / float(rings));
        float circumradius = 1.6 * g * g * g * g;
        float direction = (i % 2 == 0) ? 1.0 : -1.0;
        float rotation = 0.8 * tau * direction + PI * g;
        float apothem = circumradius * cos(PI / sides);
        float a = baseAngle - rotation - PI / sides;
        a = a - wedge * floor(a / wedge + 0.5);
        float e = r * cos(a) - apothem;
        float thickness = 0.01 / (g + 0.1);
        float glow = thickness / (abs(e) + 0.2 * thickness);
        float fade = sin(PI * g);
        colour += palette(g + 0.015 * fi + u.paletteOffset, u.paletteId) * glow * fade;
    }
    fragColor = finalGrade(colour * 0.35);
}
