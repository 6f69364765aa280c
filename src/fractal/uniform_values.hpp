#pragma once

// Turning a generator surface's stored settings, the clock and the shaped
// audio features of one frame into the values of the generator uniform block.

#include "audio/audio_features.hpp"
#include "scene/fractal_params.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace velmora {

// The 19 named numbers of the uniform block, in block order.
struct UniformValues {
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    double centerX = 0.0;
    double centerY = 0.0;
    double zoom = 1.0;
    double rotation = 0.0;
    double iterations = 0.0;
    double bailout = 0.0;
    double cReal = 0.0;
    double cImag = 0.0;
    double power = 0.0;
    double paletteId = 0.0;
    double paletteOffset = 0.0;
    double paletteScale = 1.0;
    double brightness = 1.0;
    double contrast = 1.0;
    double gamma = 1.0;
    double paletteSeed = 0.0;
    double time = 0.0;

    friend bool operator==(const UniformValues&, const UniformValues&) = default;
};

// 20 floats, 80 bytes: the 19 values, then one float of padding (0).
inline constexpr std::size_t kUniformBlockFloats = 20;
std::array<float, kUniformBlockFloats> packUniformBlock(const UniformValues& values);

// Halves round up (towards +infinity), the CPU rounding of iteration counts
// and palette ids. Correct also next to the halves (0.49999999999999994 → 0).
double roundHalfUp(double x);

// Without features (nullptr) every audio term is 0: the uniforms are the
// stored view and values and time = t × speed. Parameter values are read
// through the catalogue (stored, else default, else a fixed fallback,
// clamped), so the result never carries NaN from the stored values.
UniformValues buildUniforms(std::string_view generatorId, const FractalParams& params, double timeSeconds,
                            const AudioFeatures* features);

} // namespace velmora
