// rosette: a mandala whose petals are frequency bands (bass on each petal's
// axis, treble at its edges), inner layers replaying the recent past, shock
// rings on bass attacks, sparks on the treble and a rotation locked to the
// beat. Silent petals turn slowly when there is no sound.

const int LINES_PER_LAYER = 6;
const int SHOCK_LINES = 22;
const float STEP_SECONDS = 0.08;
const int SPARK_CELLS = 72;

// The lines of one layer, the oldest fading out as the history scrolls.
float roLayerEnergy(int first, float phi, float s) {
    float sum = 0.0;
    float weights = 0.0;
    for (int k = 0; k < LINES_PER_LAYER; ++k) {
        float w = max(0.0, 1.0 - (float(k) + s) / float(LINES_PER_LAYER));
        sum += w * historyLineEnergy(first + k, phi);
        weights += w;
    }
    return sum / max(weights, 1e-4);
}

float roBass(int line) {
    float level = 0.0;
    for (int bin = 0; bin <= 4; ++bin) {
        level = max(level, historyBin(line, bin));
    }
    return level;
}

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    float pulse = max(u.c.y, 0.0);
    float s = clamp(texelFetch(history, 0).r, 0.0, 1.0);
    float pixel = 2.0 / u.resolution.y;
    float branches = clamp(roundEven(u.power), 3.0, 12.0);
    float wedge = TAU / branches;

    float spin = 0.05 * t;
    if (texelFetch(history, HISTORY_BEAT_KNOWN).r > 0.5) {
        float beatPhase = texelFetch(history, HISTORY_BEAT_PHASE).r;
        float beatIndex = texelFetch(history, HISTORY_BEAT_INDEX).r;
        spin = (beatIndex + smoothstep(0.0, 0.35, beatPhase)) * wedge * 0.25;
    }

    float zoom = max(u.zoomRotation.x, 0.05) * (1.0 + 0.06 * pulse);
    vec2 p = (uv - 0.5) * vec2(aspect, 1.0) * 2.0 / zoom;
    float r = length(p);
    float theta = ((p.x == 0.0 && p.y == 0.0) ? 0.0 : atan(p.y, p.x)) + u.zoomRotation.y;
    int layers = int(clamp(roundEven(u.iterBailout.x), 1.0, 5.0));
    float gain = u.iterBailout.y * 0.022 * (1.0 + 0.6 * pulse);

    vec3 colour = vec3(0.0);
    for (int l = 0; l < layers; ++l) {
        float fl = float(l);
        float scale = 1.0 - 0.18 * fl;
        float a = theta - spin * (1.0 - 0.35 * fl) + fl * wedge * 0.5;
        float across = abs(fract(a / wedge + 0.5) - 0.5) * 2.0;
        float energy = roLayerEnergy(LINES_PER_LAYER * l, across, s);
        float radius = 0.16 * scale + (0.12 * (1.0 - across * across) + gain * energy * (1.0 - 0.35 * across)) * scale;
        float d = r - radius;
        float light = mix(1.0, 0.45, fl / 4.0);
        vec3 tint = max(palette(0.35 * across + 0.13 * fl + 0.25 * energy + u.paletteOffset, u.paletteId), 0.0);
        float outline = exp(-abs(d) / (2.5 * pixel)) + 0.35 * exp(-abs(d) / (14.0 * pixel));
        float fill = (1.0 - smoothstep(-0.01, 0.0, d)) * smoothstep(0.0, radius, r) * 0.22;
        float vein = exp(-across * r / (1.5 * pixel)) * step(r, radius) * 0.35;
        colour += tint * (outline * (0.7 + 0.8 * energy) + fill + vein) * light;
    }

    float newer = roBass(0);
    for (int line = 0; line < SHOCK_LINES; ++line) {
        float level = newer;
        newer = roBass(line + 1);
        float onset = level - newer > 0.15 ? level : 0.0;
        if (onset > 0.0) {
            float age = (float(line) + s) * STEP_SECONDS;
            float ring = 0.2 + 0.9 * age;
            colour += max(palette(0.6 + 0.3 * age + u.paletteOffset, u.paletteId), 0.0) *
                      exp(-abs(r - ring) / (pixel * (3.0 + 12.0 * age))) * exp(-2.2 * age) * onset * 1.1;
        }
    }

    float treble = 0.0;
    for (int bin = 22; bin < HISTORY_BINS; ++bin) {
        treble = max(treble, roLayerEnergy(0, float(bin) / 31.0, s));
    }
    if (treble > 0.0) {
        float step2 = floor(texelFetch(history, HISTORY_STEP).r / 2.0);
        float cellAngle = TAU / float(SPARK_CELLS);
        float home = floor((theta - spin / 2.0) / cellAngle);
        vec2 here = r * vec2(cos(theta), sin(theta));
        // The neighbouring cells too, so that a spark near a cell's edge is not cut.
        for (int n = -1; n <= 1; ++n) {
            float cell = mod(home + float(n), float(SPARK_CELLS));
            float seed = 7.13 * cell + 3.7 * step2;
            if (hash(seed) < 0.7 * treble) {
                float angle = (cell + 0.2 + 0.6 * hash(seed + 1.0)) / float(SPARK_CELLS) * TAU + spin / 2.0;
                float radius = 0.55 + 0.4 * hash(seed + 2.0);
                float distance = length(here - radius * vec2(cos(angle), sin(angle)));
                colour += vec3(1.0, 0.95, 0.9) * exp(-distance / (2.0 * pixel)) * treble * 1.5;
            }
        }
    }

    colour += max(palette(0.15 + u.paletteOffset, u.paletteId), 0.0) * 0.02 / (r + 0.04) * (0.5 + pulse);
    colour = colour / (1.0 + 0.45 * colour);
    fragColor = finalGrade(colour);
}
