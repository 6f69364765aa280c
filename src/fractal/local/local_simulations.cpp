/*
 * Connects stored parameters and audio features to the five simulations. The small converters
 * build each simulation's parameter and audio structs, and stepAndPack picks the simulation by id,
 * steps its state in the chosen layer and packs it into that layer's buffer. States persist
 * between calls, so a simulation moves on only when its own id is requested. Obstacle lists come
 * from a cache shared by both layers.
 */
#include "fractal/local/local_simulations.hpp"

#include "fractal/fractal_registry.hpp"
#include "fractal/uniform_values.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

double setting(std::string_view family, const ParamValues& values, std::string_view id, double fallback) {
    return resolvedParameterValue(family, values, id, fallback);
}

// Bounce and trickle reach the rain as stored: the rain clamps them itself.
double storedSetting(const ParamValues& values, const char* id, double fallback) {
    // A missing or non-finite value gives the fallback; a finite one passes through even if out of
    // range.
    const auto it = values.find(id);
    return it != values.end() && std::isfinite(it->second) ? it->second : fallback;
}

double amountA(double audioAmount) { return std::clamp(audioAmount, 0.0, 1.0); }
// Reaches full strength at half the slider: an amount of 0.3 gives 0.6 here and 0.3 in amountA, so
// hits respond sooner than steady levels.
double amountA2(double audioAmount) { return std::clamp(2.0 * audioAmount, 0.0, 1.0); }

// The span only views the features' spectrum, so they must outlive the step that uses it. Without
// features it is empty, which the fire treats as having no spectrum.
std::span<const float> bandsOf(const AudioFeatures* f) {
    return f ? std::span<const float>(f->spectrum) : std::span<const float>();
}

} // namespace

RainParams rainParamsFrom(const ParamValues& v) {
    RainParams p;
    // The families share generic keys, so "iterations" is the drop count here but the branching
    // depth for the ivy and the number of tongues for the fire.
    p.drops = static_cast<int>(roundHalfUp(setting("rain", v, "iterations", 150.0)));
    p.speed = setting("rain", v, "bailout", 12.0);
    p.bounce = storedSetting(v, "power", 5.0);
    p.trickle = storedSetting(v, "cImag", 0.35);
    return p;
}

double rainLengthFrom(const ParamValues& v) { return setting("rain", v, "length", 1.0); }

RainAudio rainAudioFrom(const AudioFeatures* f, double amount) {
    if (!f) return {};
    // The first value rests at 1 and only rises: bass 0.4 and kick 0.5 at amount 0.5 give 1 + 3.2
    // * 0.5 = 2.6.
    return {1.0 + (f->bass * 3.0 + f->kick * 4.0) * amountA(amount),
            std::max(f->kick, f->snare * 0.8) * amountA2(amount)};
}

IvyParams ivyParamsFrom(const ParamValues& v) {
    // Filled by position: the order must match the fields of IvyParams (maxDepth, growthSpeed,
    // curl, leaves), and since they are all doubles a swap would still compile.
    return {setting("ivy", v, "iterations", 5.0), setting("ivy", v, "bailout", 14.0),
            setting("ivy", v, "power", 4.0), setting("ivy", v, "cImag", 0.5)};
}

IvyAudio ivyAudioFrom(const AudioFeatures* f, double amount) {
    if (!f) return {};
    // A snare can stand in for the kick at 70 % strength; the louder of the two counts, they are
    // not added.
    return {f->bass * amountA(amount), std::max(f->kick, f->snare * 0.7) * amountA2(amount),
            std::max(f->treble, f->hat) * amountA(amount)};
}

RippleParams rippleParamsFrom(const ParamValues& v, double zoom) {
    return {setting("ripple", v, "iterations", 4.0), setting("ripple", v, "bailout", 14.0),
            setting("ripple", v, "power", 5.0), setting("ripple", v, "cImag", 0.5), zoom};
}

RippleAudio rippleAudioFrom(const AudioFeatures* f, double amount) {
    if (!f) return {};
    const double a = amountA(amount);
    const double a2 = amountA2(amount);
    return {f->bass * a, f->kick * a2, f->treble * a, f->snare * a2, f->hat * a2, bandsOf(f), a};
}

StormParams stormParamsFrom(const ParamValues& v) {
    return {setting("storm", v, "iterations", 3.0), setting("storm", v, "bailout", 0.5),
            setting("storm", v, "power", 5.0), setting("storm", v, "cImag", 1.0)};
}

StormAudio stormAudioFrom(const AudioFeatures* f, double amount) {
    if (!f) return {};
    const double a2 = amountA2(amount);
    return {f->bass * amountA(amount), f->kick * a2, f->snare * a2, f->hat * a2};
}

FireParams fireParamsFrom(const ParamValues& v) {
    return {setting("fire", v, "iterations", 6.0), setting("fire", v, "bailout", 0.6),
            setting("fire", v, "power", 4.0), setting("fire", v, "cImag", 0.4)};
}

FireAudio fireAudioFrom(const AudioFeatures* f, double amount) {
    if (!f) return {};
    const double a = amountA(amount);
    const double a2 = amountA2(amount);
    // The last value becomes bandGain, which fades the spectrum's influence in along with the
    // amount.
    return {f->bass * a, f->kick * a2, f->hat * a2, bandsOf(f), a};
}

// One complete set of states and output buffers, so the two layers can run the same simulation
// without disturbing each other.
struct LocalSimulations::Layer {
    // The offsets give each simulation its own seed, so their random sequences do not start out
    // identical.
    explicit Layer(std::uint64_t seed)
        : rain(seed + 1), ivy(seed + 2), ripple(seed + 3), storm(seed + 4), fire(seed + 5) {}

    RainState rain;
    IvyState ivy;
    RippleState ripple;
    StormState storm;
    FireState fire;
    std::array<float, kRainBufferFloats> rainBuffer{};
    std::array<float, kIvyBufferFloats> ivyBuffer{};
    std::array<float, kRippleBufferFloats> rippleBuffer{};
    std::array<float, kStormBufferFloats> stormBuffer{};
    std::array<float, kFireBufferFloats> fireBuffer{};
};

LocalSimulations::LocalSimulations(std::uint64_t seed) {
    layers_[0] = std::make_unique<Layer>(seed * 2 + 0x1000);
    layers_[1] = std::make_unique<Layer>(seed * 2 + 0x2000);
}

// Defined here because destroying the unique_ptr members needs the complete Layer type.
LocalSimulations::~LocalSimulations() = default;

const ObstacleList& LocalSimulations::obstacles(const SimulationSurroundings& s) {
    return cache_.obstacles(s.zones ? *s.zones : noZones_, s.corners, s.warp);
}

// The returned span points into the layer's own buffer: it stays valid as long as this object, but
// the next call with the same id and layer overwrites it. An unknown id steps nothing and returns
// an empty span.
std::span<const float> LocalSimulations::stepAndPack(std::string_view id, SimulationLayer which, double dt,
                                                     const FractalParams& params, const AudioFeatures* f,
                                                     const SimulationSurroundings& s) {
    // A clock gone wrong must not poison the states for the rest of the loop.
    if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
    Layer& layer = *layers_[static_cast<std::size_t>(which)];
    const ParamValues& v = params.values;
    const double amount = params.audioAmount;
    if (id == "rain") {
        const RainParams p = rainParamsFrom(v);
        rainStep(layer.rain, dt, p, obstacles(s), rainAudioFrom(f, amount));
        // Packing gets the same drop count as the step, taken from one conversion.
        rainPack(layer.rain, p.drops, layer.rainBuffer, rainLengthFrom(v));
        return layer.rainBuffer;
    }
    if (id == "ivy") {
        ivyStep(layer.ivy, dt, ivyParamsFrom(v), obstacles(s), ivyAudioFrom(f, amount));
        ivyPack(layer.ivy, layer.ivyBuffer);
        return layer.ivyBuffer;
    }
    if (id == "ripple") {
        rippleStep(layer.ripple, dt, rippleParamsFrom(v, params.zoom), obstacles(s), rippleAudioFrom(f, amount));
        ripplePack(layer.ripple, layer.rippleBuffer);
        return layer.rippleBuffer;
    }
    if (id == "storm") {
        stormStep(layer.storm, dt, stormParamsFrom(v), obstacles(s), stormAudioFrom(f, amount));
        stormPack(layer.storm, layer.stormBuffer);
        return layer.stormBuffer;
    }
    if (id == "fire") {
        // Only the fire also collides with the surface's mask, so it asks for its own list instead
        // of the one from obstacles().
        const ObstacleList& list = cache_.fireObstacles(s.zones ? *s.zones : noZones_, s.corners, s.mask, s.warp);
        fireStep(layer.fire, dt, fireParamsFrom(v), list, fireAudioFrom(f, amount));
        firePack(layer.fire, layer.fireBuffer);
        return layer.fireBuffer;
    }
    return {};
}

std::uint64_t simulationSeed(std::uint64_t base, std::string_view surfaceId) {
    // FNV-1a: the same on every platform and build, unlike std::hash.
    std::uint64_t h = 0xcbf29ce484222325ull ^ base;
    for (const char c : surfaceId) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the seed between platforms. XOR before multiply is what makes it the 1a
        // variant.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

} // namespace velmora
