/*
 * Compares a table of candidate scenes with one current scene through keepsZonesProtecting, which
 * must refuse a candidate where an enabled zone is switched off, missing or smaller.
 */
#include "remote/remote_safety.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

ZonePtr zone(const char* id, bool enabled, double width = 0.2) {
    ExclusionZone z;
    z.id = id;
    z.name = id;
    z.enabled = enabled;
    // Only the width is set and the other fields keep their defaults, so 0.1 against the usual 0.2
    // shrinks the zone without any other change.
    RectShape r;
    r.w = width;
    z.shape = r;
    return std::make_shared<const ExclusionZone>(z);
}

Scene withZones(std::vector<ZonePtr> zones) {
    Scene s;
    s.masks = std::move(zones);
    return s;
}

TEST(RemoteSafety, AHistoryMoveMayNeverUnprotect) {
    // Zone "b" starts off so that a case can switch it on.
    const Scene now = withZones({zone("a", true), zone("b", false)});
    const struct {
        const char* name;
        Scene then;
        bool allowed;
    } cases[] = {
        {"the same zones", withZones({zone("a", true), zone("b", false)}), true},
        {"a zone that was off comes on", withZones({zone("a", true), zone("b", true)}), true},
        {"a zone more", withZones({zone("a", true), zone("b", false), zone("c", true)}), true},
        {"renamed only", withZones({std::make_shared<const ExclusionZone>(ExclusionZone{"a", "autre", zone("a", true)->shape, true, true})}),
         true},
        {"the zone switched off", withZones({zone("a", false)}), false},
        {"the zone gone", withZones({zone("b", false)}), false},
        {"the zone smaller", withZones({zone("a", true, 0.1)}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(keepsZonesProtecting(now, c.then), c.allowed) << c.name;
}

} // namespace
} // namespace velmora
