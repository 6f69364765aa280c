// aurora: curtains of polar light waving above the horizon of a starry sky.

float fbm(vec2 p) {
    return fbmOctaves(p, 4, 2.03);
}

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    vec2 p = vec2((uv.x - 0.5) * aspect, uv.y);
    float zoom = max(u.zoomRotation.x, 0.05);
    p = vec2(p.x / zoom, (p.y - 0.35) / zoom + 0.35) + vec2(0.3 * u.center.x, 0.2 * u.center.y);

    // The whole slider course 10..2000 maps to 2..8 curtains.
    int curtains = int(clamp(roundEven(2.0 + (u.iterBailout.x - 10.0) / 1990.0 * 6.0), 2.0, 8.0));
    float waves = u.iterBailout.y / 10.0;
    float glow = clamp((u.power - 2.0) / 6.0, 0.0, 1.0);
    float pulse = max(u.c.y, 0.0);

    // Sky, lighter towards the horizon, and its stars.
    vec3 colour = mix(vec3(0.004, 0.01, 0.03), vec3(0.012, 0.03, 0.065), clamp(1.0 - p.y, 0.0, 1.0));
    vec2 sp = 120.0 * p;
    if (hash21(floor(sp)) > 0.985) {
        colour += vec3(0.36 * smoothstepAny(0.35, 0.0, length(fract(sp) - 0.5)));
    }

    for (int i = 0; i < curtains; ++i) {
        float fi = float(i);
        float x = p.x + 1.7 * fi;
        float base = 0.22 + 0.09 * fi + 0.07 * sin(1.3 * x * waves + 0.25 * t + 2.1 * fi) +
                     0.05 * sin(3.1 * x * waves - 0.4 * t + fi) +
                     0.06 * (fbm(vec2(1.5 * x + 0.05 * t, 3.0 * fi + 0.03 * t)) - 0.5);
        float above = p.y - base;
        if (above < -0.03) {
            continue;
        }
        float edge = smoothstep(-0.02, 0.01, above);
        float height = 0.25 + 0.35 * glow + 0.2 * pulse;
        float fall = exp(-max(above, 0.0) / height * 3.0);
        float n = noise(vec2(38.0 * x + 11.0 * fi, 0.6 * t + fi));
        float rays = 0.45 + 0.55 * n * n;
        float shimmer = 0.75 + 0.25 * sin(60.0 * x + 3.0 * t + 5.0 * fi);
        float bottom = 1.0 + 1.5 * exp(-60.0 * max(above, 0.0));
        float intensity = edge * fall * rays * shimmer * bottom;
        vec3 tint = saturate3(palette(1.2 * above + 0.13 * fi + u.paletteOffset, u.paletteId), 1.6);
        colour += tint * intensity * (0.35 + 0.65 * glow) * (1.0 + 0.8 * pulse) * 0.55;
    }

    // Horizon haze.
    colour += vec3(0.02, 0.05, 0.06) * smoothstepAny(0.3, 0.0, p.y) * (0.5 + glow);
    colour = colour / (1.0 + 0.5 * colour);
    fragColor = finalGrade(colour);
}
