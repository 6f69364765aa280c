#pragma once
// The live analyser: turns the analyser's byte data of one display frame into
// an `AudioFeatures` frame, judging every level against its own recent past
// (decaying peaks, running means and deviations) rather than its loudness.
//
// Threading: one analyser per input, driven from one thread (the interface
// thread, once per display frame). Nothing allocates after construction: the
// returned frame is the analyser's own, overwritten by the next `process`.

#include "audio/audio_features.hpp"
#include "audio/frequency_bands.hpp"
#include "audio/onset_tracker.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

struct LiveAnalysisSettings {
    double gain = 1.0;        // raised to at least 0.05
    double threshold = 0.08;  // limited to 0..0.9; the scene's default micThreshold
};

class LiveAnalyzer {
public:
    // binCount: frequency bins of the analyser (512 for a 1024-point transform).
    LiveAnalyzer(double sampleRate, std::size_t binCount);

    // frequencyBytes: binCount bytes; waveformBytes: the analyser's window (any
    // length, usually 1024); t: monotonic time in seconds.
    const AudioFeatures& process(std::span<const std::uint8_t> frequencyBytes,
                                 std::span<const std::uint8_t> waveformBytes, double t,
                                 const LiveAnalysisSettings& settings);

    const AudioFeatures& frame() const { return out_; }
    const FrequencyBands& bands() const { return bands_; }

private:
    struct Rise {
        double previous = 0.0;  // previous normalised value
        double peak = 0.05;
        double envelope = 0.0;
    };

    double normalise(double& peak, double value, double dt) const;
    void updateRise(Rise& rise, double value, double dt) const;
    void updateBeat(double t);
    void updateHistory(double t, double dt);

    FrequencyBands bands_;

    bool started_ = false;
    double lastTime_ = -1.0;
    double peakBass_ = 0.0, peakMid_ = 0.0, peakTreble_ = 0.0, peakSpectrum_ = 0.0;
    double envBass_ = 0.0, envMid_ = 0.0, envTreble_ = 0.0;
    Rise kick_, snare_, hat_;
    double fluxEnvelope_ = 0.0;
    double fluxPeak_ = 1.0;
    std::array<double, kSpectrumBands> previousSpectrum_{};
    OnsetTracker bassTracker_, midTracker_, trebleTracker_;

    double lastBeat_;
    std::optional<double> beatInterval_;
    std::int64_t beatCount_ = 0;
    bool kickWasHigh_ = false;

    std::array<double, kHistoryBins> binMean_{};
    std::array<double, kHistoryBins> binMeanSquare_{};
    bool historyPrimed_ = false;
    std::array<float, kHistoryLines * kHistoryBins> ring_{};
    std::size_t head_ = 0;
    std::optional<double> lastSlot_;

    AudioFeatures out_;
};

} // namespace velmora
