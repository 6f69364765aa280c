/*
 * Combines stored view settings, the clock and audio levels into the numbers a generator shader
 * reads, then flattens them to floats. Audio acts through a single strength factor that is zero
 * without features, so the same formulas then yield the plain stored view. Local families differ
 * in one slot, which carries a beat-driven pulse in place of the stored value.
 */
#include "fractal/uniform_values.hpp"

#include "fractal/fractal_registry.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

double clamp01(double x)
{
    // std::clamp would hand a NaN straight through, so it is caught first.
    return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
}

// Result in [0, 1) also for negative sums.
double wrap01(double x)
{
    const double r = x - std::floor(x);
    return r >= 1.0 ? 0.0 : r; // x - floor(x) rounds up to 1 for tiny negative x
}

// The three escape-time generators that zoom deep raise their detail with the zoom.
bool boostsIterationsWithZoom(std::string_view id)
{
    return id == "mandelbrot" || id == "julia" || id == "burning-ship";
}

constexpr double kMaxIterations = 2000.0;
constexpr double kMinZoom = 1e-6;

} // namespace

double roundHalfUp(double x)
{
    // 2.5 gives 3 and −2.5 gives −2. Comparing the remainder avoids floor(x + 0.5), where the
    // addition itself can round up.
    const double down = std::floor(x);
    return x - down >= 0.5 ? down + 1.0 : down;
}

std::array<float, kUniformBlockFloats> packUniformBlock(const UniformValues& v)
{
    // The order here is the block's layout, so a reordering has to be matched by the shaders.
    return {static_cast<float>(v.resolutionX), static_cast<float>(v.resolutionY), static_cast<float>(v.centerX),
            static_cast<float>(v.centerY),     static_cast<float>(v.zoom),        static_cast<float>(v.rotation),
            static_cast<float>(v.iterations),  static_cast<float>(v.bailout),     static_cast<float>(v.cReal),
            static_cast<float>(v.cImag),       static_cast<float>(v.power),       static_cast<float>(v.paletteId),
            static_cast<float>(v.paletteOffset), static_cast<float>(v.paletteScale),
            static_cast<float>(v.brightness),  static_cast<float>(v.contrast),    static_cast<float>(v.gamma),
            static_cast<float>(v.paletteSeed), static_cast<float>(v.time),        0.0f};
}

UniformValues buildUniforms(std::string_view generatorId, const FractalParams& params, double timeSeconds,
                            const AudioFeatures* features)
{
    const auto value = [&](std::string_view key, double fallback) {
        return resolvedParameterValue(generatorId, params.values, key, fallback);
    };
    const double t = timeSeconds;

    const double h = features ? clamp01(params.audioAmount) : 0.0;
    const double m = h * 1.4;
    const double bass = features ? features->bass : 0.0;
    const double mid = features ? features->mid : 0.0;
    const double treble = features ? features->treble : 0.0;
    const double kick = features ? features->kick : 0.0;
    const double snare = features ? features->snare : 0.0;
    const double hat = features ? features->hat : 0.0;

    // At full amount a kick of 1 alone gives 1 + 1.0 × 1.4 = 2.4 times the stored zoom.
    const double zoomFactor = 1.0 + (bass * 1.4 + kick * 1.0 + mid * 0.3 + snare * 0.25) * m;
    const double paletteShift = (kick * 0.4 + treble * 0.3 + mid * 0.15 + snare * 0.2 + hat * 0.12) * m;
    const double rotationShift = (treble - mid) * m * 0.16;
    // The shake is measured in the picture, so it shrinks as the view zooms in.
    const double shake = (kick * 0.03 + bass * 0.015 + treble * 0.01 + snare * 0.012 + hat * 0.006) * m /
                         std::max(params.zoom, kMinZoom);
    const double timePush = (kick * 0.35 + bass * 0.25) * m;
    const double brightnessPush = (kick * 0.4 + bass * 0.25 + snare * 0.2 + hat * 0.15) * m;

    double pulse = 0.0;
    const bool local = isLocalFamily(generatorId);
    if (local && features) {
        // An empty beat adds nothing. Otherwise the term starts at 1 when the value is 0 and has
        // decayed to about 0.05 at 0.5.
        const double beat = features->beat ? std::exp(-6.0 * *features->beat) : 0.0;
        // The weights add up to 1, so the envelope peaks at 1 when every level is 1 and the beat
        // has just struck.
        const double envelope =
            0.35 * beat * (0.35 + 0.65 * bass) + 0.3 * kick + 0.2 * bass + 0.1 * mid + 0.05 * treble;
        pulse = value("cReal", 0.0) * envelope * h * 1.25;
    }

    UniformValues u;
    u.resolutionX = params.renderWidth;
    u.resolutionY = params.renderHeight;
    // The two axes swing at different rates, so the shake wanders instead of tracing a circle.
    u.centerX = params.centerX + std::sin(9.1 * t) * shake;
    u.centerY = params.centerY + std::cos(7.3 * t) * shake;
    u.zoom = std::max(params.zoom * zoomFactor, kMinZoom);
    u.rotation = params.rotation + rotationShift;
    const double iterations = value("iterations", 300.0);
    if (boostsIterationsWithZoom(generatorId)) {
        // Uses the stored zoom, not the audio-driven one, so a kick doesn't make the iteration
        // count jump. At zoom 100 the boost is 1 + 0.35 × 2 = 1.7, and 300 iterations become 510;
        // below zoom 1 there is no boost.
        const double boost = 1.0 + 0.35 * std::log10(std::max(params.zoom, 1.0));
        u.iterations = std::min(kMaxIterations, roundHalfUp(iterations * boost));
    } else {
        u.iterations = iterations;
    }
    u.bailout = value("bailout", 4.0);
    u.cReal = value("cReal", 0.0);
    // Local families carry the pulse in c.y; their "cImag" reaches only their CPU simulation.
    u.cImag = local ? pulse : value("cImag", 0.0);
    u.power = value("power", 2.0);
    u.paletteId = params.paletteId;
    // Wrapping keeps the sum in range: 0.9 + 0.3 becomes 0.2.
    u.paletteOffset = wrap01(params.paletteOffset + paletteShift);
    u.paletteScale = 1.0;
    u.brightness = 1.0 + brightnessPush;
    u.contrast = 1.0 + treble * m * 0.35;
    u.gamma = 1.0;
    u.paletteSeed = params.paletteSeed;
    // The push is added after the speed factor, so audio still moves a picture whose speed is 0,
    // and the time slips back as the levels fall.
    u.time = t * params.speed + timePush;
    return u;
}

} // namespace velmora
