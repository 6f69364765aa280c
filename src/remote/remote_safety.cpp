#include "remote/remote_safety.hpp"

#include "scene/scene_equality.hpp"

namespace velmora {

namespace {

bool sameShape(const ZonePtr& a, const ZonePtr& b) {
    if (a == b) return true;
    Scene left;
    Scene right;
    left.masks = {a};
    right.masks = {std::make_shared<const ExclusionZone>(ExclusionZone{a->id, a->name, b->shape, a->enabled, a->locked})};
    return sameScene(left, right);
}

} // namespace

bool keepsZonesProtecting(const Scene& now, const Scene& then) {
    for (const ZonePtr& zone : now.masks) {
        if (!zone->enabled) continue;
        bool kept = false;
        for (const ZonePtr& other : then.masks) {
            if (other->id == zone->id) kept = other->enabled && sameShape(zone, other);
        }
        if (!kept) return false;
    }
    return true;
}

} // namespace velmora
