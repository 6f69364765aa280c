#pragma once

// Decodes the picture (and, on request, the sound) of one video file with
// FFmpeg, frame by frame, with exact seeking. Hardware decoding is tried where
// the FFmpeg build and the machine offer it, and silently left for software
// decoding when it does not work.
//
// Threading: a decoder belongs to the thread that uses it; separate decoders
// may run on separate threads at once.

#include "media/input_guard.hpp"
#include "media/live_address.hpp"
#include "media/picture_orientation.hpp"
#include "media/video_frame.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora {

// What the user is told when a video cannot be decoded or played.
inline constexpr const char* kVideoFailureMessage =
    "Impossible de lire cette vidéo.\nLe format ou le codec n'est probablement pas supporté.";
// ... and when the file opens but none of its pictures can be decoded.
inline constexpr const char* kVideoDamagedMessage = "Impossible de lire cette vidéo.\nLe fichier semble endommagé.";

// The file cannot be opened or holds no decodable picture.
class VideoDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file stopped answering (see InputGuard).
class VideoStallError : public VideoDecodeError {
public:
    VideoStallError() : VideoDecodeError(kMediaStallMessage) {}
};

// A live input stopped sending (or the player went) before its first picture.
class VideoSignalLost : public VideoDecodeError {
public:
    VideoSignalLost() : VideoDecodeError("aucun signal") {}
};

class VideoDecoder {
public:
    // How a picture reaches RGB: its YUV planes converted on the GPU, or an
    // RGBA picture made here with libswscale.
    enum class PixelRoute { Planes, Rgba };
    // How HAP pictures are decoded: their texture blocks handed over for the
    // GPU to decode (when the compositor's context takes S3TC, for Auto), or
    // to pixels by FFmpeg's decoder like any other video.
    enum class HapRoute { Auto, Blocks, Pixels };

    struct Options {
        PixelRoute route = PixelRoute::Planes;
        bool tryHardware = true;
        // Frame-threads of the decoder; 0: the cores, at most 4. Each frame
        // thread holds one more picture back before the first comes out, so
        // FFmpeg's own choice (every core) on a large machine starts a video
        // late and queues its sound far ahead; four decode 1080p many times
        // faster than it plays.
        int threads = 0;
        // What cuts the file's reads short (shared with whoever may
        // interrupt them); none: a guard of the decoder's own.
        std::shared_ptr<InputGuard> guard;
        HapRoute hap = HapRoute::Auto;
        // Live inputs: every picture leaves the decoder as soon as it is
        // whole (no frame threads holding pictures back).
        bool lowDelay = false;
        // Live inputs: the reads give up once the bytes stop for this long.
        double signalLossSeconds = 2.0;
    };

    // Opens the file and its best video stream. Throws VideoDecodeError
    // (VideoStallError when the file stops answering).
    explicit VideoDecoder(const std::string& path, Options options);
    VideoDecoder(const std::string& path) : VideoDecoder(path, Options{}) {}
    // The same for a whole file's bytes in memory, which must outlive the
    // decoder.
    VideoDecoder(std::span<const std::uint8_t> bytes, Options options);
    // Opens a live input (see LiveAddress) and its picture. Throws
    // VideoDecodeError with the French reason, VideoSignalLost when the
    // bytes stopped or the guard was interrupted while opening.
    VideoDecoder(const LiveAddress& address, Options options);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The coded pictures' size.
    int width() const;
    int height() const;
    // The size a viewer sees: pixel aspect and display rotation applied, as
    // a browser's videoWidth/videoHeight.
    std::pair<int, int> displaySize() const;
    // How pictures are turned upright; the frames next() returns are already
    // turned (so their size is the coded one, sides swapped by a quarter turn).
    PictureOrientation orientation() const;
    // The container's duration in seconds; nothing when it does not tell.
    std::optional<double> durationHint() const;
    bool hasAudio() const;
    bool usesHardware() const;
    // A HAP stream whose pictures can come as texture blocks, and how many
    // of its packets were refused as damaged so far.
    bool isHap() const;
    long refusedHapFrames() const;

    // Turns the audio track's decoding on (at `rate`, stereo float) or off.
    // Decoded audio is handed to `sink` from inside next().
    using AudioSink = std::function<void(std::span<const float> interleaved, double time)>;
    void setAudioOutput(int rate, AudioSink sink);
    void setAudioEnabled(bool enabled);

    // The next picture in file order; nothing at the end of the stream.
    // Damaged packets are skipped. Throws VideoDecodeError when nothing at all
    // can be decoded, VideoStallError when the file stops answering.
    std::unique_ptr<VideoFrame> next();

    // Goes to `seconds` and returns the picture shown at that instant (the
    // last one when `seconds` is past the end); nothing when the file has no
    // picture there. Decoding continues after it.
    std::unique_ptr<VideoFrame> seekExact(double seconds);

    // The last picture has come out: next() gives nothing more (until a seek
    // or rewind).
    bool atEnd() const;

    // A live input's bytes stopped for Options::signalLossSeconds: next()
    // gave nothing for that reason.
    bool signalLost() const;

    // While the player is behind its clock: pictures no other picture
    // depends on are not decoded at all, so it catches up sooner.
    void setSkipDisposable(bool skip);

    // Back to the first picture (a loop), cheaper than an exact seek.
    void rewind();

    // The picture a player started at 0 shows `seconds` later: with `loop`,
    // the file plays over and over; without, its last picture stays.
    std::unique_ptr<VideoFrame> frameAtPlayingTime(double seconds, bool loop);

private:
    // The rest of the opening, once the container is in `impl_` (or not).
    void open();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
