// water: a water surface where drops fall at the attacks of the sound (bass
// on the left in large slow waves, treble on the right in small ripples) and
// spread concentric waves, over a light idle rain that never stops.

const int GROUPS = 8;
const int BINS_PER_GROUP = 4;
const int LINES_USED = 28;
const float STEP_SECONDS = 0.08;
const int IDLE_DROPS = 5;

struct WaField {
    float height;
    vec2 slope;
};

float waGroupLevel(int line, int group) {
    float level = 0.0;
    for (int k = 0; k < BINS_PER_GROUP; ++k) {
        level = max(level, texelFetch(history, HISTORY_VALUES + line * HISTORY_BINS + group * BINS_PER_GROUP + k).r);
    }
    return level;
}

void waAddRipple(inout WaField field, vec2 p, vec2 centre, float age, float strength, float size, float speed) {
    vec2 offset = p - centre;
    float rho = length(offset) + 0.0001;
    float radius = age * speed * size;
    float x = rho - radius;
    float width = 0.03 * size + 0.08 * radius;
    float k = 38.0 / size;
    float envelope = strength * exp(-1.8 * age) * exp(-x * x / (width * width)) / (1.0 + 2.5 * radius);
    field.height += envelope * cos(k * x);
    field.slope += envelope * (-2.0 * x / (width * width) * cos(k * x) - k * sin(k * x)) * offset / rho;
}

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    float pulse = max(u.c.y, 0.0);
    vec2 p = (uv - 0.5) * vec2(aspect, 1.0) / clamp(u.zoomRotation.x, 0.25, 8.0);
    float threshold = mix(0.6, 0.15, (clamp(u.iterBailout.x, 10.0, 100.0) - 10.0) / 90.0);
    float speed = 0.12 + 0.012 * u.iterBailout.y;
    float s = clamp(texelFetch(history, 0).r, 0.0, 1.0);
    float currentStep = texelFetch(history, HISTORY_STEP).r;

    WaField field;
    field.height = 0.0;
    field.slope = vec2(0.0);

    // From the oldest line to the newest, so that each line's levels are read
    // once and serve again as the previous levels of the next line.
    float older[GROUPS];
    for (int g = 0; g < GROUPS; ++g) {
        older[g] = waGroupLevel(LINES_USED, g);
    }
    for (int line = LINES_USED - 1; line >= 0; --line) {
        float age = (float(line) + s) * STEP_SECONDS;
        // The line's absolute index keeps the drop in place while its wave spreads.
        float id = currentStep - float(line);
        int winner = -1;
        float loudest = 0.0;
        for (int g = 0; g < GROUPS; ++g) {
            float level = waGroupLevel(line, g);
            // Only the attack of a note drops, not the note held after it.
            if (level >= threshold && level - older[g] > 0.15 && level > loudest) {
                loudest = level;
                winner = g;
            }
            older[g] = level;
        }
        if (winner >= 0) {
            float g = float(winner);
            vec2 centre = vec2(((g + 0.5) / float(GROUPS) + (hash(12.9 * id + 7.7 * g) - 0.5) * 0.12 - 0.5) * aspect,
                               (hash(4.31 * id + 19.1 * g) - 0.5) * 0.8);
            float size = mix(1.6, 0.6, g / 7.0);
            waAddRipple(field, p, centre, age, loudest * 0.8 * (1.0 + pulse), size, speed);
        }
    }

    for (int k = 0; k < IDLE_DROPS; ++k) {
        float fk = float(k);
        float period = 1.9 + 1.2 * hash(3.3 * fk);
        float phase = t / period + hash(7.1 * fk);
        float cycle = floor(phase);
        float age = fract(phase) * period;
        vec2 centre = vec2((hash(5.7 * cycle + 1.3 * fk) - 0.5) * aspect * 0.9, (hash(8.9 * cycle + 2.1 * fk) - 0.5) * 0.85);
        waAddRipple(field, p, centre, age, 0.25, 1.0, speed);
    }

    vec3 normal = normalize(vec3(-0.6 * field.slope, 1.0));
    vec3 light = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 halfway = normalize(light + vec3(0.0, 0.0, 1.0));
    float specular = pow(max(dot(normal, halfway), 0.0), 60.0) * clamp(u.power, 2.0, 8.0) / 5.0 * (1.0 + pulse);
    vec2 bent = p + 0.04 * field.slope;
    float caustic = pow(0.5 + 0.5 * sin(7.0 * bent.x + 0.35 * t) * sin(9.0 * bent.y - 0.27 * t), 3.0);
    vec3 deep = max(palette(0.05 + 0.15 * bent.y + u.paletteOffset, u.paletteId), 0.0);
    vec3 shallow = max(palette(0.35 + 0.8 * field.height + u.paletteOffset, u.paletteId), 0.0);
    vec3 colour = 0.18 * deep + 0.22 * shallow * caustic +
                  shallow * clamp(0.2 * length(field.slope), 0.0, 1.0) * (0.6 + 0.5 * pulse) + vec3(specular);
    colour = colour / (1.0 + 0.5 * colour);
    fragColor = finalGrade(colour);
}
