/*
 * Builds small scenes whose surfaces have predictable one-letter ids, finds or lists those
 * surfaces by id, and moves a surface's points sideways.
 */
#pragma once

#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"

#include <string>
#include <vector>

namespace velmora::testing {

// A scene of surfaces "a", "b", "c"... (all muted, no source) with the first selected.
inline Scene lettersScene(std::size_t count) {
    Scene scene;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id(1, static_cast<char>('a' + i));
        scene.surfaces.push_back(
            std::make_shared<const Surface>(newSurface(id, defaultSurfaceName(i), true, placementPoints(i))));
    }
    if (count > 0) scene.activeSurfaceId = "a";
    return scene;
}

// The reference points into the scene's shared record, so it holds only while something keeps that
// record alive. An unknown id throws.
inline const Surface& surfaceById(const Scene& scene, const std::string& id) {
    for (const auto& s : scene.surfaces) {
        if (s->id == id) return *s;
    }
    throw std::runtime_error("no surface " + id);
}

inline std::vector<std::string> ids(const Scene& scene) {
    std::vector<std::string> out;
    for (const auto& s : scene.surfaces) out.push_back(s->id);
    return out;
}

// Takes the points by value, so the caller's stay put; only x moves.
inline SurfacePoints shifted(SurfacePoints p, double d) {
    for (Point* q : {&p.p0, &p.p1, &p.p2, &p.p3}) q->x += d;
    return p;
}

} // namespace velmora::testing
