// newton: Newton's method on z^3 - 1 from the pixel's point. Each cube root
// of unity gets its own band of the palette (root x 8), shaded by the steps.

IterResult fractalIterate(vec2 c, float power, float bailout, uint maxIter) {
    vec2 z = c;
    uint i = 0u;
    while (i < maxIter) {
        vec2 z2 = cMul(z, z);
        vec2 f = cMul(z2, z) - vec2(1.0, 0.0);
        vec2 df = 3.0 * z2;
        vec2 delta = cDiv(f, df);
        z -= delta;
        if (dot(delta, delta) < 1e-12) {
            break;
        }
        ++i;
    }
    float a = atan(z.y, z.x);
    if (a < 0.0) {
        a += TAU;
    }
    float root = mod(floor(a / (TAU / 3.0) + 0.5), 3.0);
    return IterResult(root * 8.0 + float(i) * 0.15, 1.0);
}
