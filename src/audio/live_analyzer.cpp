/*
 * Turns one frame of spectrum and waveform bytes into features through a chain of stages that each
 * keep state between calls. process() gates the band levels, divides them by decaying peaks,
 * smooths them into envelopes and derives swells, hits and the beat from these; the spectrum and
 * its flux follow, and the history record comes last. The order matters: updateBeat() reads the
 * kick envelope just computed, and updateHistory() reads the spectrum and beat already stored in
 * out_. Every stage shares the same time step, taken from the caller's clock.
 */
#include "audio/live_analyzer.hpp"

#include "audio/audio_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

using audiomath::clamp01;
using audiomath::ease;

namespace {

constexpr double kNormalisePeakSeconds = 8.0;
constexpr double kNormaliseFloor = 0.35;
constexpr double kBandRise = 0.018;
constexpr double kBandFall = 0.062;
constexpr double kHitRise = 0.008;
constexpr double kHitFall = 0.045;
constexpr double kRisePeakSeconds = 5.0;
constexpr double kRisePeakFloor = 0.05;
constexpr double kKickHigh = 0.55;
constexpr double kMinBeatGap = 0.28;
constexpr double kMinInterval = 0.3;
constexpr double kMaxInterval = 1.0;
constexpr double kHistoryMeanSeconds = 3.0;
constexpr double kHistoryMinDeviation = 0.05;

// Stretches what lies above the threshold over 0..1, after the gain and a cap at 1. With gain 1
// and threshold 0.08, a value of 0.54 gives 0.46 / 0.92 = 0.5.
double gate(double value, double gain, double threshold) {
    return clamp01((std::min(1.0, value * gain) - threshold) / std::max(0.001, 1.0 - threshold));
}

} // namespace

// An infinitely distant last beat lets the first kick pass the minimum gap, while its infinite
// interval fails the kMaxInterval test and so never becomes a tempo.
LiveAnalyzer::LiveAnalyzer(double sampleRate, std::size_t binCount)
    : bands_(makeFrequencyBands(sampleRate, std::max<std::size_t>(binCount, 1))),
      lastBeat_(-std::numeric_limits<double>::infinity()) {}

// The peak follows a louder value at once and otherwise decays by a factor of e in 8 s. The floor
// keeps faint input faint: a value of 0.1 that is its own peak gives 0.1 / 0.35, about 0.29, not
// 1.
double LiveAnalyzer::normalise(double& peak, double value, double dt) const {
    peak = std::max(value, peak * std::exp(-dt / kNormalisePeakSeconds));
    return clamp01(value / std::max(peak, kNormaliseFloor));
}

void LiveAnalyzer::updateRise(Rise& rise, double value, double dt) const {
    const double r = std::max(0.0, value - rise.previous);
    rise.previous = value;
    rise.peak = std::max({r, rise.peak * std::exp(-dt / kRisePeakSeconds), kRisePeakFloor});
    rise.envelope = ease(rise.envelope, clamp01(r / rise.peak), dt, kHitRise, kHitFall);
}

const AudioFeatures& LiveAnalyzer::process(std::span<const std::uint8_t> frequencyBytes,
                                           std::span<const std::uint8_t> waveformBytes, double t,
                                           const LiveAnalysisSettings& settings) {
    const double dt = started_ ? audiomath::stepSince(lastTime_, t) : audiomath::kFirstStep;
    started_ = true;
    lastTime_ = t;

    const double gain = std::max(0.05, settings.gain);
    const double threshold = audiomath::clamp(settings.threshold, 0.0, 0.9);

    // A short byte buffer reads as silence in the missing bins.
    const auto bandValue = [&](BinRange range) {
        // A band whose last bin lies outside the buffer reads 0 as a whole, even if its lower bins
        // are present.
        return range.last < frequencyBytes.size() ? meanByteLevel(frequencyBytes, range) : 0.0;
    };
    const double b = bandValue(bands_.bass);
    const double m = bandValue(bands_.mid);
    const double h = bandValue(bands_.treble);
    const double level = std::min(1.0, std::max({b, m, h}) * gain);
    const bool gated = level <= threshold;

    const double nb = normalise(peakBass_, gate(b, gain, threshold), dt);
    const double nm = normalise(peakMid_, gate(m, gain, threshold), dt);
    const double nt = normalise(peakTreble_, gate(h, gain, threshold), dt);

    envBass_ = ease(envBass_, nb, dt, kBandRise, kBandFall);
    envMid_ = ease(envMid_, nm, dt, kBandRise, kBandFall);
    envTreble_ = ease(envTreble_, nt, dt, kBandRise, kBandFall);

    updateRise(kick_, nb, dt);
    updateRise(snare_, nm, dt);
    updateRise(hat_, nt, dt);

    const OnsetTracker::Result bass = bassTracker_.update(envBass_, t, dt);
    const OnsetTracker::Result mid = midTracker_.update(envMid_, t, dt);
    const OnsetTracker::Result treble = trebleTracker_.update(envTreble_, t, dt);

    out_.bass = bass.swell;
    out_.mid = mid.swell;
    out_.treble = treble.swell;
    out_.snare = snare_.envelope;
    out_.hat = hat_.envelope;
    out_.level = level;
    out_.gated = gated;

    updateBeat(t);

    const double w = std::min(6.0, gain);
    const std::size_t byteCount = waveformBytes.size();
    for (std::size_t i = 0; i < kWaveformSamples; ++i) {
        if (gated || byteCount == 0) {
            out_.waveform[i] = 0.0f;
            continue;
        }
        const std::size_t index = std::min(i * byteCount / kWaveformSamples, byteCount - 1);
        const double sample = (static_cast<double>(waveformBytes[index]) - 128.0) / 128.0 * w;
        out_.waveform[i] = static_cast<float>(audiomath::clamp(sample, -1.0, 1.0));
    }

    std::array<double, kSpectrumBands> spectrum{};
    double largest = 0.0;
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
        spectrum[k] = gate(bandValue(bands_.spectrum[k]), gain, threshold);
        largest = std::max(largest, spectrum[k]);
    }
    // All spectrum bands share one peak, so their heights keep their proportions; a peak for each
    // band would flatten the shape.
    peakSpectrum_ = std::max(largest, peakSpectrum_ * std::exp(-dt / kNormalisePeakSeconds));
    double flux = 0.0;
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
        spectrum[k] = clamp01(spectrum[k] / std::max(peakSpectrum_, kNormaliseFloor));
        out_.spectrum[k] = static_cast<float>(spectrum[k]);
        flux += std::max(0.0, spectrum[k] - previousSpectrum_[k]);
        previousSpectrum_[k] = spectrum[k];
    }
    // The floor of 1.0 keeps small ripples small: a flux of 0.3 drives the envelope toward 0.3 at
    // most.
    fluxPeak_ = std::max({flux, fluxPeak_ * std::exp(-dt / kRisePeakSeconds), 1.0});
    fluxEnvelope_ = ease(fluxEnvelope_, clamp01(flux / fluxPeak_), dt, kHitRise, kHitFall);

    out_.kick = std::max({kick_.envelope, mid.attack, treble.attack, fluxEnvelope_});

    updateHistory(t, dt);
    return out_;
}

// Counts a beat on the rising edge of the kick envelope, not for as long as it stays high. The
// interval is a running blend: 0.5 s known and 0.6 s measured give 0.35 + 0.18 = 0.53 s.
void LiveAnalyzer::updateBeat(double t) {
    const bool high = kick_.envelope > kKickHigh;
    if (high && !kickWasHigh_ && t - lastBeat_ >= kMinBeatGap) {
        const double d = t - lastBeat_;
        if (d > kMinInterval && d < kMaxInterval) beatInterval_ = beatInterval_ ? 0.7 * *beatInterval_ + 0.3 * d : d;
        lastBeat_ = t;
        ++beatCount_;
    }
    // Stored even when the gap test refused the kick, so a refused kick has to fall and rise again
    // before it can count.
    kickWasHigh_ = high;
    // The beat outlives missed kicks for a while: with an interval of 0.5 s it is dropped 1.5 s
    // after the last one, its phase held at 0.999 from about 0.5 s on.
    if (beatInterval_ && t - lastBeat_ < 2.0 * *beatInterval_ + 0.5) {
        out_.beat = std::min(0.999, (t - lastBeat_) / *beatInterval_);
        out_.beatIndex = beatCount_;
    } else {
        out_.beat.reset();
        out_.beatIndex.reset();
    }
}

void LiveAnalyzer::updateHistory(double t, double dt) {
    const double k = 1.0 - std::exp(-dt / kHistoryMeanSeconds);
    const auto& spectrum = out_.spectrum;
    // Starting the means at the first spectrum, not at zero, keeps the first line from showing
    // everything as a sudden rise.
    if (!historyPrimed_) {
        for (std::size_t i = 0; i < kHistoryBins; ++i) {
            binMean_[i] = spectrum[i];
            binMeanSquare_[i] = static_cast<double>(spectrum[i]) * spectrum[i];
        }
        historyPrimed_ = true;
    }
    const double x = t / kHistoryLineSeconds;
    const double slot = std::floor(x);
    // One line is written per time slot, from the first frame that falls in it; slots skipped by a
    // long gap get no lines of their own.
    if (!lastSlot_ || *lastSlot_ != slot) {
        lastSlot_ = slot;
        head_ = (head_ + 1) % kHistoryLines;
        float* line = &ring_[head_ * kHistoryBins];
        for (std::size_t i = 0; i < kHistoryBins; ++i) {
            const double v = spectrum[i];
            const double s = std::max(std::sqrt(std::max(0.0, binMeanSquare_[i] - binMean_[i] * binMean_[i])), kHistoryMinDeviation);
            // A bin shows mostly how far it stands above its own mean: v 0.5, mean 0.4 and
            // deviation 0.1 give 0.075 + 0.5 = 0.575. A steady tone keeps only the 0.15 share.
            line[i] = static_cast<float>(clamp01(0.15 * v + std::max(0.0, (v - binMean_[i]) / (2.0 * s))));
        }
    }
    // The means take in this frame only after the line is drawn, so a frame is judged against its
    // past and not against itself.
    for (std::size_t i = 0; i < kHistoryBins; ++i) {
        const double v = spectrum[i];
        binMean_[i] += (v - binMean_[i]) * k;
        binMeanSquare_[i] += (v * v - binMeanSquare_[i]) * k;
    }

    auto& record = out_.spectrumHistory;
    record.fill(0.0f);
    record[kHistoryScrollIndex] = static_cast<float>(x - slot);
    record[kHistoryLinesIndex] = static_cast<float>(kHistoryLines);
    record[kHistoryBinsIndex] = static_cast<float>(kHistoryBins);
    record[kHistoryStepIndex] = static_cast<float>(slot);
    for (std::size_t m = 0; m < kHistoryLines; ++m) {
        // Unrolls the ring with the newest line first: m = 0 is head_, and adding kHistoryLines
        // keeps the unsigned difference from wrapping.
        const std::size_t position = (head_ + kHistoryLines - m) % kHistoryLines;
        std::copy_n(&ring_[position * kHistoryBins], kHistoryBins, &record[kHistoryValuesIndex + m * kHistoryBins]);
    }
    if (out_.beat && out_.beatIndex) {
        record[kHistoryBeatPhaseIndex] = static_cast<float>(*out_.beat);
        record[kHistoryBeatIndexIndex] = static_cast<float>(*out_.beatIndex);
        record[kHistoryBeatKnownIndex] = 1.0f;
    }
}

} // namespace velmora
