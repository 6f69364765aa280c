#pragma once

// One decoded video picture, as the compositor takes it: three 8-bit planes
// (Y, U, V) converted to RGB on the GPU, one RGBA plane when the picture
// had to be converted on the decoding thread (or has alpha), or a HAP
// picture's texture blocks, which the GPU decodes itself. The pixels belong
// to FFmpeg's reference-counted buffers; the frame releases them when it goes.
//
// Threading: built on a decoding thread, then handed over whole (through the
// player's queue) and read on the interface thread; never shared while being
// written.

#include "render/compressed_texture.hpp"
#include "render/picture_element.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct AVFrame;

namespace velmora {

// A HAP picture: S3TC blocks for a `width` × `height` texture.
struct BlockPicture {
    BlockTextureFormat format = BlockTextureFormat::Dxt1;
    bool ycocg = false; // HAP Q: the blocks hold scaled YCoCg
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

class VideoFrame {
public:
    // Takes ownership of `frame` (yuv420p/yuv422p/yuv444p, their full-range
    // variants, or rgba).
    explicit VideoFrame(AVFrame* frame);
    // A picture that is texture blocks (not planar, no plane to read).
    explicit VideoFrame(BlockPicture blocks);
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
    // The blocks of a HAP picture; null for a picture of pixels.
    const BlockPicture* blocks() const { return blocks_ ? &*blocks_ : nullptr; }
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
    std::optional<BlockPicture> blocks_;
    bool planar_ = true;
    int chromaShiftX_ = 1;
    int chromaShiftY_ = 1;
};

} // namespace velmora
