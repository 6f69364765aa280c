/*
 * Turns frequencies in Hz into inclusive bin ranges and averages byte levels over such a range.
 * The three wide bands round their edges to the nearest bin, while the logarithmic ones round
 * down. Both pass through one clamp, which keeps the ranges inside binCount.
 */
#include "audio/frequency_bands.hpp"

#include "audio/audio_math.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

std::size_t clampBin(double bin, std::size_t binCount) {
    if (!(bin > 0.0)) return 0;  // also NaN
    const double top = static_cast<double>(binCount - 1);
    return static_cast<std::size_t>(std::min(bin, top));
}

BinRange linearBand(double lowHz, double highHz, double span, std::size_t binCount) {
    return {clampBin(audiomath::roundHalfUp(lowHz / span), binCount), clampBin(audiomath::roundHalfUp(highHz / span), binCount)};
}

} // namespace

FrequencyBands makeFrequencyBands(double sampleRate, std::size_t binCount) {
    FrequencyBands bands;
    const double nyquist = sampleRate / 2.0;
    bands.binSpan = nyquist / static_cast<double>(binCount);
    // Neighbours share their edge bin: at 48000 Hz with 1024 bins a bin spans 23.4375 Hz, so bass
    // is 1..11 and mid 11..85.
    bands.bass = linearBand(kBassLowHz, kBassHighHz, bands.binSpan, binCount);
    bands.mid = linearBand(kBassHighHz, kMidHighHz, bands.binSpan, binCount);
    bands.treble = linearBand(kMidHighHz, kTrebleHighHz, bands.binSpan, binCount);

    // Below 120 Hz sample rate the quarter takes over, keeping the lowest edge under Nyquist.
    const double low = std::min(30.0, sampleRate / 4.0);
    const double logLow = std::log(low);
    const double logHigh = std::log(nyquist);
    const auto edge = [&](std::size_t k) {
        return std::exp(logLow + (logHigh - logLow) * static_cast<double>(k) / static_cast<double>(kSpectrumBands));
    };
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
        const std::size_t first = clampBin(std::floor(edge(k) / bands.binSpan), binCount);
        // The last band's upper edge is Nyquist, about binCount in bins, so the clamp brings it
        // back to the final bin.
        const std::size_t last = clampBin(std::floor(edge(k + 1) / bands.binSpan), binCount);
        bands.spectrum[k] = {first, std::max(first, last)};
    }
    return bands;
}

double meanByteLevel(std::span<const std::uint8_t> bytes, BinRange range) {
    unsigned sum = 0;
    for (std::size_t i = range.first; i <= range.last; ++i) sum += bytes[i];
    // Both ends count, hence the + 1: range 1..11 divides by 11.
    return static_cast<double>(sum) / static_cast<double>(range.last - range.first + 1) / 255.0;
}

} // namespace velmora
