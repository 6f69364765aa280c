// rain: drops falling, clinging to the zones and running down them, and
// their splashes, drawn as glowing tear-shaped streaks from the packed state
// (header, 8 reserved vec4, then two vec4 per drop and per splash). The
// simulation's space has y downwards, so uv is turned here to match it.
//
// Each pixel adds up the streaks that reach it. The engine hands over, per
// 16 x 16-pixel tile, the list of streaks that can reach the tile, in the
// order of the full loop, so that a pixel visits a few streaks instead of
// all of them and still gets the same sums; without lists (a tile count of
// 0) every streak is visited.

uniform samplerBuffer state;
uniform isamplerBuffer rainTiles;

const int MAX_DROPS = 480;
const int MAX_SPLASHES = 640;
const int ITEMS = 9; // first item texel: the header and the 8 reserved vec4

struct RainView {
    vec2 p;           // the pixel, x scaled by the aspect
    float aspect;
    float pulse;
    float zoomFactor;
    float lengthFactor;
    float radius;
    int drops;
};

// Adds streak n (drops first, then splashes) to the pixel's glow and
// height-weighted glow.
void addStreak(RainView view, int n, inout float glow, inout float heightSum) {
    bool splash = n >= view.drops;
    int slot = splash ? MAX_DROPS + (n - view.drops) : n;
    float k = float(splash ? n - view.drops : n);
    vec4 a = texelFetch(state, ITEMS + 2 * slot);
    vec4 b = texelFetch(state, ITEMS + 2 * slot + 1);
    vec2 head = a.xy;
    vec2 velocity = a.zw;
    float speed = length(velocity);
    vec2 direction = velocity / max(speed, 0.0001);
    float size = b.x;
    float kind = splash ? 1.0 : b.y;
    float life = b.z;
    float z = view.zoomFactor;
    float lengthFactor = view.lengthFactor;
    float radius = view.radius;

    float tail;
    if (kind > 1.5) {
        tail = clamp(0.03 + 0.5 * speed, 0.03, 0.16) * (0.7 + 0.5 * size) * z * lengthFactor;
        if (speed < 0.02) direction = vec2(0.0, 1.0); // a resting drop's streak points up
    } else if (kind > 0.5) {
        tail = clamp(0.05 * speed, radius * size, 0.03 * z);
    } else {
        tail = clamp(speed * 0.1 * (0.45 + 1.3 * hash(3.71 * k + 11.0)) * (0.7 + 0.6 * size) * (1.0 + 0.8 * view.pulse) *
                         z * lengthFactor,
                     radius * size, 0.16 * z * lengthFactor);
    }
    vec2 h0 = vec2(head.x * view.aspect, head.y);
    vec2 h1 = vec2((head.x - direction.x * tail) * view.aspect, head.y - direction.y * tail);

    // Nothing of a streak reaches past twice its radius: skip the far ones cheaply.
    float reach = 2.0 * radius * size + 0.001;
    if (any(lessThan(view.p, min(h0, h1) - reach)) || any(greaterThan(view.p, max(h0, h1) + reach))) return;
    vec2 ab = h1 - h0;
    vec2 ap = view.p - h0;
    float l2 = dot(ab, ab);
    float along = l2 > 1e-12 ? clamp(dot(ap, ab) / l2, 0.0, 1.0) : 0.0;
    float d = length(ap - ab * along);
    float r = radius * size * mix(1.0, 0.22, along);

    float breathe = 0.7 + 0.3 * sin(4.0 * u.time + 17.0 * head.x + 11.0 * head.y);
    float twinkle = hash(floor(5.0 * u.time + 0.37 * k) + 9.13 * k);
    float sparkle = pow(twinkle, max(7.0 - 4.0 * view.pulse, 2.0)) * (2.2 + 3.0 * view.pulse);
    float shimmer = kind > 0.5 && kind < 1.5 ? (0.8 + sparkle) * life
                                             : (breathe + sparkle) * (1.0 + 1.4 * (1.0 - along));

    glow += smoothstepAny(r, 0.0, d) * shimmer * (0.6 + 1.8 * view.pulse);
    heightSum += head.y * smoothstepAny(2.0 * r, 0.0, d);
}

void main() {
    vec2 st = vec2(uv.x, 1.0 - uv.y);
    vec4 header = texelFetch(state, 0);
    RainView view;
    view.aspect = u.resolution.x / u.resolution.y;
    view.pulse = max(u.c.y, 0.0);
    view.zoomFactor = pow(clamp(u.zoomRotation.x, 0.25, 8.0), 0.75);
    view.lengthFactor = header.w <= 0.0 ? 1.0 : clamp(header.w, 0.2, 6.0);
    view.radius = 0.0048 * (1.0 + 0.9 * view.pulse) * view.zoomFactor;
    view.p = vec2(st.x * view.aspect, st.y);
    view.drops = clamp(int(header.x), 0, MAX_DROPS);
    int splashes = clamp(int(header.z), 0, MAX_SPLASHES);

    float glow = 0.0;
    float heightSum = 0.0;
    int tilesX = texelFetch(rainTiles, 0).r;
    if (tilesX > 0) {
        // Framebuffer row 0 is the picture's top row, as are the tile rows.
        int tileSize = texelFetch(rainTiles, 2).r;
        ivec2 pixel = ivec2(gl_FragCoord.xy);
        int tile = (pixel.y / tileSize) * tilesX + pixel.x / tileSize;
        int first = texelFetch(rainTiles, 4 + 2 * tile).r;
        int count = texelFetch(rainTiles, 5 + 2 * tile).r;
        for (int e = 0; e < count; ++e) addStreak(view, texelFetch(rainTiles, first + e).r, glow, heightSum);
    } else {
        for (int n = 0; n < view.drops + splashes; ++n) addStreak(view, n, glow, heightSum);
    }
    glow = clamp(glow, 0.0, 3.0);
    float hue = glow <= 0.0001 ? 0.15 : 0.15 + heightSum / glow * 0.35;
    vec3 colour = palette(hue + u.paletteOffset, u.paletteId) * glow;
    colour = colour / (1.0 + 0.4 * colour);
    fragColor = finalGrade(colour);
}
