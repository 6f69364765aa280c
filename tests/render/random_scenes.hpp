#pragma once

// Random scenes for the render tests: one to five surfaces with random
// corners (often crossing or partly off the canvas), random effects and
// shape masks, one to eight zones of every shape kind, the grid now and then.

#include "render/compositor.hpp"
#include "scene/scene_factories.hpp"

#include <random>
#include <string>
#include <vector>

namespace velmora::testing {

// The zone tests and the clipping test walk the same scenes.
inline constexpr unsigned kRandomSceneSeed = 20261215;
inline constexpr int kRandomSceneCount = 40;

struct RandomScene {
    std::vector<SurfaceUpdate> surfaces;
    std::vector<ZoneSpec> zones;
    bool grid = false;
    double audioHit = 0.0;
    double time = 0.0;

    // Hands the scene to the compositor; the caller's clock is set to `time`.
    void applyTo(Compositor& compositor) const {
        compositor.setCalibrationGrid(grid);
        compositor.setAudioHit(audioHit);
        compositor.syncSurfaces(surfaces);
        compositor.setMaskZones(zones);
    }
};

inline RandomScene randomScene(std::mt19937& rng, const std::shared_ptr<PictureElement>& picture) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> wide(-0.3, 1.3);
    RandomScene scene;
    const int count = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < count; ++i) {
        SurfaceUpdate u;
        u.id = std::string("s").append(std::to_string(i));
        u.source = rng() % 2 ? RenderSource::color({1, 1, 1}) : RenderSource::texture(picture, "k", false);
        u.points = {{wide(rng), wide(rng)}, {wide(rng), wide(rng)}, {wide(rng), wide(rng)}, {wide(rng), wide(rng)}};
        u.effects.outline = unit(rng);
        u.effects.outlineWidth = 1 + 20 * unit(rng);
        u.effects.glitch = unit(rng) < 0.3 ? unit(rng) : 0;
        u.effects.blur = 0.02 * unit(rng);
        u.effects.noise = unit(rng);
        u.effects.brightness = 2 * unit(rng);
        if (rng() % 3 == 0) u.mask = RenderMask::ofShape({CircleShape{unit(rng), unit(rng), unit(rng)}, 0.02 * unit(rng), rng() % 2 == 0});
        scene.surfaces.push_back(u);
    }
    const int zoneCount = 1 + static_cast<int>(rng() % 8);
    for (int z = 0; z < zoneCount; ++z) {
        MaskShape shape;
        switch (rng() % 4) {
        case 0: shape = RectShape{wide(rng), wide(rng), unit(rng), unit(rng), 6.3 * unit(rng)}; break;
        case 1: shape = CircleShape{wide(rng), wide(rng), 0.4 * unit(rng)}; break;
        case 2: {
            PolygonShape p; // random vertices: often crossing
            const int n = 3 + static_cast<int>(rng() % 14);
            for (int k = 0; k < n; ++k) p.points.push_back({wide(rng), wide(rng)});
            shape = p;
            break;
        }
        default: {
            BezierShape b;
            const int n = 3 + static_cast<int>(rng() % 6);
            for (int k = 0; k < n; ++k) {
                const Point at{wide(rng), wide(rng)};
                b.anchors.push_back({at, {at.x - 0.2 * unit(rng), at.y}, {at.x + 0.2 * unit(rng), at.y + 0.1}});
            }
            shape = b;
        }
        }
        scene.zones.push_back({std::string("z").append(std::to_string(z)), shape, rng() % 5 != 0});
    }
    scene.grid = rng() % 4 == 0;
    scene.audioHit = unit(rng);
    scene.time = 10 * unit(rng);
    return scene;
}

} // namespace velmora::testing
