#pragma once
// The measuring rules every analysis shares: which transform bins make the
// bass, mid and treble bands, and which make the 32 logarithmic spectrum bands.

#include "audio/audio_features.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// Bins first..last, both included.
struct BinRange {
    std::size_t first = 0;
    std::size_t last = 0;

    friend bool operator==(const BinRange&, const BinRange&) = default;
};

inline constexpr double kBassLowHz = 20.0;
inline constexpr double kBassHighHz = 250.0;
inline constexpr double kMidHighHz = 2000.0;
inline constexpr double kTrebleHighHz = 8000.0;

struct FrequencyBands {
    double binSpan = 0.0;  // Hz covered by one bin: (rate / 2) / binCount
    BinRange bass;
    BinRange mid;
    BinRange treble;
    std::array<BinRange, kSpectrumBands> spectrum{};  // logarithmic bands, low to high
};

// Band bins for a transform of `binCount` frequency bins at `sampleRate`.
// binCount must be at least 1.
FrequencyBands makeFrequencyBands(double sampleRate, std::size_t binCount);

// Mean of the bytes of the range, divided by 255.
double meanByteLevel(std::span<const std::uint8_t> bytes, BinRange range);

} // namespace velmora
