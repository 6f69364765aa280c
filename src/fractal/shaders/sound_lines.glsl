// sound-lines: a stack of spectrum lines receding into a landscape, the
// newest at the front, sliding back as the history scrolls. Flat lines with a
// gentle ripple in silence.

const int MAX_LINES = 48;

struct SlShape {
    float height;
    float heightRight; // one pixel to the right, for the slope
    float energy;
    float envelope;
};

float slEnvelope(float along) {
    return smoothstep(0.0, 0.06, along) * (1.0 - smoothstep(0.94, 1.0, along));
}

// The line at abscissa x and one pixel to its right, sharing what does not
// depend on the abscissa.
SlShape slShape(int line, float depth, float x, float pixel, float aspect, float kappa, float amplitude, float t) {
    float base = 0.07 + 0.8 * pow(depth, kappa);
    float seed = 50.0 * hash(3.7 * float(line));
    float recede = mix(1.0, 0.45, depth);
    float along = x / (0.5 * aspect) * 0.5 + 0.5;
    float alongRight = (x + pixel) / (0.5 * aspect) * 0.5 + 0.5;
    float idle = sin(23.0 * along + seed + 1.7 * t) * sin(9.0 * along - 1.1 * t + seed) * 0.012;
    float idleRight = sin(23.0 * alongRight + seed + 1.7 * t) * sin(9.0 * alongRight - 1.1 * t + seed) * 0.012;
    SlShape shape;
    shape.energy = historyLineEnergy(line, along);
    shape.envelope = slEnvelope(along);
    shape.height = base + (amplitude * shape.energy + idle) * shape.envelope * recede;
    shape.heightRight = base + (amplitude * historyLineEnergy(line, alongRight) + idleRight) * slEnvelope(alongRight) * recede;
    return shape;
}

void main() {
    float t = u.time;
    float aspect = u.resolution.x / u.resolution.y;
    float zoom = clamp(u.zoomRotation.x, 0.25, 8.0);
    float x = (uv.x - 0.5) * aspect / zoom;
    float y = (uv.y - 0.5) / zoom + 0.5;
    float pixel = 1.0 / (u.resolution.y * zoom);
    int lines = int(clamp(roundEven(u.iterBailout.x), 12.0, float(MAX_LINES)));
    float kappa = mix(2.0, 0.3, clamp((u.power - 2.0) / 6.0, 0.0, 1.0));
    float s = clamp(texelFetch(history, 0).r, 0.0, 1.0);
    float pulse = max(u.c.y, 0.0);

    vec3 colour = vec3(0.0);
    float along = x / (0.5 * aspect) * 0.5 + 0.5;
    // Every line spans the same abscissae, so a pixel outside one is outside all.
    if (along >= 0.0 && along <= 1.0) {
        for (int line = 0; line < lines; ++line) {
            float place = float(line) + s;
            float depth = place / float(lines);
            float near = (1.0 - depth) * (1.0 - depth);
            float amplitude = u.iterBailout.y * 0.012 * (1.0 + 1.4 * pulse * near);
            SlShape here = slShape(line, depth, x, pixel, aspect, kappa, amplitude, t);
            float slope = (here.heightRight - here.height) / pixel;
            float distance = (y - here.height) / sqrt(1.0 + slope * slope);
            float thickness = pixel * mix(1.8, 1.0, depth);
            float stroke = 1.0 - smoothstep(thickness, 2.5 * thickness, abs(distance));
            float glow = 0.3 * exp(-abs(distance) / (7.0 * pixel));
            float fade = clamp(place, 0.0, 1.0) * (1.0 - smoothstep(0.8, 1.0, depth));
            float light = mix(1.0, 0.3, depth) * (1.0 + 0.8 * pulse * near);
            float lit = here.energy * here.envelope;
            vec3 tint = saturate3(palette(0.55 * depth + 0.35 * lit + u.paletteOffset, u.paletteId), 1.3);
            colour += tint * (stroke + glow) * fade * light * (0.75 + 0.9 * lit);
            // A line hides everything farther back beneath it.
            if (distance < 0.0) {
                break;
            }
        }
    }
    colour = colour / (1.0 + 0.45 * colour);
    fragColor = finalGrade(colour);
}
