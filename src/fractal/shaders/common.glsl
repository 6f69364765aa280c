// Prelude of the escape-time generators: complex division, the view, and
// the colouring of the iteration result. Each generator module after it
// supplies fractalIterate.

vec2 cDiv(vec2 a, vec2 b) {
    return vec2(a.x * b.x + a.y * b.y, a.y * b.x - a.x * b.y) / (b.x * b.x + b.y * b.y);
}

// Integer power by repeated multiplication, the exponent rounded half to even
// and at least 1.
vec2 cPow(vec2 z, float power) {
    int n = max(int(roundEven(power)), 1);
    vec2 r = z;
    for (int k = 1; k < n; ++k) {
        r = cMul(r, z);
    }
    return r;
}

struct IterResult {
    float value;   // smooth iteration count when escaped; see each generator otherwise
    float escaped; // 1 escaped, 0 bounded
};

IterResult fractalIterate(vec2 c, float power, float bailout, uint maxIter);

// The smooth iteration count of an orbit that left the bailout circle at
// step i with |z|^2 = m2.
IterResult escapedAt(uint i, float m2) {
    float l = log(m2) / 2.0;
    float nu = log(l / log(2.0)) / log(2.0);
    return IterResult(float(i) + 1.0 - nu, 1.0);
}

vec2 screenToComplex(vec2 p01) {
    float aspect = u.resolution.x / u.resolution.y;
    float scale = 4.0 / u.zoomRotation.x;
    vec2 p = (p01 - vec2(0.5)) * vec2(aspect, 1.0) * scale;
    return u.center + rotate2(p, u.zoomRotation.y);
}

void main() {
    vec2 c = screenToComplex(uv);
    uint maxIter = uint(u.iterBailout.x);
    float bailout = u.iterBailout.y;
    IterResult result = fractalIterate(c, u.power, bailout, maxIter);
    vec3 colour;
    if (result.escaped < 0.5) {
        // Bounded points are dim but never fully black.
        colour = vec3(0.03, 0.03, 0.05) +
                 max(palette(fract(result.value * 0.15 + u.paletteOffset * 0.5), u.paletteId), 0.0) * 0.25;
    } else {
        colour = palette(result.value * u.paletteScale * 0.02 + u.paletteOffset, u.paletteId);
    }
    fragColor = finalGrade(colour);
}
