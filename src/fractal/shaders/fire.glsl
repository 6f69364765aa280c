// fire: flame and ember streaks added onto black. With the first palette
// the colour follows the heat along the fire ramp (black, red, orange,
// yellow, white); with any other palette the flames take that palette.

vec3 fireRamp(float heat) {
    float k = clamp(heat, 0.0, 1.0);
    vec3 colour = vec3(0.0);
    colour = mix(colour, vec3(0.75, 0.08, 0.02), smoothstep(0.0, 0.25, k));
    colour = mix(colour, vec3(1.0, 0.45, 0.08), smoothstep(0.2, 0.5, k));
    colour = mix(colour, vec3(1.0, 0.85, 0.35), smoothstep(0.45, 0.75, k));
    colour = mix(colour, vec3(1.0, 0.97, 0.85), smoothstep(0.75, 1.0, k));
    return colour;
}

void main() {
    CapsuleHit hit = capsuleHit();
    float pulse = clamp(max(u.c.y, 0.0), 0.0, 2.0) * 0.5;
    float opacity = capsuleInfo.x;
    float heat = capsuleInfo.y;
    bool ember = capsuleInfo.z > 0.5;
    float radius = max(mix(capsuleWidths.x, capsuleWidths.y, hit.h), 0.0006);
    float shape = exp(-hit.d * hit.d / (1.6 * radius * radius));
    if (ember) shape += smoothstepAny(radius, 0.3 * radius, hit.d);
    vec3 tint = u.paletteId <= 0.5 ? fireRamp(heat) : palette(0.7 * heat + u.paletteOffset, u.paletteId);
    vec3 colour = tint * shape * opacity * (1.0 + 0.7 * pulse);
    if (ember) colour *= vec3(1.2, 1.0, 0.7);
    colour = 1.0 - exp(-1.7 * colour);
    fragColor = finalGrade(colour);
}
