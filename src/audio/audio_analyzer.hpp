#pragma once
// Offline analysis of a soundtrack: fed the decoded mono samples in order, in
// chunks of any size, it reads the analyser's byte data (2048-point transform)
// at every frame instant and builds the `SoundtrackAnalysis` curves.
//
// Frame B is read at min(B / frameRate, max(0, D - 0.0001)) seconds, D being
// the decoded length, rounded down to a 128-sample processing block; its
// window is the 2048 samples before that block boundary (zeros before the
// start). A frame is read as soon as enough samples have arrived, so only a
// few thousand samples are held at any time, never the whole track.
//
// Threading: one analyser per thread; `finish` hands out an immutable result
// that any thread may then share.

#include "audio/frequency_bands.hpp"
#include "audio/soundtrack_analysis.hpp"
#include "audio/spectrum_analyser.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velmora {

class AudioAnalyzer {
public:
    static constexpr std::size_t kFftSize = 2048;
    static constexpr std::int64_t kRenderQuantum = 128;
    static constexpr double kMaxReservedSeconds = 3600.0;

    // expectedSeconds: a hint to reserve the curves (0 when unknown). It
    // usually comes from a file's header, which may claim anything: at most
    // kMaxReservedSeconds are reserved ahead, longer tracks grow as they go.
    explicit AudioAnalyzer(double sampleRate, double frameRate = kSoundtrackFrameRate, double expectedSeconds = 0.0);

    void push(std::span<const float> mono);
    std::int64_t samplesPushed() const { return decoded_; }
    std::size_t framesRead() const { return rawBass_.size(); }
    std::size_t samplesHeld() const { return buffer_.size(); }

    // Reads the remaining frames and builds the analysis. Call once, after the
    // last push.
    std::shared_ptr<const SoundtrackAnalysis> finish();

    // First sample after the window of frame `frame` (a block boundary), for a
    // track of `duration` seconds.
    static std::int64_t frameInstant(std::int64_t frame, double frameRate, double sampleRate, double duration);

    // Curve smoothing: a follower that starts on the first value and moves
    // towards each next value by `up` of the gap when it is above, by `down`
    // otherwise. Values are first divided by the curve's maximum (at least
    // 0.000001).
    static void normaliseAndFollow(std::vector<double>& curve, double up, double down);

private:
    void readFrame(std::int64_t instant);
    void readReadyFrames();
    void compact();

    double sampleRate_;
    double frameRate_;
    SpectrumAnalyser analyser_{kFftSize};
    FrequencyBands bands_;

    std::vector<float> buffer_;  // samples from bufferStart_ on
    std::int64_t bufferStart_ = 0;
    std::int64_t decoded_ = 0;
    std::int64_t nextFrame_ = 0;
    std::int64_t tailKeep_;
    bool finished_ = false;

    std::vector<float> window_;
    std::vector<std::uint8_t> frequency_;
    std::vector<std::uint8_t> waveformBytes_;

    std::vector<double> rawBass_, rawMid_, rawTreble_, rawAmplitude_;
    std::vector<float> waveform_, spectrum_;
};

} // namespace velmora
