// live-julia: a Julia set whose constant travels along the main cardioid,
// driven by the clock and by the tone of the sound in the spectrum history.
// Stateless: every frame follows from this frame's inputs alone.

const int TONE_LINES = 8;

void main() {
    int maxIter = int(clamp(u.iterBailout.x, 10.0, 2000.0));
    float morph = u.iterBailout.y;
    float pulse = max(u.c.y, 0.0);
    float t = u.time;

    // Tone of the sound over the newest lines, the oldest fading out.
    float s = clamp(texelFetch(history, 0).r, 0.0, 1.0);
    float sumWeight = 0.0;
    float sumV = 0.0;
    float sumVBin = 0.0;
    for (int line = 0; line < TONE_LINES; ++line) {
        float weight = max(0.0, 1.0 - (float(line) + s) / float(TONE_LINES));
        sumWeight += weight;
        for (int bin = 0; bin < HISTORY_BINS; ++bin) {
            float v = texelFetch(history, HISTORY_VALUES + line * HISTORY_BINS + bin).r * weight;
            sumV += v;
            sumVBin += v * float(bin) / 31.0;
        }
    }
    float energy = clamp(sumV / max(sumWeight * 32.0, 0.0001) * 3.0, 0.0, 1.0);
    float heard = smoothstep(0.02, 0.2, sumV / max(sumWeight, 0.0001));
    float pitch = mix(0.5, sumVBin / max(sumV, 0.0001), heard);

    // The constant on the main cardioid, pushed beyond it by chaos and beats.
    float theta = 0.9 + t * morph * 0.02 + pitch * 2.6 + sin(0.07 * t) * 0.4;
    float chaos = (clamp(u.power, 2.0, 8.0) - 5.0) / 3.0 * 0.18;
    float radius = 1.0 + chaos + pulse * 0.05 + energy * 0.025;
    vec2 k = (vec2(cos(theta), sin(theta)) * 0.5 - vec2(cos(2.0 * theta), sin(2.0 * theta)) * 0.25) * radius;

    float zoom = max(u.zoomRotation.x, 0.05) * (1.0 + pulse * 0.08);
    float scale = 2.5 / zoom;
    float aspect = u.resolution.x / u.resolution.y;
    vec2 p = rotate2((uv - 0.5) * vec2(aspect, 1.0) * scale, u.zoomRotation.y + 0.03 * t);

    vec2 z = p;
    vec2 d = vec2(1.0, 0.0);
    float trap = 1e10;
    int n = 0;
    bool escaped = false;
    while (n < maxIter) {
        d = 2.0 * cMul(z, d);
        z = cMul(z, z) + k;
        n += 1;
        float z2 = dot(z, z);
        trap = min(trap, z2);
        if (z2 > 256.0) {
            escaped = true;
            break;
        }
    }

    vec3 colour;
    if (escaped) {
        float z2 = dot(z, z);
        float smoothN = float(n) + 1.0 - log2(0.5 * log2(z2));
        vec3 tint = max(palette(smoothN * 0.035 + pitch * 0.3 + u.paletteOffset, u.paletteId), 0.0);
        float absZ = sqrt(z2);
        float pixels = (absZ * log(absZ) / max(length(d), 1e-30)) * u.resolution.y / scale;
        float edge = 1.0 / (1.0 + pixels * 0.5);
        colour = tint * (0.18 + 1.2 * edge * (1.0 + pulse * 0.9 + energy * 0.5));
    } else {
        colour = vec3(0.02, 0.02, 0.04) +
                 max(palette(sqrt(trap) * 1.5 + 0.5 + u.paletteOffset, u.paletteId), 0.0) * (0.25 + pulse * 0.2);
    }
    colour = colour / (1.0 + colour * 0.4);
    fragColor = finalGrade(colour);
}
