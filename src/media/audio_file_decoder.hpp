#pragma once
// Streaming decode of the audio of a media file (audio files, and the audio
// track of videos) to mono float samples at the file's own sample rate, mixed
// down as Web Audio mixes down to one channel:
//   1 channel: as is; 2: (L + R) / 2; 4: (L + R + SL + SR) / 4;
//   6 (5.1): sqrt(1/2) (L + R) + C + (SL + SR) / 2, the LFE channel dropped
//   (channels found by their speaker position, else taken in that order);
//   any other count: the first channel.
// Nothing but the current packet's samples is held: the caller consumes the
// track chunk by chunk.
//
// Threading: a decoder belongs to the thread that uses it; separate decoders
// may run on separate threads at once.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// A file without decodable audio. what() is a short French text naming the
// cause, for the user message that wraps it.
class AudioDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Down-mix weights of a channel layout, given as the channels' speaker
// positions (see MonoChannel) in stream order.
enum class MonoChannel { FrontLeft, FrontRight, FrontCentre, LowFrequency, SurroundLeft, SurroundRight, Other };
std::vector<float> monoMixWeights(std::span<const MonoChannel> channels);

class AudioFileDecoder {
public:
    // Opens the file's best audio stream. Throws AudioDecodeError.
    explicit AudioFileDecoder(const std::string& path);
    // The same for a whole file's bytes in memory, which must outlive the
    // decoder.
    explicit AudioFileDecoder(std::span<const std::uint8_t> bytes);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    int sampleRate() const;
    int channelCount() const;
    // The container's estimate in seconds; +infinity when unknown.
    double durationHint() const;

    // Replaces `out` with the next decoded samples (at least one). False at
    // the end of the stream, with `out` empty. Damaged packets are skipped.
    bool read(std::vector<float>& out);

    std::int64_t samplesDecoded() const;
    // How far through the file the decoding is, 0..1.
    double progress() const;

private:
    // The rest of the opening, once the container is in `impl_` (or failed
    // to open with FFmpeg's error `code`).
    void open(int code);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
