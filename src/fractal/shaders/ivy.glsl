// ivy: stem pieces and leaves as glowing capsules added onto black. Fresh
// growth glows brighter (its opacity comes packed); leaves are pointed at
// both ends and a little greener.

void main() {
    CapsuleHit hit = capsuleHit();
    float pulse = max(u.c.y, 0.0);
    float opacity = capsuleInfo.x;
    float hue = capsuleInfo.y;
    bool leaf = capsuleInfo.z > 0.5;
    float instance = capsuleInfo.w;

    float radius = leaf ? capsuleWidths.x * pow(max(sin(PI * hit.h), 0.0), 0.75)
                        : mix(capsuleWidths.x, capsuleWidths.y, hit.h);
    radius = max(radius, 0.0006) * (1.0 + 0.5 * pulse);
    float core = smoothstepAny(radius, 0.25 * radius, hit.d);
    float halo = exp(-hit.d * hit.d / (10.0 * radius * radius + 0.000001)) * 0.16;
    float twinkle = pow(hash(floor(4.0 * u.time + 0.37 * instance) + 7.31 * instance), max(6.0 - 3.0 * pulse, 2.0));
    float glint = (1.0 + twinkle * (1.4 + 2.0 * pulse)) * (leaf ? 1.15 : 1.0);
    vec3 colour = palette(hue + u.paletteOffset, u.paletteId) * (core + halo) * opacity * glint * (0.75 + 0.7 * pulse);
    if (leaf) colour = colour * vec3(1.1, 1.2, 0.95) + 0.04 * core * opacity;
    colour = 1.0 - exp(-1.3 * colour);
    fragColor = finalGrade(colour);
}
