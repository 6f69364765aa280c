#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora {

// Sizes shared with the generator engine's buffers: they must stay equal to
// the waveform and spectrum buffers the generator shaders read.
inline constexpr std::size_t kWaveformSamples = 64;
inline constexpr std::size_t kSpectrumBands = 32;

// Scrolling spectrum history, laid out exactly as the generators' `History`
// storage block reads it (32-bit floats).
inline constexpr std::size_t kHistoryLines = 48;
inline constexpr std::size_t kHistoryBins = 32;
inline constexpr double kHistoryLineSeconds = 0.08;
inline constexpr std::size_t kHistoryScrollIndex = 0;    // elapsed fraction of the current slot, 0..<1
inline constexpr std::size_t kHistoryLinesIndex = 1;     // 48
inline constexpr std::size_t kHistoryBinsIndex = 2;      // 32
inline constexpr std::size_t kHistoryStepIndex = 3;      // absolute slot number
inline constexpr std::size_t kHistoryValuesIndex = 4;    // 48 lines x 32 values, line 0 newest
inline constexpr std::size_t kHistoryBeatPhaseIndex = kHistoryValuesIndex + kHistoryLines * kHistoryBins; // 1540
inline constexpr std::size_t kHistoryBeatIndexIndex = kHistoryBeatPhaseIndex + 1;  // 1541
inline constexpr std::size_t kHistoryBeatKnownIndex = kHistoryBeatPhaseIndex + 2;  // 1542: 1 when the two above are valid
inline constexpr std::size_t kSpectrumHistorySize = kHistoryBeatKnownIndex + 1;    // 1543

static_assert(kSpectrumHistorySize == 1543);

// One frame of audio features, as produced by the live analyser or the
// soundtrack analysis, and in the same form after per-surface shaping.
// A fresh record is the cleared record: every level and array 0, no beat.
struct AudioFeatures {
    double bass = 0.0;    // 0..1, rise of the bass band above its recent level
    double mid = 0.0;     // 0..1
    double treble = 0.0;  // 0..1
    double kick = 0.0;    // 0..1, strongest percussive hit
    double snare = 0.0;   // 0..1, rise of the mid band
    double hat = 0.0;     // 0..1, rise of the treble band
    std::array<float, kWaveformSamples> waveform{};   // -1..1
    std::array<float, kSpectrumBands> spectrum{};     // 0..1, low to high
    std::optional<double> beat;                       // 0..<1 inside the current beat, 0 on the beat
    std::optional<std::int64_t> beatIndex;            // number of the current beat
    std::array<float, kSpectrumHistorySize> spectrumHistory{};
    double level = 0.0;   // live input only: loudest band times gain, 0..1
    bool gated = false;   // live input only: level at or under the threshold

    friend bool operator==(const AudioFeatures&, const AudioFeatures&) = default;
};

} // namespace velmora
