// stars: a flight through layers of stars over coloured nebulae, with an
// automatic camera, and streaks towards the vanishing point when the zoom
// (the light-speed warp) rises above 1.

const int LAYERS = 8;

float fbm(vec2 p) {
    return fbmOctaves(p, 5, 2.03);
}

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    vec2 p = rotate2((uv - 0.5) * vec2(aspect, 1.0), u.zoomRotation.y) + u.center * 0.2;
    float density = clamp((u.iterBailout.x - 10.0) / 1990.0, 0.0, 1.0);
    float speed = 0.08 * u.iterBailout.y;
    float nebulae = clamp((u.power - 2.0) / 6.0, 0.0, 1.0);
    float warp = clamp(u.zoomRotation.x - 1.0, 0.0, 4.0);
    float pulse = max(u.c.y, 0.0);

    // Automatic camera; incommensurate periods, so no visible loop.
    vec2 drift = vec2(sin(0.071 * t) + 0.5 * sin(0.023 * t + 1.3), cos(0.053 * t) + 0.5 * cos(0.031 * t + 0.7)) * 0.45;
    float breathe = 1.0 + 0.3 * sin(0.083 * t) + 0.1 * sin(0.29 * t);
    float roll = 0.25 * sin(0.037 * t);
    p = rotate2(p, roll) / breathe;
    p = p / (1.0 + 0.35 * pulse);

    // Nebulae, the farthest plane.
    vec2 np = (p + 0.3 * drift) * 1.6 + vec2(0.012 * t * speed, 0.007 * t);
    float n1 = fbm(1.3 * np + fbm(0.8 * np + vec2(0.02 * t, 0.0)));
    float n2 = fbm(2.7 * np - vec2(3.1, 1.2) - vec2(0.015 * t, 0.0));
    float n3 = fbm(0.45 * np + vec2(11.0, 4.0) + vec2(0.0, 0.01 * t));
    float clouds = smoothstep(0.22, 0.66, n1);
    float filaments = smoothstep(0.38, 0.66, n2);
    float veil = smoothstep(0.28, 0.72, n3);
    float dust = smoothstep(0.55, 0.82, fbm(4.0 * np + vec2(7.0, 2.0)));
    vec3 cloudTint = saturate3(palette(0.6 * n1 + u.paletteOffset, u.paletteId), 1.7);
    vec3 filamentTint = saturate3(palette(0.5 * n2 + 0.35 + u.paletteOffset, u.paletteId), 1.7);
    vec3 veilTint = saturate3(palette(0.4 * n3 + 0.65 + u.paletteOffset, u.paletteId), 1.5);
    vec3 colour = vec3(0.004, 0.006, 0.018) + veilTint * veil * nebulae * 0.55 +
                  cloudTint * (0.7 * clouds + 1.5 * clouds * clouds) * (0.2 + 1.9 * nebulae) +
                  filamentTint * filaments * nebulae * 1.3;
    colour *= 1.0 - 0.35 * dust * nebulae;

    // Far stars, fixed.
    vec2 f = (p + 0.05 * drift) * 150.0;
    if (hash21(floor(f)) > 1.0 - 0.05 * (0.25 + density)) {
        colour += vec3(0.75, 0.8, 0.9) * smoothstepAny(0.3, 0.0, length(fract(f) - 0.5)) * 0.45;
    }

    // Near stars: layers cycling from far to near, squeezed along the radial
    // direction by the warp.
    vec2 radial = length(p) > 0.0001 ? p / length(p) : vec2(0.0, 1.0);
    float threshold = mix(0.06, 0.8, density);
    for (int layer = 0; layer < LAYERS; ++layer) {
        float fi = float(layer);
        float z = fract(fi / float(LAYERS) + 0.08 * t * speed);
        float scale = mix(30.0, 1.4, z);
        float fade = smoothstep(0.0, 0.3, z) * smoothstepAny(1.0, 0.82, z);
        if (fade < 0.001) {
            continue;
        }
        vec2 grid = (p + drift * mix(0.15, 1.2, z)) * scale + vec2(17.3 * fi, 31.7 * fi);
        float stretch = 1.0 + 5.0 * warp * z;
        vec2 base = floor(grid);
        // The eight neighbours too, so that a streak overflowing its cell is not cut.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                vec2 cell = base + vec2(float(dx), float(dy));
                float h = hash21(cell + vec2(7.1 * fi, 3.7 * fi));
                if (h > threshold) {
                    continue;
                }
                vec2 offset = vec2(hash21(cell + vec2(3.3, fi)), hash21(cell + vec2(fi, 9.1))) - 0.5;
                vec2 raw = grid - (cell + 0.5 + 0.6 * offset);
                if (length(raw) >= 1.2) {
                    continue; // outside the star's window: adds exactly nothing
                }
                float along = dot(raw, radial);
                vec2 d = radial * along / stretch + (raw - radial * along);
                float size = mix(0.018, 0.075, hash21(cell + vec2(91.0, fi))) * mix(0.6, 1.5, z);
                float core = size * size / (dot(d, d) + 0.15 * size * size);
                float window = smoothstepAny(1.2, 0.5, length(raw));
                float twinkle = 0.78 + 0.22 * sin(3.0 * t + 60.0 * h);
                vec3 tint = mix(vec3(0.72, 0.84, 1.0), vec3(1.0, 0.9, 0.74), hash21(cell + vec2(5.0, fi)));
                colour += tint * core * window * fade * twinkle * (0.55 + 0.6 * warp + 0.5 * pulse) * 0.28;
            }
        }
    }

    // Soft compression, so that bright stars do not wash out the nebulae.
    colour = colour / (1.0 + 0.6 * colour);
    fragColor = finalGrade(colour);
}
