// mandel-dive: an endless dive towards a Misiurewicz point of the Mandelbrot
// boundary. Only the pixel's small offset from the target is iterated in
// 32-bit floats, against the target's periodic reference orbit computed in
// double precision when the shader text is assembled. One loop step scales by
// exactly |rho| and turns by arg rho, so the wrap from phase 1 to 0 shows the
// same picture.

// @DIVE_TABLES@

void main() {
    int maxIter = int(clamp(u.iterBailout.x, 10.0, 2000.0));
    float dive = u.iterBailout.y;
    float pulse = max(u.c.y, 0.0);
    float t = u.time;

    int k = clamp(int(roundEven(u.power)) - 1, 0, DIVE_POINT_COUNT - 1);
    vec4 meta = DIVE_META[k];
    int offset = int(meta.x);
    int P = int(meta.y);
    int Q = int(meta.z);
    vec4 rho = DIVE_RHO[k];
    float L = rho.x;
    float A = rho.y;

    float phase = fract(t * dive * 0.06 / L);
    float extra = (pulse * 0.35 + log(clamp(u.zoomRotation.x, 0.25, 16.0))) / L;
    float depth = phase + extra;
    float h = START_SCALE * exp(-depth * L);
    float angle = u.zoomRotation.y - depth * A + 0.12 * sin(0.05 * t);

    // The drift follows the clock, not the phase, so it runs on smoothly
    // across the wrap.
    vec2 drift = vec2(sin(0.13 * t) * 0.07 + sin(0.051 * t) * 0.03,
                      cos(0.097 * t) * 0.06 + sin(0.037 * t) * 0.03);
    float aspect = u.resolution.x / u.resolution.y;
    vec2 screen = (uv - 0.5) * vec2(aspect, 1.0) + rho.zw + drift;
    vec2 dc = rotate2(screen, angle) * h;

    int n = 0;
    int m = 0;
    vec2 dz = vec2(0.0);
    vec2 z = vec2(0.0);
    vec2 d = vec2(0.0);
    bool escaped = false;
    while (n < maxIter) {
        d = 2.0 * cMul(z, d) + vec2(1.0, 0.0);
        dz = 2.0 * cMul(DIVE_ORBIT[offset + m], dz) + cMul(dz, dz) + dc;
        m += 1;
        if (m == P + Q) {
            m = P;
        }
        z = DIVE_ORBIT[offset + m] + dz;
        n += 1;
        float z2 = dot(z, z);
        if (z2 > 65536.0) {
            escaped = true;
            break;
        }
        if (z2 < dot(dz, dz)) {
            // Rebase: the pixel's orbit passed closer to 0 than its offset.
            dz = z;
            m = 0;
        }
    }

    vec3 colour;
    if (escaped) {
        float z2 = dot(z, z);
        float smoothN = float(n) + 1.0 - log2(0.5 * log2(z2));
        // Each loop step adds Q iterations everywhere: subtracting them pins
        // the colours to the shapes.
        float index = smoothN - float(Q) * depth;
        vec3 tint = max(palette(index * 0.04 + u.paletteOffset, u.paletteId), 0.0);
        float absZ = sqrt(z2);
        float pixels = (2.0 * absZ * log(absZ) / max(length(d), 1e-30)) * u.resolution.y / h;
        float edge = 1.0 / (1.0 + pixels * 0.35);
        colour = tint * (0.3 + 1.1 * edge * (1.0 + pulse * 0.8));
    } else {
        colour = vec3(0.03, 0.03, 0.05) + max(palette(u.paletteOffset + 0.5, u.paletteId), 0.0) * 0.2;
    }
    fragColor = finalGrade(colour);
}
