/*
 * Matches zones by id between two scenes and stops at the first enabled one that lost its
 * protection.
 */
#include "remote/remote_safety.hpp"

#include "scene/scene_equality.hpp"

namespace velmora {

bool keepsZonesProtecting(const Scene& now, const Scene& then) {
    for (const ZonePtr& zone : now.masks) {
        if (!zone->enabled) continue;
        bool kept = false;
        for (const ZonePtr& other : then.masks) {
            // An identical pointer spares the shape comparison.
            if (other->id == zone->id) kept = other->enabled && (zone == other || sameShape(zone->shape, other->shape));
        }
        if (!kept) return false;
    }
    return true;
}

} // namespace velmora
