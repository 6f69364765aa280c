// rain: drops falling, clinging to the zones and running down them, and
// their splashes, drawn as glowing tear-shaped streaks from the packed state
// (header, 8 reserved vec4, then two vec4 per drop and per splash). The
// simulation's space has y downwards, so uv is turned here to match it.

uniform samplerBuffer state;

const int MAX_DROPS = 480;
const int MAX_SPLASHES = 640;
const int ITEMS = 9; // first item texel: the header and the 8 reserved vec4

void main() {
    vec2 st = vec2(uv.x, 1.0 - uv.y);
    float aspect = u.resolution.x / u.resolution.y;
    float pulse = max(u.c.y, 0.0);
    float zoomFactor = pow(clamp(u.zoomRotation.x, 0.25, 8.0), 0.75);
    vec4 header = texelFetch(state, 0);
    float lengthFactor = header.w <= 0.0 ? 1.0 : clamp(header.w, 0.2, 6.0);
    float radius = 0.0048 * (1.0 + 0.9 * pulse) * zoomFactor;
    vec2 p = vec2(st.x * aspect, st.y);
    int drops = clamp(int(header.x), 0, MAX_DROPS);
    int splashes = clamp(int(header.z), 0, MAX_SPLASHES);

    float glow = 0.0;
    float heightSum = 0.0;
    for (int n = 0; n < drops + splashes; ++n) {
        bool splash = n >= drops;
        int slot = splash ? MAX_DROPS + (n - drops) : n;
        float k = float(splash ? n - drops : n);
        vec4 a = texelFetch(state, ITEMS + 2 * slot);
        vec4 b = texelFetch(state, ITEMS + 2 * slot + 1);
        vec2 head = a.xy;
        vec2 velocity = a.zw;
        float speed = length(velocity);
        vec2 direction = velocity / max(speed, 0.0001);
        float size = b.x;
        float kind = splash ? 1.0 : b.y;
        float life = b.z;

        float tail;
        if (kind > 1.5) {
            tail = clamp(0.03 + 0.5 * speed, 0.03, 0.16) * (0.7 + 0.5 * size) * zoomFactor * lengthFactor;
            if (speed < 0.02) direction = vec2(0.0, 1.0); // a resting drop's streak points up
        } else if (kind > 0.5) {
            tail = clamp(0.05 * speed, radius * size, 0.03 * zoomFactor);
        } else {
            tail = clamp(speed * 0.1 * (0.45 + 1.3 * hash(3.71 * k + 11.0)) * (0.7 + 0.6 * size) * (1.0 + 0.8 * pulse) *
                             zoomFactor * lengthFactor,
                         radius * size, 0.16 * zoomFactor * lengthFactor);
        }
        vec2 h0 = vec2(head.x * aspect, head.y);
        vec2 h1 = vec2((head.x - direction.x * tail) * aspect, head.y - direction.y * tail);

        // Nothing of a streak reaches past twice its radius: skip the far ones cheaply.
        float reach = 2.0 * radius * size + 0.001;
        if (any(lessThan(p, min(h0, h1) - reach)) || any(greaterThan(p, max(h0, h1) + reach))) continue;
        vec2 ab = h1 - h0;
        vec2 ap = p - h0;
        float l2 = dot(ab, ab);
        float along = l2 > 1e-12 ? clamp(dot(ap, ab) / l2, 0.0, 1.0) : 0.0;
        float d = length(ap - ab * along);
        float r = radius * size * mix(1.0, 0.22, along);

        float breathe = 0.7 + 0.3 * sin(4.0 * u.time + 17.0 * head.x + 11.0 * head.y);
        float twinkle = hash(floor(5.0 * u.time + 0.37 * k) + 9.13 * k);
        float sparkle = pow(twinkle, max(7.0 - 4.0 * pulse, 2.0)) * (2.2 + 3.0 * pulse);
        float shimmer = kind > 0.5 && kind < 1.5 ? (0.8 + sparkle) * life
                                                 : (breathe + sparkle) * (1.0 + 1.4 * (1.0 - along));

        glow += smoothstepAny(r, 0.0, d) * shimmer * (0.6 + 1.8 * pulse);
        heightSum += head.y * smoothstepAny(2.0 * r, 0.0, d);
    }
    glow = clamp(glow, 0.0, 3.0);
    float hue = glow <= 0.0001 ? 0.15 : 0.15 + heightSum / glow * 0.35;
    vec3 colour = palette(hue + u.paletteOffset, u.paletteId) * glow;
    colour = colour / (1.0 + 0.4 * colour);
    fragColor = finalGrade(colour);
}
