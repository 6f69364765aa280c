// storm: bolt pieces with a white-hot core inside a tinted glow, and the
// wide glow elements that light the channel and the whole sky, all added
// onto black.

void main() {
    CapsuleHit hit = capsuleHit();
    float pulse = clamp(max(u.c.y, 0.0), 0.0, 2.0) * 0.5;
    float opacity = capsuleInfo.x;
    bool glowElement = capsuleInfo.z > 0.5;
    float radius = max(mix(capsuleWidths.x, capsuleWidths.y, hit.h), 0.0006);
    vec3 tint = palette(capsuleInfo.y + u.paletteOffset, u.paletteId);
    float d2 = hit.d * hit.d;
    vec3 colour;
    if (glowElement) {
        colour = tint * exp(-d2 / (2.0 * radius * radius)) * opacity * (1.0 + 0.6 * pulse);
    } else {
        // The tinted halo reaches further than the quad each piece is drawn
        // on: fade it out before the quad's edge, or every piece would show
        // a hard-edged band.
        float reach = 2.4 * max(capsuleWidths.x, capsuleWidths.y) + 0.008;
        float halo = exp(-d2 / (26.0 * radius * radius)) * smoothstepAny(reach, 0.5 * reach, hit.d);
        colour = vec3(0.92, 0.96, 1.0) * smoothstepAny(radius, 0.2 * radius, hit.d) * opacity * 1.5 +
                 tint * halo * 0.55 * opacity * (1.0 + 0.8 * pulse);
    }
    colour = 1.0 - exp(-1.5 * colour);
    fragColor = finalGrade(colour);
}
