// The surface program. Every effect is computed here, in one pass, in the
// source's own coordinates (before the warp), so an effect looks the same
// however the surface is deformed.
//
// The text is compiled into one program per combination of the switches
// below (the host prepends "#version 330 core" and the #defines). A software
// rasteriser pays for every instruction of a branch that no pixel takes, so
// effects that are off are left out of the program instead of skipped at
// run time.
//   MODE           0 picture, 1 colour, 2 black, 3 grid, 4 white, 5 outline only,
//                  6 a meshed surface's map (with USE_MESH: see WarpMap)
//   USE_BLUR       the 3 × 3 box blur (else one sample; the blur may be baked
//                  into the picture beforehand)
//   USE_NOISE, USE_OUTLINE, USE_FLOW (running dashes), USE_GLITCH, USE_MASK
//   USE_YUV        the picture is a video's Y, U and V planes (units 0, 2, 3),
//                  converted here so no pixel is converted on the CPU
//   USE_MESH       the surface has a warp mesh: the source position of each
//                  pixel is read from its map (unit 4) instead of through uHinv
//   USE_YCOCG      the picture is HAP Q's blocks: Co, Cg, a scale and Y in
//                  (r, g, b, a), turned into opaque RGB here

#if USE_MESH && MODE == 6
in vec2 vSource; // from the mesh's triangles
// Whole numbers: a 16-bit colour channel would go through the rasteriser's
// colour path, which may keep fewer bits.
out uvec4 outColor;
#else
in vec2 vCanvas;
out vec4 outColor;
#endif

const float kPixelScale = 16.0; // as WarpMap::kPixelScale
uniform usampler2D uWarpMap; // unit 4: u, v, and their change across a pixel, in 65535ths

uniform sampler2D uTexture; // unit 0
uniform sampler2D uMask;    // unit 1, red channel
uniform mat3 uHinv;         // canvas position -> source position
uniform float uOpacity;
uniform int uMode;          // 0 picture, 1 colour, 2 black, 3 grid, 4 white, 5 outline only
uniform vec3 uColor;
uniform bool uUseMask;
uniform float uBrightness;
uniform float uContrast;
uniform float uSaturation;
uniform float uBlur;
uniform float uNoise;
uniform float uNoiseSeed;
uniform float uTime;
uniform float uOutline;
uniform float uOutlineWidth;
uniform vec3 uOutlineColor;
uniform float uOutlineFlow;
uniform float uOutlineBoost;
uniform float uGlitch;
uniform float uGlitchSize;
uniform float uGlitchSplit;
uniform float uGlitchRate;
uniform sampler2D uPlaneU;  // unit 2
uniform sampler2D uPlaneV;  // unit 3
uniform mat3 uYuvMatrix;
uniform vec3 uYuvOffset;

// Cheap visual grain, seeded per surface so overlapping surfaces differ.
float hash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7)) + uNoiseSeed * 1000.0) * 43758.5453123);
}

vec4 picture(vec2 uv) {
#if USE_YUV
    vec3 yuv = vec3(texture(uTexture, uv).r, texture(uPlaneU, uv).r, texture(uPlaneV, uv).r);
    return vec4(clamp(uYuvMatrix * (yuv - uYuvOffset), 0.0, 1.0), 1.0);
#elif USE_YCOCG
    vec4 t = texture(uTexture, uv);
    float scale = t.b * (255.0 / 8.0) + 1.0;
    float co = (t.r - 128.0 / 255.0) / scale;
    float cg = (t.g - 128.0 / 255.0) / scale;
    return vec4(clamp(vec3(t.a + co - cg, t.a + cg, t.a - co - cg), 0.0, 1.0), 1.0);
#else
    return texture(uTexture, uv);
#endif
}

vec4 blurredSample(vec2 uv) {
#if USE_BLUR
    vec4 sum = vec4(0.0);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            sum += picture(uv + vec2(float(dx), float(dy)) * uBlur);
        }
    }
    return sum / 9.0;
#else
    return picture(uv);
#endif
}

float edgeGlow(float d, float w) {
    float core = 1.0 - smoothstep(0.45 * w, 0.55 * w + 1.0, d);
    float halo = exp(-d / (1.2 * w)) * 0.55;
    return max(core, halo);
}

float dashes(float s) {
#if !USE_FLOW
    return 1.0;
#else
    float wave = 0.5 + 0.5 * sin((6.0 * s - uTime * uOutlineFlow) * 6.28318);
    return mix(0.2, 1.0, smoothstep(0.3, 0.7, wave));
#endif
}

float outlineGlow(vec2 uv, vec2 px) {
#if !USE_OUTLINE
    return 0.0;
#else
    vec2 pixel = max(px, vec2(1e-6));
    float w = max(uOutlineWidth, 1.0) * (1.0 + 0.8 * uOutlineBoost);
    float dV = min(uv.x, 1.0 - uv.x) / pixel.x;
    float dH = min(uv.y, 1.0 - uv.y) / pixel.y;
    // Beyond 40 widths the halo is below 1e-14: nothing to compute, and most
    // of a large surface is that far from its border.
    if (min(dV, dH) > 40.0 * w) return 0.0;
    // Vertical and horizontal edges apart: a single nearest edge would make
    // the dash phase jump on the diagonals and darken the corners.
    float sV = uv.x < 0.5 ? 3.0 + (1.0 - uv.y) : 1.0 + uv.y;
    float sH = uv.y < 0.5 ? uv.x : 2.0 + (1.0 - uv.x);
    float glow = max(edgeGlow(dV, w) * dashes(sV), edgeGlow(dH, w) * dashes(sH));
    return clamp(glow * uOutline * (1.0 + 1.5 * uOutlineBoost), 0.0, 1.0);
#endif
}

#if USE_GLITCH
struct Glitch {
    vec2 offset;
    float variant;
    bool hit;
};

Glitch glitchAt(vec2 uv) {
    float tick = floor(uTime * max(uGlitchRate, 0.1));
    float h = mix(0.012, 0.22, uGlitchSize);
    float band = floor(uv.y / h);
    Glitch g = Glitch(vec2(0.0), 0.0, false);
    if (hash(vec2(band, 1.37 * tick)) < 0.6 * uGlitch) {
        g.offset.x = (hash(vec2(band + 7.1, tick)) - 0.5) * (0.1 + uGlitch) * 0.7;
        g.variant = hash(vec2(band + 3.3, 0.71 * tick));
        g.hit = true;
    }
    vec2 cell = floor(uv / vec2(2.6 * h, 1.5 * h));
    if (hash(1.91 * cell + vec2(3.1 * tick, 0.37 * tick)) < 0.3 * uGlitch) {
        g.offset += (vec2(hash(cell + vec2(11.0, tick)), hash(cell + vec2(23.0, tick))) - 0.5) * (0.1 + uGlitch) * 0.5;
        g.variant = hash(cell + vec2(5.0, 1.9 * tick));
        g.hit = true;
    }
    return g;
}

vec3 glitchTint(vec3 c, float variant) {
    if (variant < 0.34) return c.gbr;
    if (variant < 0.67) return 1.0 - c;
    return clamp(c.brg * 1.4 + 0.1, 0.0, 1.0);
}

vec3 glitchedFlat(vec2 uv, vec3 base) {
    float s = uGlitchSplit * uGlitch * 0.05;
    Glitch gr = glitchAt(uv + vec2(s, 0.0));
    Glitch gg = glitchAt(uv);
    Glitch gb = glitchAt(uv - vec2(s, 0.0));
    vec3 c = base;
    if (gr.hit) c.r = glitchTint(base, gr.variant).r;
    if (gg.hit) c.g = glitchTint(base, gg.variant).g;
    if (gb.hit) c.b = glitchTint(base, gb.variant).b;
    return c;
}
#endif

void main() {
#if MODE == 2
    outColor = vec4(0.0, 0.0, 0.0, 1.0);
#elif MODE == 4
    outColor = vec4(1.0);
#elif MODE == 6
    // Never zero inside: zero marks the pixels the surface does not cover.
    vec4 warp = vec4(clamp(vSource, 0.0, 1.0), clamp(fwidth(vSource) * kPixelScale, 1.0 / 65535.0, 1.0));
    outColor = uvec4(round(warp * 65535.0));
#else
#if USE_MESH
    vec4 warp = vec4(texelFetch(uWarpMap, ivec2(gl_FragCoord.xy), 0)) / 65535.0;
    if (warp.z == 0.0) discard;
    vec2 uv = warp.xy;
    vec2 px = warp.zw / kPixelScale;
#if MODE == 3
    vec2 gridWidth = 10.0 * px;
#endif
#else
    vec3 p = uHinv * vec3(vCanvas, 1.0);
    if (abs(p.z) < 1e-6) discard;
    vec2 uv = p.xy / p.z;
    // Before any pixel of the quad is discarded.
    vec2 px = fwidth(uv);
#if MODE == 3
    vec2 gridWidth = fwidth(10.0 * uv);
#endif
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;
#endif

    float mask = 1.0;
#if USE_MASK
    mask = texture(uMask, uv).r;
#endif

#if MODE == 1
    float glow = outlineGlow(uv, px);
    vec3 colour = uColor;
#if USE_GLITCH
    colour = glitchedFlat(uv, colour);
#endif
    outColor = vec4(mix(colour, uOutlineColor, glow), uOpacity * mask);
#elif MODE == 5
    float glow = outlineGlow(uv, px);
    outColor = vec4(uOutlineColor, glow * uOpacity * mask);
#elif MODE == 3
    vec2 g = 10.0 * uv;
    vec2 d = abs(fract(g - 0.5) - 0.5) / gridWidth;
    float line = min(d.x, d.y);
    outColor = vec4(uColor, (1.0 - clamp(line, 0.0, 1.0)) * uOpacity * mask);
#else
    vec4 c;
    vec3 colour;
#if USE_GLITCH
    Glitch g = glitchAt(uv);
    vec2 suv = clamp(uv + g.offset, 0.0, 1.0);
    vec2 sp = vec2(uGlitchSplit * uGlitch * 0.05, 0.0);
    c = blurredSample(suv);
    colour = vec3(blurredSample(clamp(suv + sp, 0.0, 1.0)).r, c.g, blurredSample(clamp(suv - sp, 0.0, 1.0)).b);
    if (g.hit && g.variant > 1.0 - 0.12 * uGlitch) colour = colour.gbr;
#else
    c = blurredSample(uv);
    colour = c.rgb;
#endif
    colour *= uBrightness;
    colour = (colour - 0.5) * uContrast + 0.5;
    float luma = dot(colour, vec3(0.299, 0.587, 0.114));
    colour = mix(vec3(luma), colour, uSaturation);
#if USE_NOISE
    colour += (hash(1000.0 * uv) - 0.5) * uNoise;
#endif
    colour = clamp(colour, 0.0, 1.0);
    float glow = outlineGlow(uv, px);
    colour = mix(colour, uOutlineColor, glow);
    outColor = vec4(colour, max(c.a, glow) * uOpacity * mask);
#endif
#endif
}
