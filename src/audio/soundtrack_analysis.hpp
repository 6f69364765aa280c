#pragma once
// The analysis of a whole soundtrack: per-frame curves at a fixed frame rate
// (30 per second), built once by `AudioAnalyzer` and never changed. Every
// query reads the curves around an instant without state, so pausing, looping
// and jumping in the soundtrack need no reset.
//
// Threading: immutable once built, so any thread may query it at once. The
// beat grid is computed on its first request (guarded by std::call_once) and
// kept. All queries except that first `beatGrid` call are allocation-free.

#include "audio/audio_features.hpp"
#include "audio/beat_grid.hpp"

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

inline constexpr double kSoundtrackFrameRate = 30.0;
inline constexpr std::size_t WAVEFORM_SAMPLES_PER_FRAME = kWaveformSamples;  // 64
inline constexpr std::size_t SPECTRUM_BINS_PER_FRAME = kSpectrumBands;       // 32

// Hits are read this far ahead of the playing position, to make up for the
// display's latency.
inline constexpr double kHitLookAhead = 0.04;

struct SoundtrackCurves {
    double duration = 0.0;  // decoded length, seconds
    double frameRate = kSoundtrackFrameRate;
    std::vector<double> bass;       // one per frame, 0..1, normalised and smoothed
    std::vector<double> mid;
    std::vector<double> treble;
    std::vector<double> amplitude;  // loudness, 0..1, normalised and smoothed
    std::vector<double> kick;       // bass onsets, 0..1
    std::vector<float> waveform;    // WAVEFORM_SAMPLES_PER_FRAME per frame, -1..1
    std::vector<float> spectrum;    // SPECTRUM_BINS_PER_FRAME per frame, 0..1, raw logarithmic spectrum
};

enum class SoundtrackCurve { Bass, Mid, Treble, Amplitude, Kick };

// The six levels of a soundtrack instant.
struct SoundtrackLevels {
    double bass = 0.0;
    double mid = 0.0;
    double treble = 0.0;
    double kick = 0.0;
    double snare = 0.0;
    double hat = 0.0;
};

class SoundtrackAnalysis {
public:
    static constexpr std::size_t waveformSamplesPerFrame = WAVEFORM_SAMPLES_PER_FRAME;
    static constexpr std::size_t spectrumBinsPerFrame = SPECTRUM_BINS_PER_FRAME;

    // The curves all hold the same number of frames (waveform and spectrum
    // that many times their per-frame size).
    explicit SoundtrackAnalysis(SoundtrackCurves curves);
    SoundtrackAnalysis(const SoundtrackAnalysis&) = delete;
    SoundtrackAnalysis& operator=(const SoundtrackAnalysis&) = delete;

    double duration() const { return c_.duration; }
    double frameRate() const { return c_.frameRate; }
    std::size_t frameCount() const { return c_.bass.size(); }
    const SoundtrackCurves& curves() const { return c_; }
    const std::vector<double>& curve(SoundtrackCurve which) const;

    // The curve at t seconds, linearly interpolated between frames; the first
    // value at or before 0, the last at or past the last frame; 0 when empty.
    double valueAt(SoundtrackCurve which, double t) const;
    static double valueAt(std::span<const double> curve, double frameRate, double t);

    // The frame nearest to t, clamped to the curves (zeros without frames).
    std::span<const float, WAVEFORM_SAMPLES_PER_FRAME> waveformWindowAt(double t) const;
    std::span<const float, SPECTRUM_BINS_PER_FRAME> spectrumWindowAt(double t) const;

    // Band swells, and hits read kHitLookAhead ahead of t.
    SoundtrackLevels featuresAt(double t) const;

    const std::optional<BeatGrid>& beatGrid() const;
    std::optional<BeatPosition> beatAt(double t) const;

    // Fills a spectrum history record for instant t. `analysis` may be null
    // (the record is then only cleared and labelled).
    static void historyAt(const SoundtrackAnalysis* analysis, std::span<float, kSpectrumHistorySize> record, double t,
                          std::optional<BeatPosition> beat);

    // The whole features record handed to consumers at player position t,
    // written into a record the consumer owns and reuses. There is no level
    // and no gate for a soundtrack: those stay 0 and false.
    void fillFeatures(double t, AudioFeatures& out) const;

private:
    std::size_t frameIndexNear(double t) const;

    SoundtrackCurves c_;
    mutable std::once_flag gridOnce_;
    mutable std::optional<BeatGrid> grid_;
};

} // namespace velmora
