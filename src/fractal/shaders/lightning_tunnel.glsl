// lightning-tunnel: the hexagonal corridor of `tunnel` whose rings and wall
// lines are lightning bolts that strike intermittently.

const float SIDES = 6.0;

float fbm(vec2 p) {
    return fbmOctaves(p, 4, 2.07);
}

// A concentrated core and a wide halo that dies before half the spacing
// between two bolts.
float boltGlow(float d, float w) {
    float g = w / (d + w);
    return (1.6 * g * g + 0.25 * g) * (1.0 - smoothstep(0.12, 0.42, d));
}

void main() {
    float t = u.time;
    float segments = clamp(roundEven(u.iterBailout.x / 50.0), 3.0, 40.0);
    float speed = 0.25 * u.iterBailout.y;
    float charge = clamp((u.power - 2.0) / 6.0, 0.0, 1.0);
    float pulse = max(u.c.y, 0.0);
    Corridor k = corridorAt(SIDES);
    vec2 direction = k.p / max(length(k.p), 0.0001);

    float depth = 0.35 / k.rho;
    float travel = depth + t * speed;
    float around = (k.angle / TAU + 0.5) * segments;
    // The bolts' paths change in jumps, 14 times a second.
    float flicker = floor(14.0 * t);
    float strike = clamp(mix(0.3, 0.9, charge) + 0.3 * pulse, 0.0, 1.0);

    float angleStep = corridorAngleStep(k.p);
    float ringWidth = clamp(1.4 * fwidth(travel), 0.005, 0.12);
    float segmentWidth = clamp(angleStep * segments / TAU * 1.4, 0.005, 0.12);

    // Ring bolts. The nearest bolt picks the jitter, so that a bolt's on/off
    // switch falls between bolts where the halo is dark.
    float j = floor(travel + 0.5);
    float jitter = (fbm(direction * 4.0 + vec2(3.1 * j, 0.37 * flicker)) - 0.5) * 0.45 +
                   (noise(direction * 22.0 + vec2(1.3 * flicker, j)) - 0.5) * 0.08;
    float coordinate = travel + jitter;
    float ringIndex = floor(coordinate + 0.5);
    float ringDistance = abs(coordinate - ringIndex);
    float ringOn = step(1.0 - strike, hash(7.3 * ringIndex + 1.9 * floor(9.0 * t + 5.0 * hash(ringIndex))));
    float rings = boltGlow(ringDistance, ringWidth) * ringOn;

    // Wall bolts.
    float index = floor(around + 0.5);
    float wallJitter = (fbm(vec2(2.5 * depth - 0.5 * t * speed, 5.3 * index + 0.21 * flicker)) - 0.5) * 0.35 +
                       (noise(vec2(14.0 * depth, 2.1 * index + flicker)) - 0.5) * 0.06;
    float wallCoordinate = fract(around + wallJitter + 0.5);
    float wallDistance = abs(wallCoordinate - 0.5);
    float wallOn = step(1.0 - 0.8 * strike, hash(11.7 * index + 2.3 * floor(7.0 * t + 5.0 * hash(index + 3.0))));
    float walls = boltGlow(wallDistance, segmentWidth) * wallOn;

    float near = smoothstep(0.02, 0.4, k.rho);
    float energy = (rings + 0.8 * walls) * mix(0.35, 1.0, near) * (1.0 + 1.5 * pulse) * 1.8;
    vec3 tint = saturate3(palette(0.07 * ringIndex + u.paletteOffset, u.paletteId), 1.6);
    // A bluish-white core where the bolt is strongest.
    vec3 colour = mix(tint, vec3(0.85, 0.92, 1.0), clamp(0.35 * energy, 0.0, 1.0)) * energy +
                  tint * 0.01 / (k.rho + 0.03) * (0.6 + pulse) + tint * 0.06 * pulse * near;
    colour = colour / (1.0 + 0.55 * colour);
    fragColor = finalGrade(colour);
}
