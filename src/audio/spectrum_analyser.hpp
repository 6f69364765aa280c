#pragma once
// The analyser's byte data, as the Web Audio analyser defines it, computed by
// our own code: frequency bytes are the magnitudes of a Blackman-windowed
// transform of the newest `fftSize` samples, in decibels, mapped linearly from
// -100 dB..-30 dB onto 0..255 (no smoothing between calls); waveform bytes are
// 128 + 128 x sample, clamped to 0..255.
//
// Not thread-safe: one analyser per thread. Nothing allocates after
// construction.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velmora {

class SpectrumAnalyser {
public:
    static constexpr double kMinDecibels = -100.0;
    static constexpr double kMaxDecibels = -30.0;

    // fftSize: a power of two, at least 32 (1024 for the live input, 2048 offline).
    explicit SpectrumAnalyser(std::size_t fftSize);
    ~SpectrumAnalyser();
    SpectrumAnalyser(SpectrumAnalyser&&) noexcept;
    SpectrumAnalyser& operator=(SpectrumAnalyser&&) noexcept;
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    std::size_t fftSize() const;
    std::size_t binCount() const;  // fftSize / 2

    // samples: exactly fftSize samples, oldest first. out: binCount bytes.
    void frequencyBytes(std::span<const float> samples, std::span<std::uint8_t> out);

    // One waveform byte per sample (out at least as long as samples).
    static void waveformBytes(std::span<const float> samples, std::span<std::uint8_t> out);
    static std::uint8_t waveformByte(float sample);

    // Byte of a bin magnitude (the transform scaled by 1 / fftSize), given as
    // its square.
    static std::uint8_t decibelByte(float squaredMagnitude);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
