#pragma once

// Structural comparison of scenes that agrees with comparing their JSON texts
// (numbers compared as JSON writes them: every non-finite number is null, −0
// is 0), without writing any text. Pointer-equal sub-records match at once, so
// comparing two neighbouring states of the store costs little more than the
// records that changed.

#include "scene/records.hpp"

#include <cmath>

namespace velmora {

// Everything the scene holds in memory, `pristine` and `activeMaskId` included:
// the test by which an action that changes nothing is recognised.
bool sameScene(const Scene& a, const Scene& b);

// What the "modified" state compares: the stored file form with the selection
// left out (no `activeSurfaceId`, `activeMaskId` or `pristine`).
bool sameSnapshot(const Scene& a, const Scene& b);

// Two shapes of a mask or zone, by the same rule.
bool sameShape(const MaskShape& a, const MaskShape& b);

// Doubles as JSON writes them.
inline bool sameNumber(double a, double b) {
    const bool fa = std::isfinite(a);
    const bool fb = std::isfinite(b);
    if (fa && fb) return a == b;
    return !fa && !fb;
}

} // namespace velmora
