#pragma once

// The simulations of one generator surface's frame loop: for each of the
// five CPU-simulated families, one state for layer A and one for layer B,
// kept for the loop's whole life so that switching to another generator
// and back resumes the earlier rain, ivy, waves, lightning or fire. Each
// drawn frame steps the family's state of a layer with the frame's step,
// the surface's obstacles and the layer's settings and shaped audio
// features, and packs it into that state's buffer for the engine.
//
// All states and buffers are made at construction; stepping and packing
// allocate nothing. One object per frame loop, used on its thread only.

#include "audio/audio_features.hpp"
#include "fractal/local/fire_simulation.hpp"
#include "fractal/local/ivy_simulation.hpp"
#include "fractal/local/obstacle_outlines.hpp"
#include "fractal/local/rain_simulation.hpp"
#include "fractal/local/ripple_simulation.hpp"
#include "fractal/local/storm_simulation.hpp"
#include "scene/fractal_params.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace velmora {

enum class SimulationLayer { A = 0, B = 1 };

// What the surface puts in the simulations' way.
struct SimulationSurroundings {
    const std::vector<ZonePtr>* zones = nullptr; // the scene's zones; null: none
    SurfacePoints corners;
    std::shared_ptr<const SurfaceMask> mask; // the fire also keeps to it
    std::shared_ptr<const WarpMesh> warp;    // null: the plain four-corner picture
};

// The values handed to each family: stored settings read through the
// catalogue (bounce and trickle as stored), audio terms scaled by the
// surface's "Réaction au son" (A = clamp(amount, 0, 1), A2 = clamp(2 amount,
// 0, 1)); without features every audio term is 0 and the rain's strength 1.
RainParams rainParamsFrom(const ParamValues& values);
double rainLengthFrom(const ParamValues& values);
RainAudio rainAudioFrom(const AudioFeatures* features, double audioAmount);
IvyParams ivyParamsFrom(const ParamValues& values);
IvyAudio ivyAudioFrom(const AudioFeatures* features, double audioAmount);
RippleParams rippleParamsFrom(const ParamValues& values, double zoom);
RippleAudio rippleAudioFrom(const AudioFeatures* features, double audioAmount);
StormParams stormParamsFrom(const ParamValues& values);
StormAudio stormAudioFrom(const AudioFeatures* features, double audioAmount);
FireParams fireParamsFrom(const ParamValues& values);
FireAudio fireAudioFrom(const AudioFeatures* features, double audioAmount);

class LocalSimulations {
public:
    // Every state starts from its own seed derived from `seed`.
    explicit LocalSimulations(std::uint64_t seed);
    ~LocalSimulations();
    LocalSimulations(const LocalSimulations&) = delete;
    LocalSimulations& operator=(const LocalSimulations&) = delete;

    // Steps the `familyId` state of `layer` by `dt` seconds and packs it.
    // `params` are the layer's settings (for layer B, its values already
    // swapped in). Empty for an id that is not CPU-simulated. The span stays
    // valid until the next call for the same family and layer.
    std::span<const float> stepAndPack(std::string_view familyId, SimulationLayer layer, double dt,
                                       const FractalParams& params, const AudioFeatures* features,
                                       const SimulationSurroundings& surroundings);

    // The obstacle list the last step used (cached until the zones, corners
    // or mask change).
    const ObstacleList& obstacles(const SimulationSurroundings& surroundings);

private:
    struct Layer;
    std::array<std::unique_ptr<Layer>, 2> layers_;
    ObstacleCache cache_;
    std::vector<ZonePtr> noZones_;
};

// A stable seed for a surface: the same id and base give the same seed on
// every run and build.
std::uint64_t simulationSeed(std::uint64_t base, std::string_view surfaceId);

} // namespace velmora
