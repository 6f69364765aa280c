#version 330 core
// Two layers added like two projectors overlapping: black adds nothing,
// bright parts add up and saturate at white.

layout(std140) uniform LayerComposite {
    float a;
    float b;
    float _pad0;
    float _pad1;
} opacity;

uniform sampler2D layerA;
uniform sampler2D layerB;

out vec4 fragColor;

void main() {
    // The layers are the size of the target and already upright: sample the
    // same texel this fragment covers.
    vec2 st = gl_FragCoord.xy / vec2(textureSize(layerA, 0));
    vec3 colour = texture(layerA, st).rgb * opacity.a + texture(layerB, st).rgb * opacity.b;
    fragColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
