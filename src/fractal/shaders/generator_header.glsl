#version 330 core
// Shared by every generator fragment program: the uniform block, the palette
// and the grading, the noise helpers of the light patterns and the view of
// the corridor patterns.

// 80 bytes, std140: the same offsets as the packed block on the CPU side.
layout(std140) uniform Uniforms {
    vec2 resolution;    //  0
    vec2 center;        //  8
    vec2 zoomRotation;  // 16: zoom, rotation (radians)
    vec2 iterBailout;   // 24: iterations, bailout
    vec2 c;             // 32
    float power;        // 40
    float paletteId;    // 44
    float paletteOffset;// 48
    float paletteScale; // 52
    float brightness;   // 56
    float contrast;     // 60
    float gamma;        // 64
    float paletteSeed;  // 68
    float time;         // 72
    float _pad;         // 76
} u;

in vec2 uv;
out vec4 fragColor;

const float PI = 3.14159265359;
const float TAU = 6.28318530718;

float hash(float x) {
    return fract(sin(x * 12.9898) * 43758.5453);
}

vec3 paletteColor(float t, float pid) {
    vec3 a = vec3(0.25, 0.35, 0.35);
    vec3 b = vec3(0.35, 0.45, 0.45);
    vec3 cc = vec3(1.0, 1.0, 1.0);
    vec3 d = vec3(0.55, 0.58, 0.6);
    if (pid == 1.0) {
        a = vec3(0.55, 0.35, 0.2); b = vec3(0.5, 0.4, 0.3); cc = vec3(1.0, 0.8, 0.6); d = vec3(0.0, 0.1, 0.2);
    } else if (pid == 2.0) {
        a = vec3(0.2, 0.4, 0.55); b = vec3(0.2, 0.35, 0.5); cc = vec3(1.0, 0.9, 0.8); d = vec3(0.5, 0.55, 0.6);
    } else if (pid == 3.0) {
        a = vec3(0.4, 0.55, 0.2); b = vec3(0.4, 0.5, 0.2); cc = vec3(1.2, 1.0, 0.6); d = vec3(0.3, 0.4, 0.1);
    } else if (pid == 4.0) {
        a = vec3(0.5, 0.5, 0.5); b = vec3(0.6, 0.4, 0.7); cc = vec3(1.0, 1.0, 1.5); d = vec3(0.8, 0.4, 0.2);
    } else if (pid == 5.0) {
        a = vec3(0.5); b = vec3(0.5); cc = vec3(1.0); d = vec3(0.0);
    } else if (pid == 6.0) {
        float s = u.paletteSeed;
        a = vec3(hash(s + 1.0), hash(s + 2.0), hash(s + 3.0)) * 0.4 + 0.3;
        b = vec3(hash(s + 4.0), hash(s + 5.0), hash(s + 6.0)) * 0.4 + 0.3;
        cc = vec3(hash(s + 7.0), hash(s + 8.0), hash(s + 9.0)) * 1.5 + 0.5;
        d = vec3(hash(s + 10.0), hash(s + 11.0), hash(s + 12.0));
    }
    return a + b * cos(TAU * (cc * t + d));
}

// A fractional index crossfades to the next palette.
vec3 palette(float t, float id) {
    float id0 = floor(id);
    return mix(paletteColor(t, id0), paletteColor(t, id0 + 1.0), id - id0);
}

// smoothstep written out: GLSL leaves edge0 >= edge1 undefined, and several
// patterns fade out with reversed edges.
float smoothstepAny(float edge0, float edge1, float x) {
    float t = clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// atan(y, x) is undefined at the origin; the patterns centred on it want a
// finite angle there.
// The spectrum history, laid out as the audio analysis fills it: four
// header values, then 48 lines of 32 bins (line 0 the newest), then the beat.
uniform samplerBuffer history;
const int HISTORY_BINS = 32;
const int HISTORY_STEP = 3;
const int HISTORY_VALUES = 4;
const int HISTORY_BEAT_PHASE = 1540;
const int HISTORY_BEAT_INDEX = 1541;
const int HISTORY_BEAT_KNOWN = 1542;

float historyBin(int line, int bin) {
    return texelFetch(history, HISTORY_VALUES + line * HISTORY_BINS + clamp(bin, 0, HISTORY_BINS - 1)).r;
}

// Energy of history line `line` at frequency phi (0 low, 1 high), eased
// between the two neighbouring bins.
float historyLineEnergy(int line, float phi) {
    float position = clamp(phi, 0.0, 1.0) * float(HISTORY_BINS - 1);
    float lower = floor(position);
    float b = position - lower;
    float w = b * b * (3.0 - 2.0 * b);
    int bin = int(lower);
    return mix(historyBin(line, bin), historyBin(line, bin + 1), w);
}

// Complex product, for every generator that iterates in the complex plane.
vec2 cMul(vec2 a, vec2 b) {
    return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}

float angleOf(vec2 p) {
    return (p.x == 0.0 && p.y == 0.0) ? 0.0 : atan(p.y, p.x);
}

vec2 rotate2(vec2 p, float r) {
    float cr = cos(r);
    float sr = sin(r);
    return vec2(p.x * cr - p.y * sr, p.x * sr + p.y * cr);
}

float hash21(vec2 p) {
    vec2 q = fract(p * vec2(123.34, 456.21));
    q += dot(q, q + 45.32);
    return fract(q.x * q.y);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c0 = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, w.x), mix(c0, d, w.x), w.y);
}

// Octaves of `noise`, amplitude halving from 0.5; the octave count and the
// factor the position grows by differ between the patterns that use it.
float fbmOctaves(vec2 p, int octaves, float growth) {
    float v = 0.0;
    float amplitude = 0.5;
    vec2 q = p;
    for (int octave = 0; octave < octaves; ++octave) {
        v += amplitude * noise(q);
        q = q * growth + vec2(1.7, 9.2);
        amplitude *= 0.5;
    }
    return v;
}

vec3 saturate3(vec3 colour, float k) {
    float luma = dot(colour, vec3(0.299, 0.587, 0.114));
    return max(mix(vec3(luma), colour, k), 0.0);
}

// The view shared by the two corridor patterns: zoom, pan, a slow roll and a
// swaying vanishing point, then the radius measured to a regular polygon of
// `sides` sides, held off zero so that the depth 1/rho stays finite.
struct Corridor {
    vec2 p;
    float angle;
    float wedge;
    float folded;
    float rho;
};

Corridor corridorAt(float sides) {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    vec2 p = (uv - 0.5) * vec2(aspect, 1.0) / max(u.zoomRotation.x, 0.05) + u.center * 0.15;
    float roll = u.zoomRotation.y + 0.08 * t + 0.15 * sin(0.21 * t);
    p = rotate2(p, roll) + vec2(sin(0.37 * t), cos(0.29 * t)) * 0.06;
    Corridor k;
    k.p = p;
    k.angle = angleOf(p);
    k.wedge = TAU / sides;
    k.folded = k.angle - k.wedge * floor(k.angle / k.wedge + 0.5);
    k.rho = max(length(p) * cos(k.folded) / cos(PI / sides), 0.002);
    return k;
}

// Angle from one pixel to the next around the vanishing point, taken from
// the position: the angle itself jumps by a full turn on one ray.
float corridorAngleStep(vec2 p) {
    return length(fwidth(p)) / max(length(p), 0.0001);
}

// Gamma and contrast of the final grading; `feast` brightens on its own
// terms afterwards.
vec3 gammaContrast(vec3 colour) {
    colour = pow(max(colour, 0.0), vec3(1.0 / max(u.gamma, 0.0001)));
    return (colour - 0.5) * u.contrast + 0.5;
}

// The last step of every generator.
vec4 finalGrade(vec3 colour) {
    colour = gammaContrast(colour) * u.brightness;
    return vec4(clamp(colour, 0.0, 1.0), 1.0);
}
