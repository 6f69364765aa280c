// burning-ship: the Mandelbrot loop with both parts of z folded to positive
// before each power.

IterResult fractalIterate(vec2 c, float power, float bailout, uint maxIter) {
    vec2 z = vec2(0.0);
    float bailout2 = bailout * bailout;
    for (uint i = 0u; i < maxIter; ++i) {
        z = cPow(abs(z), power) + c;
        float m2 = dot(z, z);
        if (m2 > bailout2) {
            return escapedAt(i, m2);
        }
    }
    return IterResult(dot(z, z), 0.0);
}
