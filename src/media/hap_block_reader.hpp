#pragma once

// The decoding thread's side of HAP: each packet of a HAP, HAP Alpha or
// HAP Q stream read into a frame of texture blocks (no pixel decoded here).
// A damaged packet gives no frame, so the picture before it stays; the first
// one is told on stderr, the rest only counted.
//
// Threading: belongs to its decoder's thread.

#include "media/hap_frame.hpp"
#include "media/video_frame.hpp"

#include <memory>

struct AVPacket;

namespace velmora {

class HapBlockReader {
public:
    HapBlockReader(int width, int height) : width_(width), height_(height) {}

    // The frame a packet holds, times not yet set; nothing when it is refused.
    std::unique_ptr<VideoFrame> read(const AVPacket& packet);

    long refused() const { return refused_; }

private:
    int width_;
    int height_;
    HapFrame scratch_;
    long refused_ = 0;
};

} // namespace velmora
