// bars: an equaliser of bars standing on a horizon, with their floor
// reflection, over flickering electric bolts and twinkling sparks. Fed by the
// current 32-bin spectrum; in silence the bars keep a minimum height.

uniform samplerBuffer spectrum;

const float HORIZON = 0.55;
const float BINS = 32.0;

float barsHash2(vec2 p) {
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

float barCount() {
    return clamp(roundEven(0.08 * u.iterBailout.x), 8.0, 40.0);
}

float edgeScaleAt(float x) {
    float curve = clamp(u.power - 2.0, 0.0, 6.0) / 6.0;
    return 1.0 - abs(x - 0.5) * 2.0 * (0.35 + 0.4 * curve);
}

float barEnergy(float bar, float count) {
    int index = int(clamp(floor(bar / count * BINS), 0.0, BINS - 1.0));
    return texelFetch(spectrum, index).r;
}

// Height above the horizon of bar `bar` measured at abscissa x: the edge
// scale follows the screen position, not the bar.
float barHeight(float bar, float count, float x) {
    return (0.4 * barEnergy(bar, count) + 0.03) * edgeScaleAt(x);
}

// A bolt from a to b, displaced sideways along its length but pinned at both
// ends, switched on and off as a whole by its own flicker.
float boltGlow(vec2 p, vec2 a, vec2 b, float s, float t) {
    vec2 ab = b - a;
    float len = length(ab);
    float tau = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0);
    vec2 side = len > 0.0 ? vec2(-ab.y, ab.x) / len : vec2(0.0);
    float offset = ((barsHash2(vec2(5.0 * tau + s, floor(6.0 * t) + s)) - 0.5) * 0.06 +
                    (barsHash2(vec2(23.0 * tau + 3.1 * s, floor(30.0 * t) + s)) - 0.5) * 0.02) *
                   sin(3.14159265359 * tau) * len;
    vec2 q = a + tau * ab + side * offset;
    float distance = length(p - q);
    return step(0.35, barsHash2(vec2(7.0 * s, floor(8.0 * t)))) * 0.012 / (distance + 0.0025);
}

void main() {
    float t = u.time;
    vec2 p = uv;
    float count = barCount();
    float column = floor(p.x * count);
    float within = fract(p.x * count);
    float height = barHeight(column, count, p.x);

    vec3 barColour = palette(column / count + u.paletteOffset, u.paletteId);
    vec3 colour = vec3(0.015, 0.015, 0.03) +
                  palette(u.paletteOffset, u.paletteId) * exp(-10.0 * abs(p.y - HORIZON)) * 0.12;

    float glow = 0.0;
    vec2 origin = vec2(0.5, HORIZON);
    for (int i = 0; i < 7; ++i) {
        float fi = float(i);
        float angle = fi / 7.0 * TAU + 0.15 * t;
        float len = 0.4 + 0.3 * hash(3.7 * fi);
        glow += boltGlow(p, origin, origin + vec2(cos(angle), sin(angle)) * len, 13.7 * fi + 1.0, t);
    }
    for (int k = 0; k < 5; ++k) {
        float fk = float(k);
        float first = floor(hash(9.1 * fk + floor(0.7 * t)) * count);
        float next = min(first + 1.0, count - 1.0);
        float x0 = (first + 0.5) / count;
        float x1 = (next + 0.5) / count;
        vec2 a = vec2(x0, HORIZON + barHeight(first, count, x0));
        vec2 b = vec2(x1, HORIZON + barHeight(next, count, x1));
        glow += boltGlow(p, a, b, 5.3 * fk + 100.0, t);
    }
    colour += vec3(0.55, 0.8, 1.0) * glow * (0.7 + 0.5 * u.brightness);

    vec2 cell = floor(12.0 * p);
    vec2 jitter = (vec2(barsHash2(cell), barsHash2(cell + vec2(5.5, 1.7))) - 0.5) * 0.6;
    vec2 local = fract(12.0 * p) - 0.5 + jitter;
    float seed = barsHash2(cell + floor(0.4 * t));
    float lit = seed >= 0.75 ? 1.0 : 0.0;
    float twinkle = 0.5 + 0.5 * sin(2.5 * t + 30.0 * seed);
    colour += vec3(1.0) * smoothstepAny(0.1, 0.0, length(local)) * lit * twinkle * (0.5 + 0.3 * u.brightness);

    bool inColumn = within > 0.1 && within < 0.9;
    float above = p.y - HORIZON;
    if (inColumn && above >= 0.0 && above <= height) {
        colour = mix(barColour, vec3(1.0), 0.7 * smoothstep(height - 0.02, height, above));
    } else if (inColumn && above < 0.0 && -above <= height) {
        float fade = clamp(1.0 - (HORIZON - p.y) / 0.4, 0.0, 1.0) * clamp(u.iterBailout.y / 50.0, 0.0, 1.0);
        colour = barColour * fade * 0.55;
    }
    fragColor = finalGrade(colour);
}
