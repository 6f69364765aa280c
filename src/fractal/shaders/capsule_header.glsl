// Shared by the capsule fragment stages (ivy, lightning, fire): what the
// capsule vertex stage hands over, and the pixel's place on the capsule.
in vec2 capsulePoint;
flat in vec4 capsuleEnds;
flat in vec2 capsuleWidths;
flat in vec4 capsuleInfo;

uniform samplerBuffer state;

struct CapsuleHit {
    float h; // 0 at end a, 1 at end b
    float d; // distance to the axis
};

CapsuleHit capsuleHit() {
    vec2 a = capsuleEnds.xy;
    vec2 b = capsuleEnds.zw;
    vec2 ab = b - a;
    float l2 = dot(ab, ab);
    float h = l2 > 1e-12 ? clamp(dot(capsulePoint - a, ab) / l2, 0.0, 1.0) : 0.0;
    CapsuleHit hit;
    hit.h = h;
    hit.d = length(capsulePoint - (a + ab * h));
    return hit;
}
