// tunnel: an endless polygonal corridor drawn as glowing rings, wall lines
// and corners, with a slow roll.

float lineAt(float d, float w) {
    return 1.0 - smoothstep(0.0, w, d);
}

void main() {
    float t = u.time;
    float segments = clamp(roundEven(u.iterBailout.x / 50.0), 3.0, 40.0);
    float speed = 0.25 * u.iterBailout.y;
    float sides = clamp(roundEven(u.power), 3.0, 8.0);
    float pulse = max(u.c.y, 0.0);
    Corridor k = corridorAt(sides);

    float depth = 0.35 / k.rho;
    float travel = depth + t * speed;
    float around = (k.angle / TAU + 0.5) * segments;
    float ringDistance = abs(fract(travel) - 0.5);
    float segmentDistance = abs(fract(around) - 0.5);
    float cornerDistance = abs(abs(k.folded) - k.wedge / 2.0);

    // Widths in screen space, so lines stay a pixel or two wide at any depth.
    float angleStep = corridorAngleStep(k.p);
    float ringWidth = clamp(1.5 * fwidth(travel), 0.01, 0.2);
    float segmentWidth = clamp(angleStep * segments / TAU * 1.5, 0.01, 0.2);
    float cornerWidth = clamp(2.0 * angleStep, 0.004, 0.08);
    float rings = lineAt(0.5 - ringDistance, ringWidth);
    float walls = lineAt(0.5 - segmentDistance, segmentWidth);
    float corners = lineAt(cornerDistance, cornerWidth);

    float ringIndex = floor(travel);
    float accent = 1.0 + 1.5 * step(0.74, fract(ringIndex * 0.25));
    vec3 tint = saturate3(palette(0.07 * ringIndex + u.paletteOffset, u.paletteId), 1.5);
    vec3 wallTint = saturate3(palette(0.07 * ringIndex + 0.3 + u.paletteOffset, u.paletteId), 1.5);
    float near = smoothstep(0.02, 0.45, k.rho);

    vec3 colour = tint * rings * accent * (1.0 + 2.0 * pulse) * near +
                  wallTint * (0.45 * walls + 0.9 * corners) * near * (1.0 + 0.8 * pulse) +
                  tint * 0.012 / (k.rho + 0.03) * (0.6 + pulse); // the light at the end
    colour = colour / (1.0 + 0.6 * colour);
    fragColor = finalGrade(colour);
}
