/*
 * Turns a stream of mono samples into per-frame level, waveform and spectrum curves while holding
 * only recent samples. Each push appends to buffer_, reads the frames whose time is settled and
 * then drops old samples; finish reads the frames left near the end, smooths the level curves and
 * hands over the result. Frames are read in ascending order, so an entry's position in the raw
 * curves is its frame number. buffer_, bufferStart_ and decoded_ move together: buffer_ holds the
 * samples from bufferStart_ up to decoded_.
 */
#include "audio/audio_analyzer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

constexpr double kEndMargin = 0.0001;  // seconds kept clear of the track's end
// Share of the gap to the next value closed in one frame, rising and falling. In the first silent
// frame after a peak a band keeps 58% of its height, the kick 45%.
constexpr double kBandUp = 0.85;
constexpr double kBandDown = 0.42;
constexpr double kKickUp = 0.97;
constexpr double kKickDown = 0.55;
constexpr std::int64_t kCompactAbove = 1 << 16;

} // namespace

AudioAnalyzer::AudioAnalyzer(double sampleRate, double frameRate, double expectedSeconds)
    : sampleRate_(sampleRate),
      frameRate_(frameRate),
      bands_(makeFrequencyBands(sampleRate, kFftSize / 2)),
      window_(kFftSize),
      frequency_(kFftSize / 2),
      waveformBytes_(kFftSize) {
    // The negated comparisons refuse NaN as well as zero and negative rates.
    if (!(sampleRate > 0.0) || !(frameRate > 0.0)) throw std::invalid_argument("AudioAnalyzer: rates must be positive");
    // Enough to read the last frames, which the end margin may pull back a little.
    tailKeep_ = static_cast<std::int64_t>(kFftSize) + 2 * kRenderQuantum +
                static_cast<std::int64_t>(std::ceil(kEndMargin * sampleRate)) + 2;
    if (expectedSeconds > 0.0 && std::isfinite(expectedSeconds)) {
        // A hint of 10 s at 60 frames per second reserves 602 frames.
        const auto frames = static_cast<std::size_t>(std::ceil(std::min(expectedSeconds, kMaxReservedSeconds) * frameRate)) + 2;
        for (auto* c : {&rawBass_, &rawMid_, &rawTreble_, &rawAmplitude_}) c->reserve(frames);
        waveform_.reserve(frames * WAVEFORM_SAMPLES_PER_FRAME);
        spectrum_.reserve(frames * SPECTRUM_BINS_PER_FRAME);
    }
    buffer_.reserve(kCompactAbove + 4 * kFftSize);
}

std::int64_t AudioAnalyzer::frameInstant(std::int64_t frame, double frameRate, double sampleRate, double duration) {
    const double t = std::min(static_cast<double>(frame) / frameRate, std::max(0.0, duration - kEndMargin));
    const auto sample = static_cast<std::int64_t>(std::floor(t * sampleRate));
    // At 48000 Hz and 60 frames per second, frame 1 falls on sample 800, which rounds down to 768,
    // six whole blocks.
    return sample - sample % kRenderQuantum;
}

void AudioAnalyzer::push(std::span<const float> mono) {
    if (finished_) throw std::logic_error("AudioAnalyzer: push after finish");
    buffer_.insert(buffer_.end(), mono.begin(), mono.end());
    decoded_ += static_cast<std::int64_t>(mono.size());
    readReadyFrames();
    compact();
}

// A frame is ready once the track is known to run past its time by the end
// margin: its instant can then no longer be pulled back by the end.
void AudioAnalyzer::readReadyFrames() {
    const double known = static_cast<double>(decoded_) / sampleRate_ - kEndMargin;
    constexpr double unknownEnd = std::numeric_limits<double>::infinity();
    for (; static_cast<double>(nextFrame_) / frameRate_ <= known; ++nextFrame_)
        readFrame(frameInstant(nextFrame_, frameRate_, sampleRate_, unknownEnd));
}

void AudioAnalyzer::compact() {
    const double t = static_cast<double>(nextFrame_) / frameRate_;
    const auto nextSample = static_cast<std::int64_t>(std::floor(t * sampleRate_));
    // Two limits apply: the next frame's window, whose start block rounding can move back by up to
    // 127 samples, and the tail finish may still need when the end margin pulls a frame back.
    // Dropping past either would make readFrame replace real samples with silence.
    const std::int64_t keepFrom = std::min(nextSample - kRenderQuantum - static_cast<std::int64_t>(kFftSize), decoded_ - tailKeep_);
    const std::int64_t drop = keepFrom - bufferStart_;
    // Erasing shifts every sample that remains, so it waits until 65536 can go at once. Early in
    // the track drop is negative and also ends here.
    if (drop < kCompactAbove) return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + drop);
    bufferStart_ += drop;
}

void AudioAnalyzer::readFrame(std::int64_t instant) {
    const std::int64_t from = instant - static_cast<std::int64_t>(kFftSize);
    std::span<const float> samples;
    if (from >= bufferStart_) {
        // The window's end needs no check, because a frame's instant never lies beyond decoded_.
        samples = std::span<const float>(buffer_.data() + (from - bufferStart_), kFftSize);
    } else {
        // Before the start of the track the analyser hears silence.
        for (std::size_t i = 0; i < kFftSize; ++i) {
            const std::int64_t at = from + static_cast<std::int64_t>(i);
            window_[i] = at >= bufferStart_ && at < bufferStart_ + static_cast<std::int64_t>(buffer_.size())
                             ? buffer_[static_cast<std::size_t>(at - bufferStart_)]
                             : 0.0f;
        }
        samples = window_;
    }
    analyser_.frequencyBytes(samples, frequency_);
    SpectrumAnalyser::waveformBytes(samples, waveformBytes_);

    rawBass_.push_back(meanByteLevel(frequency_, bands_.bass));
    rawMid_.push_back(meanByteLevel(frequency_, bands_.mid));
    rawTreble_.push_back(meanByteLevel(frequency_, bands_.treble));

    long long squares = 0;
    for (std::uint8_t b : waveformBytes_) {
        const int d = static_cast<int>(b) - 128;
        squares += d * d;
    }
    // Root mean square around the midpoint 128, scaled to 0..1: bytes all 128 give 0, bytes all 0
    // give 1.
    rawAmplitude_.push_back(std::sqrt(static_cast<double>(squares) / static_cast<double>(kFftSize)) / 128.0);

    for (std::size_t i = 0; i < WAVEFORM_SAMPLES_PER_FRAME; ++i) {
        const std::uint8_t b = waveformBytes_[i * kFftSize / WAVEFORM_SAMPLES_PER_FRAME];
        waveform_.push_back(static_cast<float>((static_cast<double>(b) - 128.0) / 128.0));
    }
    for (std::size_t k = 0; k < SPECTRUM_BINS_PER_FRAME; ++k)
        spectrum_.push_back(static_cast<float>(meanByteLevel(frequency_, bands_.spectrum[k])));
}

void AudioAnalyzer::normaliseAndFollow(std::vector<double>& curve, double up, double down) {
    if (curve.empty()) return;
    // The lower bound keeps a silent curve from dividing by zero; it stays all zeros.
    const double top = std::max(*std::max_element(curve.begin(), curve.end()), 0.000001);
    double follower = curve.front() / top;
    for (double& v : curve) {
        const double x = v / top;
        // With up 0.85 and down 0.42, the curve 1, 2, 0 is scaled to 0.5, 1, 0 and becomes 0.5,
        // 0.925, 0.5365.
        follower += (x - follower) * (x > follower ? up : down);
        v = follower;
    }
}

std::shared_ptr<const SoundtrackAnalysis> AudioAnalyzer::finish() {
    if (finished_) throw std::logic_error("AudioAnalyzer: finish called twice");
    finished_ = true;
    const double duration = static_cast<double>(decoded_) / sampleRate_;
    // An empty track still yields one frame, read from silence.
    const auto frames = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(duration * frameRate_)));
    for (; nextFrame_ < frames; ++nextFrame_) readFrame(frameInstant(nextFrame_, frameRate_, sampleRate_, duration));
    // Frames read early all lie before D - 0.0001 s, hence before frame F.
    const auto count = static_cast<std::size_t>(frames);

    SoundtrackCurves c;
    c.duration = duration;
    c.frameRate = frameRate_;
    c.kick.assign(count, 0.0);
    // The kick is the rise of the raw bass from one frame to the next, so it must be taken before
    // rawBass_ is normalised in place below. Frame 0 has no predecessor and stays 0.
    for (std::size_t i = 1; i < count; ++i) c.kick[i] = std::max(0.0, rawBass_[i] - rawBass_[i - 1]);
    normaliseAndFollow(c.kick, kKickUp, kKickDown);
    for (auto* raw : {&rawBass_, &rawMid_, &rawTreble_, &rawAmplitude_}) normaliseAndFollow(*raw, kBandUp, kBandDown);
    c.bass = std::move(rawBass_);
    c.mid = std::move(rawMid_);
    c.treble = std::move(rawTreble_);
    c.amplitude = std::move(rawAmplitude_);
    c.waveform = std::move(waveform_);
    c.spectrum = std::move(spectrum_);
    buffer_ = {};
    return std::make_shared<const SoundtrackAnalysis>(std::move(c));
}

} // namespace velmora
