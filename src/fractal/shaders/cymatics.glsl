// cymatics: Chladni figures of sand on a vibrating plate. Frequency bands
// drive the plate's modes, bass hits throw the sand into dust. Every mode
// keeps a floor, so silence still shows a faint, slowly drifting figure.

const int MODES = 6;
const int SMOOTH_LINES = 3;
const int SHAKE_LINES = 7;
const float STEP_SECONDS = 0.08;

// Narrow groups in the bass, wide ones in the treble.
const int GROUP_FIRST[MODES] = int[MODES](0, 3, 7, 12, 18, 25);
const int GROUP_LAST[MODES] = int[MODES](2, 6, 11, 17, 24, 31);
const vec2 MODE_PAIRS[MODES] = vec2[MODES](vec2(1.0, 2.0), vec2(2.0, 3.0), vec2(3.0, 5.0), vec2(4.0, 7.0),
                                           vec2(6.0, 9.0), vec2(8.0, 11.0));

float cyHash2(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float cyBin(int line, int bin) {
    return texelFetch(history, HISTORY_VALUES + line * HISTORY_BINS + bin).r;
}

float cyGroupLevel(int line, int group) {
    float level = 0.0;
    for (int bin = GROUP_FIRST[group]; bin <= GROUP_LAST[group]; ++bin) {
        level = max(level, cyBin(line, bin));
    }
    return level;
}

float cyBass(int line) {
    float level = 0.0;
    for (int bin = 0; bin <= 4; ++bin) {
        level = max(level, cyBin(line, bin));
    }
    return level;
}

// Plate displacement at plate point sp, normalised by the modes' weights.
float cyVibration(vec2 sp, float amplitudes[MODES], int modes, float t) {
    float sum = 0.0;
    float total = 0.0001;
    for (int k = 0; k < modes; ++k) {
        vec2 mn = MODE_PAIRS[k] * 3.14159265359;
        float w = cos(0.23 * t + 1.7 * float(k));
        sum += amplitudes[k] * (cos(mn.x * sp.x) * cos(mn.y * sp.y) + w * cos(mn.y * sp.x) * cos(mn.x * sp.y));
        total += amplitudes[k] * (1.0 + abs(w)) * 0.5;
    }
    return sum / total;
}

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    float pulse = max(u.c.y, 0.0);
    float s = clamp(texelFetch(history, 0).r, 0.0, 1.0);
    int modes = int(clamp(roundEven(u.iterBailout.x), 1.0, float(MODES)));

    float amplitudes[MODES];
    float energies[MODES];
    float weighted = 0.0;
    float energySum = 0.0;
    for (int k = 0; k < MODES; ++k) {
        float sum = 0.0;
        float weights = 0.0;
        for (int j = 0; j < SMOOTH_LINES; ++j) {
            float w = max(0.0, 1.0 - (float(j) + s) / float(SMOOTH_LINES));
            sum += w * cyGroupLevel(j, k);
            weights += w;
        }
        float e = sum / max(weights, 1e-4);
        energies[k] = e;
        amplitudes[k] = 0.06 + 2.2 * pow(max(e, 0.0), 0.85);
        weighted += float(k) * e;
        energySum += e;
    }
    float spectralCentre = clamp(weighted / (energySum + 0.0001) / 5.0, 0.0, 1.0);
    float treble = max(energies[4], energies[5]);

    float shock = 0.0;
    for (int line = 0; line < SHAKE_LINES; ++line) {
        float level = cyBass(line);
        float onset = level - cyBass(line + 1) > 0.12 ? level : 0.0;
        shock = max(shock, onset * exp(-7.0 * (float(line) + s) * STEP_SECONDS));
    }
    shock = clamp(max(shock, 0.6 * pulse), 0.0, 1.0);

    vec2 q = rotate2((uv - 0.5) * vec2(aspect, 1.0) / max(u.zoomRotation.x, 0.05) * 0.9, u.zoomRotation.y);
    vec2 sp = q + 0.5;

    // Taken from the still plate so that the line keeps its width on screen
    // however the sand is thrown about.
    float still = cyVibration(sp, amplitudes, modes, t);
    float width = max(fwidth(still), 0.0001) * u.power * (1.0 + 1.8 * treble + 1.2 * shock);

    vec2 cell = floor(uv * u.resolution / 2.0);
    float tick = floor(30.0 * t);
    vec2 jitter = vec2(cyHash2(cell + 1.31 * tick) - 0.5, cyHash2(cell + 2.17 * tick + 5.0) - 0.5);
    float f = cyVibration(sp + jitter * shock * u.iterBailout.y * 0.05, amplitudes, modes, t);

    float line = 1.0 - smoothstep(0.0, width, abs(f));
    float halo = 0.3 * exp(-abs(f) / (5.0 * width));
    float grain = cyHash2(1.7 * cell + floor(12.0 * t));
    float sand = line * (0.55 + 0.7 * grain) + halo * (0.7 + 0.5 * grain);
    float hue = 0.05 + 0.7 * spectralCentre + u.paletteOffset;
    vec3 sandColour = max(palette(hue, u.paletteId), 0.0);
    vec3 plateColour = max(palette(hue + 0.32 + 0.16 * sign(f), u.paletteId), 0.0);
    float bellies = smoothstep(0.15, 1.0, abs(f)) * (0.05 + 0.05 * amplitudes[0] + 0.05 * pulse);
    vec3 colour = sandColour * sand * (1.0 + 0.9 * pulse) + plateColour * bellies +
                  vec3(1.0, 0.96, 0.9) * line * shock * 0.6;
    colour = colour / (1.0 + 0.4 * colour);
    fragColor = finalGrade(colour);
}
