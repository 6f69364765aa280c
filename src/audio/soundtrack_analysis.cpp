/*
 * Answers questions about one instant of a soundtrack from curves computed beforehand. The
 * constructor checks that the curves agree in length, and the indexing in the queries relies on
 * that check. featuresAt scores levels and rises against the mean and deviation of the preceding
 * three seconds, historyAt scores recent spectra in a similar way, line by line, and fillFeatures
 * gathers both with the raw windows and the beat into one record. Only the beat grid is kept
 * between calls; the other results are worked out afresh from the time given.
 */
#include "audio/soundtrack_analysis.hpp"

#include "audio/audio_math.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {

using audiomath::clamp01;

namespace {

constexpr double kBaselineSeconds = 3.0;
constexpr double kMinDeviation = 0.06;
constexpr double kAttackLookBack = 0.15;
constexpr double kRiseLookBack = 0.066;
// Full flux is an average rise of 0.08 over 32 bins, a summed rise of 2.56.
constexpr double kFluxScale = 32.0 * 0.08;
constexpr double kHistoryMinDeviation = 0.05;

// Static storage, so the spans returned for an analysis without frames stay valid.
constexpr std::array<float, WAVEFORM_SAMPLES_PER_FRAME> kSilentWaveform{};
constexpr std::array<float, SPECTRUM_BINS_PER_FRAME> kSilentSpectrum{};

// A NaN position reads as the start.
double finiteOrZero(double t) {
    // Only NaN is replaced; an infinity passes through unchanged.
    return std::isnan(t) ? 0.0 : t;
}

struct Spread {
    double mean = 0.0;
    double deviation = kMinDeviation;
};

// Mean and deviation of c over the baseline window that ends at the frame of t.
Spread spreadAt(std::span<const double> c, double frameRate, double t) {
    // Needs at least one frame, as size() - 1 would wrap around on an empty curve. featuresAt
    // returns before it gets here when there are no frames.
    const double last = static_cast<double>(c.size() - 1);
    const double window = audiomath::roundHalfUp(kBaselineSeconds * frameRate);
    // At 30 frames a second the window is 90 frames, so t = 5 s covers frames 60 to 150, 91 with
    // the current one. Near the start the window is simply shorter.
    const double i = audiomath::clamp(std::floor(t * frameRate), 0.0, last);
    const double i0 = std::max(0.0, i - window);
    const auto first = static_cast<std::size_t>(i0);
    const auto end = static_cast<std::size_t>(i) + 1;
    double sum = 0.0;
    for (std::size_t k = first; k < end; ++k) sum += c[k];
    const double count = static_cast<double>(end - first);
    const double mean = sum / count;
    double squares = 0.0;
    for (std::size_t k = first; k < end; ++k) squares += (c[k] - mean) * (c[k] - mean);
    double variance = squares / count;
    if (variance < 1e-9) variance = 0.0;
    // The floor keeps tiny ripples on a nearly constant curve from scoring high, and keeps callers
    // from dividing by zero.
    return {mean, std::max(std::sqrt(variance), kMinDeviation)};
}

} // namespace

SoundtrackAnalysis::SoundtrackAnalysis(SoundtrackCurves curves) : c_(std::move(curves)) {
    const std::size_t frames = c_.bass.size();
    if (c_.mid.size() != frames || c_.treble.size() != frames || c_.amplitude.size() != frames ||
        c_.kick.size() != frames || c_.waveform.size() != frames * WAVEFORM_SAMPLES_PER_FRAME ||
        c_.spectrum.size() != frames * SPECTRUM_BINS_PER_FRAME)
        throw std::invalid_argument("SoundtrackAnalysis: curves of different lengths");
    // Written as a negation so that NaN is refused too.
    if (!(c_.frameRate > 0.0)) throw std::invalid_argument("SoundtrackAnalysis: frame rate must be positive");
}

const std::vector<double>& SoundtrackAnalysis::curve(SoundtrackCurve which) const {
    switch (which) {
    case SoundtrackCurve::Bass: return c_.bass;
    case SoundtrackCurve::Mid: return c_.mid;
    case SoundtrackCurve::Treble: return c_.treble;
    case SoundtrackCurve::Amplitude: return c_.amplitude;
    case SoundtrackCurve::Kick: return c_.kick;
    }
    // Reached only by a value outside the enumeration.
    return c_.bass;
}

double SoundtrackAnalysis::valueAt(SoundtrackCurve which, double t) const {
    return valueAt(curve(which), c_.frameRate, t);
}

double SoundtrackAnalysis::valueAt(std::span<const double> c, double frameRate, double t) {
    if (c.empty()) return 0.0;
    // The negated test also sends NaN to the first value, before it could reach the cast to an
    // index.
    if (!(t > 0.0) || c.size() == 1) return c.front();
    const std::size_t last = c.size() - 1;
    if (t >= static_cast<double>(last) / frameRate) return c[last];
    const double x = t * frameRate;
    const double base = std::floor(x);
    const auto i = static_cast<std::size_t>(base);
    // Rounding in t * frameRate can land on the last frame although the time test above let t
    // through; c[i + 1] would then lie past the end.
    if (i >= last) return c[last];
    // At 30 frames a second t = 0.05 gives x = 1.5, halfway between c[1] and c[2].
    return c[i] + (c[i + 1] - c[i]) * (x - base);
}

std::size_t SoundtrackAnalysis::frameIndexNear(double t) const {
    // Callers rule out zero frames first, as the subtraction would wrap. The clamp comes before
    // the cast because converting a negative or oversized double to size_t is undefined.
    const double last = static_cast<double>(frameCount() - 1);
    return static_cast<std::size_t>(audiomath::clamp(audiomath::roundHalfUp(finiteOrZero(t) * c_.frameRate), 0.0, last));
}

std::span<const float, WAVEFORM_SAMPLES_PER_FRAME> SoundtrackAnalysis::waveformWindowAt(double t) const {
    if (frameCount() == 0) return kSilentWaveform;
    // The span points into this object's own storage and must not outlive it.
    return std::span<const float, WAVEFORM_SAMPLES_PER_FRAME>(c_.waveform.data() + frameIndexNear(t) * WAVEFORM_SAMPLES_PER_FRAME,
                                                              WAVEFORM_SAMPLES_PER_FRAME);
}

std::span<const float, SPECTRUM_BINS_PER_FRAME> SoundtrackAnalysis::spectrumWindowAt(double t) const {
    if (frameCount() == 0) return kSilentSpectrum;
    return std::span<const float, SPECTRUM_BINS_PER_FRAME>(c_.spectrum.data() + frameIndexNear(t) * SPECTRUM_BINS_PER_FRAME,
                                                           SPECTRUM_BINS_PER_FRAME);
}

SoundtrackLevels SoundtrackAnalysis::featuresAt(double t) const {
    SoundtrackLevels out;
    if (frameCount() == 0) return out;
    t = finiteOrZero(t);
    const double r = c_.frameRate;

    struct Swell {
        double swell;
        double attack;
    };
    const auto swellOf = [&](const std::vector<double>& c) {
        const double v = valueAt(c, r, t);
        const Spread s = spreadAt(c, r, t);
        const double p = valueAt(c, r, std::max(0.0, t - kAttackLookBack));
        // With the deviation at its floor of 0.06, a level 0.045 above the mean gives a swell of
        // about 0.5, and one 0.1 above it gives 1. The tiny subtraction keeps rounding noise on a
        // flat curve at 0.
        return Swell{clamp01((v - s.mean - 0.000001) / (1.5 * s.deviation)),
                     clamp01((v - p - 0.000001) / (2.0 * s.deviation))};
    };
    const double u = t + kHitLookAhead;
    const auto riseOf = [&](const std::vector<double>& c) {
        const Spread s = spreadAt(c, r, u);
        // The look-back is just under two frames at 30 per second. At the deviation floor a rise
        // of 0.036 scores about 0.5.
        return clamp01((valueAt(c, r, u) - valueAt(c, r, u - kRiseLookBack) - 0.000001) / (1.2 * s.deviation));
    };

    const Swell bass = swellOf(c_.bass);
    const Swell mid = swellOf(c_.mid);
    const Swell treble = swellOf(c_.treble);

    const auto now = spectrumWindowAt(u);
    const auto before = spectrumWindowAt(std::max(0.0, u - kRiseLookBack));
    double flux = 0.0;
    // Only rising bins count, so a sound fading in some bins cannot cancel a new one in others.
    for (std::size_t k = 0; k < SPECTRUM_BINS_PER_FRAME; ++k) flux += std::max(0.0, static_cast<double>(now[k]) - before[k]);
    flux = clamp01(flux / kFluxScale);

    out.bass = bass.swell;
    out.mid = mid.swell;
    out.treble = treble.swell;
    // The strongest cue wins, so a hit that is weak in the kick curve can still register through
    // mid, treble or a broad rise of the spectrum.
    out.kick = std::max({valueAt(c_.kick, r, u), mid.attack, treble.attack, flux});
    out.snare = riseOf(c_.mid);
    out.hat = riseOf(c_.treble);
    return out;
}

const std::optional<BeatGrid>& SoundtrackAnalysis::beatGrid() const {
    // An empty result is kept too, so a track without a grid is not searched again.
    std::call_once(gridOnce_, [this] { grid_ = computeBeatGrid(c_.kick, c_.frameRate); });
    return grid_;
}

std::optional<BeatPosition> SoundtrackAnalysis::beatAt(double t) const {
    const auto& grid = beatGrid();
    if (!grid) return std::nullopt;
    return grid->positionAt(finiteOrZero(t));
}

void SoundtrackAnalysis::historyAt(const SoundtrackAnalysis* analysis, std::span<float, kSpectrumHistorySize> record,
                                   double t, std::optional<BeatPosition> beat) {
    std::fill(record.begin(), record.end(), 0.0f);
    record[kHistoryLinesIndex] = static_cast<float>(kHistoryLines);
    record[kHistoryBinsIndex] = static_cast<float>(kHistoryBins);
    if (beat) {
        record[kHistoryBeatPhaseIndex] = static_cast<float>(beat->phase);
        record[kHistoryBeatIndexIndex] = static_cast<float>(beat->index);
        record[kHistoryBeatKnownIndex] = 1.0f;
    }
    // Returning here leaves the labels and any beat in place, with the lines all zero.
    if (!analysis || !std::isfinite(t) || t < 0.0 || analysis->frameCount() == 0) return;

    const SoundtrackCurves& c = analysis->c_;
    const double r = c.frameRate;
    const double last = static_cast<double>(analysis->frameCount() - 1);
    const double baseline = std::max(1.0, audiomath::roundHalfUp(kBaselineSeconds * r));
    const double x = t / kHistoryLineSeconds;
    const double n = std::floor(x);
    // Slots start at whole multiples of the line length, so while t moves within one slot the
    // lines hold still and only this fraction changes. At 2.25 line lengths n is 2, the fraction
    // is 0.25, and the slots start at 2, 1 and 0 lengths, newest first.
    record[kHistoryScrollIndex] = static_cast<float>(x - n);
    record[kHistoryStepIndex] = static_cast<float>(n);

    // Slot frames of each line: first a, last b, baseline z..a-1. Older lines
    // sit earlier, so the baselines slide: they are summed once, oldest line
    // first, adding the frames that enter and removing those that leave.
    std::array<std::size_t, kHistoryLines> first{}, end{}, baseFirst{};
    std::size_t lines = 0;
    for (; lines < kHistoryLines; ++lines) {
        const double g = (n - static_cast<double>(lines)) * kHistoryLineSeconds;
        if (g < 0.0) break;
        const double a = std::min(last, std::floor(g * r));
        // Keeps at least one frame in a slot, even one shorter than a frame or past the end of the
        // track, so slotFrames is never 0.
        const double b = std::max(a, std::min(last, std::floor((g + kHistoryLineSeconds) * r) - 1.0));
        first[lines] = static_cast<std::size_t>(a);
        end[lines] = static_cast<std::size_t>(b) + 1;
        baseFirst[lines] = static_cast<std::size_t>(std::max(0.0, a - baseline));
    }
    if (lines == 0) return;

    std::array<double, kHistoryBins> sum{};
    std::array<double, kHistoryBins> squares{};
    const auto frame = [&](std::size_t f) { return &c.spectrum[f * SPECTRUM_BINS_PER_FRAME]; };
    std::size_t low = baseFirst[lines - 1];
    std::size_t high = low;
    for (std::size_t j = lines; j-- > 0;) {
        // high moves before low. As baseFirst[j] is never above first[j], low cannot overtake it,
        // and the sums cover exactly the frames from low to high - 1.
        for (; high < first[j]; ++high) {
            const float* line = frame(high);
            for (std::size_t k = 0; k < kHistoryBins; ++k) {
                sum[k] += line[k];
                squares[k] += static_cast<double>(line[k]) * line[k];
            }
        }
        for (; low < baseFirst[j]; ++low) {
            const float* line = frame(low);
            for (std::size_t k = 0; k < kHistoryBins; ++k) {
                sum[k] -= line[k];
                squares[k] -= static_cast<double>(line[k]) * line[k];
            }
        }

        std::array<double, kHistoryBins> q{};
        for (std::size_t f = first[j]; f < end[j]; ++f) {
            const float* line = frame(f);
            for (std::size_t k = 0; k < kHistoryBins; ++k) q[k] += line[k];
        }
        const double slotFrames = static_cast<double>(end[j] - first[j]);
        float* out = &record[kHistoryValuesIndex + j * kHistoryBins];
        const double count = static_cast<double>(high - low);
        for (std::size_t k = 0; k < kHistoryBins; ++k) {
            const double mean = q[k] / slotFrames;
            double value = mean;
            // A slot that starts at frame 0 has no earlier frames to compare with and shows its
            // plain mean.
            if (high > low) {
                const double m = sum[k] / count;
                // Repeated adding and subtracting can leave the variance slightly below zero, and
                // its root would be NaN without the inner limit.
                const double s = std::max(std::sqrt(std::max(0.0, squares[k] / count - m * m)), kHistoryMinDeviation);
                // A slot mean of 0.4 over a baseline of 0.3 with deviation 0.1 gives 0.06 + 0.5 =
                // 0.56. The first term keeps a steady sound faintly visible when it no longer
                // stands out.
                value = 0.15 * mean + std::max(0.0, (mean - m) / (2.0 * s));
            }
            out[k] = static_cast<float>(clamp01(value));
        }
    }
}

void SoundtrackAnalysis::fillFeatures(double t, AudioFeatures& out) const {
    const SoundtrackLevels levels = featuresAt(t);
    out.bass = levels.bass;
    out.mid = levels.mid;
    out.treble = levels.treble;
    out.kick = levels.kick;
    out.snare = levels.snare;
    out.hat = levels.hat;
    const auto waveform = waveformWindowAt(t);
    std::copy(waveform.begin(), waveform.end(), out.waveform.begin());
    const auto spectrum = spectrumWindowAt(t);
    std::copy(spectrum.begin(), spectrum.end(), out.spectrum.begin());
    const std::optional<BeatPosition> beat = beatAt(t);
    if (beat) {
        out.beat = beat->phase;
        out.beatIndex = beat->index;
    } else {
        // The caller reuses the record, so a beat left by an earlier call has to be cleared.
        out.beat.reset();
        out.beatIndex.reset();
    }
    historyAt(this, out.spectrumHistory, t, beat);
    out.level = 0.0;
    out.gated = false;
}

} // namespace velmora
