// ripple: the wave simulation's 128 x 72 heights, lit like a water surface
// with a soft diffuse light, a specular highlight and glints, and sparkling
// crests. The simulation's rows run from the top, so uv is turned here to
// match it.

uniform samplerBuffer state;

const int GRID_W = 128;
const int GRID_H = 72;

float cellHeight(int i, int j) {
    int k = clamp(j, 0, GRID_H - 1) * GRID_W + clamp(i, 0, GRID_W - 1);
    return texelFetch(state, 1 + k / 4)[k % 4];
}

// Bilinear between cell centres, indices clamped to the grid.
float heightAt(vec2 st) {
    vec2 g = st * vec2(GRID_W, GRID_H) - 0.5;
    vec2 i0 = floor(g);
    vec2 f = g - i0;
    int x = int(i0.x);
    int y = int(i0.y);
    float top = mix(cellHeight(x, y), cellHeight(x + 1, y), f.x);
    float bottom = mix(cellHeight(x, y + 1), cellHeight(x + 1, y + 1), f.x);
    return mix(top, bottom, f.y);
}

void main() {
    vec2 st = vec2(uv.x, 1.0 - uv.y);
    float pulse = clamp(max(u.c.y, 0.0), 0.0, 2.0) * 0.5;
    vec2 cell = vec2(1.0 / float(GRID_W), 1.0 / float(GRID_H));
    float h = heightAt(st);
    float hx = heightAt(st + vec2(cell.x, 0.0)) - heightAt(st - vec2(cell.x, 0.0));
    float hy = heightAt(st + vec2(0.0, cell.y)) - heightAt(st - vec2(0.0, cell.y));
    vec3 normal = normalize(vec3(-3.2 * hx, -3.2 * hy, 1.0));
    vec3 light = normalize(vec3(-0.45, -0.6, 0.66));
    float diffuse = clamp(dot(normal, light), 0.0, 1.0);
    vec3 reflected = reflect(-light, normal);
    float spec = pow(clamp(reflected.z, 0.0, 1.0), 26.0);
    float glint = pow(clamp(reflected.z, 0.0, 1.0), 90.0);
    float slope = length(vec2(hx, hy));
    // Some palettes dip below 0 in a channel (Random's rows can): scaled up by
    // a steep slope's light, such a base would reach the tone map's pole
    // below and flash white.
    vec3 base = max(palette(0.5 + 0.5 * h + u.paletteOffset, u.paletteId), 0.0);
    vec3 colour = base * (0.06 + 0.5 * diffuse * diffuse + 1.9 * slope) + base * max(h, 0.0) * 0.55 +
                  vec3(1.0, 0.97, 0.92) * (0.7 * spec + 1.6 * glint) * (0.5 + 1.6 * pulse);
    float cellId = floor(float(GRID_W) * st.x) + 131.0 * floor(float(GRID_H) * st.y);
    float tw = hash(cellId + 7.31 * floor(6.0 * u.time));
    colour += base * pow(tw, 14.0 - 6.0 * pulse) * clamp(9.0 * slope, 0.0, 1.0) * (1.2 + 2.0 * pulse);
    colour = colour / (1.0 + 0.35 * colour);
    fragColor = finalGrade(colour);
}
