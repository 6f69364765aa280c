// julia: z -> z^power + k from the pixel's point, k the uniform constant c.

IterResult fractalIterate(vec2 c, float power, float bailout, uint maxIter) {
    vec2 z = c;
    vec2 k = u.c;
    float bailout2 = bailout * bailout;
    for (uint i = 0u; i < maxIter; ++i) {
        z = cPow(z, power) + k;
        float m2 = dot(z, z);
        if (m2 > bailout2) {
            return escapedAt(i, m2);
        }
    }
    return IterResult(dot(z, z), 0.0);
}
