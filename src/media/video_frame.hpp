#pragma once

// One decoded video picture, as the compositor takes it: three 8-bit planes
// (Y, U, V) converted to RGB on the GPU, or one RGBA plane when the picture
// had to be converted on the decoding thread. The pixels belong to FFmpeg's
// reference-counted buffers; the frame releases them when it goes.
//
// Threading: built on a decoding thread, then handed over whole (through the
// player's queue) and read on the interface thread; never shared while being
// written.

#include "render/picture_element.hpp"

#include <cstdint>
#include <memory>

struct AVFrame;

namespace velmora {

class VideoFrame {
public:
    // Takes ownership of `frame` (yuv420p/yuv422p/yuv444p, their full-range
    // variants, or rgba).
    explicit VideoFrame(AVFrame* frame);
    ~VideoFrame();
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    int width() const;
    int height() const;
    bool planar() const { return planar_; }
    int planeCount() const { return planar_ ? 3 : 1; }
    const std::uint8_t* plane(int i) const;
    int stride(int i) const;
    int planeWidth(int i) const;
    int planeHeight(int i) const;
    YuvConversion conversion() const;
    // A copy whose light is scaled by `factor` (0: black), colours faded as
    // much; nothing when memory runs out.
    std::unique_ptr<VideoFrame> dimmed(double factor) const;

    // Seconds in the file, and how long the picture stays.
    double time = 0.0;
    double duration = 0.0;
    // Seconds on the player's running clock: `time` plus the loops before it.
    double timeline = 0.0;
    // The seek or file the frame belongs to; frames of an older one are dropped.
    std::uint64_t generation = 0;

private:
    AVFrame* frame_;
    bool planar_ = true;
    int chromaShiftX_ = 1;
    int chromaShiftY_ = 1;
};

} // namespace velmora
