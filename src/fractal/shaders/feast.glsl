// feast: a layered sine plasma with orbiting glow blobs, and the sound's
// waveform drawn across it as an oscilloscope trace.

uniform samplerBuffer waveform;

const int WAVEFORM_SAMPLES = 64;
const int BLOBS = 5;

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    vec2 p = rotate2((uv - 0.5) * vec2(aspect, 1.0), u.zoomRotation.y) / max(u.zoomRotation.x, 0.05) +
             u.center * 0.3;

    float freq = 1.6 + 0.35 * u.iterBailout.y;
    float distortion = 0.2 + 0.3 * u.power;
    // Real-valued: the loop runs for every integer below it.
    float layers = clamp(0.015 * u.iterBailout.x + 2.0, 2.0, 9.0);

    vec2 q = p + u.c * 0.3;
    float amplitude = 1.0;
    float scale = 1.0;
    float field = 0.0;
    for (int i = 0; float(i) < layers; ++i) {
        float fi = float(i);
        field += amplitude * sin(q.x * freq * scale + t * (0.6 + 0.12 * fi) +
                                 distortion * sin(q.y * freq * scale - t * (0.5 + 0.09 * fi)));
        q = rotate2(q, 0.6);
        amplitude *= 0.62;
        scale *= 1.33;
    }

    // The Random palette's seed places the blobs, so a re-roll reshuffles them.
    float glow = 0.0;
    for (int b = 0; b < BLOBS; ++b) {
        float fb = float(b);
        float s = 7.0 * u.paletteSeed + 3.1 * fb;
        float speed = 0.25 + 0.35 * hash(s + 0.61);
        float radius = 0.35 + 0.25 * hash(s + 0.19);
        float phase = TAU * hash(s);
        vec2 centre = vec2(radius * cos(t * speed + phase + fb), radius * sin(1.3 * t * speed + phase - fb));
        float size = 0.05 + 0.09 * (0.5 + 0.5 * sin(1.8 * t + 2.1 * fb));
        glow += size / (distance(p, centre) + 0.015);
    }
    glow *= 0.05;

    vec3 colour = palette(field * 0.16 + glow + u.paletteOffset, u.paletteId);
    colour = gammaContrast(colour) * u.brightness * (0.75 + 0.5 * glow);

    // Oscilloscope: linear between neighbouring samples; silence is a flat
    // line across the middle.
    float position = clamp(uv.x, 0.0, 0.999) * float(WAVEFORM_SAMPLES);
    int i0 = int(floor(position));
    int i1 = min(i0 + 1, WAVEFORM_SAMPLES - 1);
    float level = mix(texelFetch(waveform, i0).r, texelFetch(waveform, i1).r, fract(position));
    float trace = 0.5 + level * (0.22 + 0.035 * u.power);
    float scope = 0.006 / (abs(uv.y - trace) + 0.0018);
    colour += vec3(scope * (0.5 + 0.5 * u.brightness));
    fragColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
