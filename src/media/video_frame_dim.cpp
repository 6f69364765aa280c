/*
 * Fades a decoded picture by pulling every colour sample toward its no-light level, writing into
 * newly allocated buffers so the source picture stays untouched. The result is wrapped as a new
 * frame with the same timing and generation, so it can stand in for the source.
 */
#include "media/video_frame.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cmath>

namespace velmora {

std::unique_ptr<VideoFrame> VideoFrame::dimmed(double factor) const {
    factor = std::clamp(factor, 0.0, 1.0);
    AVFrame* out = av_frame_alloc();
    if (!out) return nullptr;
    out->format = frame_->format;
    out->width = frame_->width;
    out->height = frame_->height;
    av_frame_copy_props(out, frame_);
    // Needs the format and size set above; the row strides it picks may differ from the source's,
    // so the loops step each side by its own.
    if (av_frame_get_buffer(out, 32) < 0) {
        av_frame_free(&out);
        return nullptr;
    }
    // With factor 0.5 and origin 16, 216 becomes 116. A factor within 0 to 1 keeps the result
    // between origin and value, so the cast cannot overflow.
    const auto scaled = [factor](int value, int origin) {
        return static_cast<std::uint8_t>(std::lround(origin + (value - origin) * factor));
    };
    if (planar_) {
        const bool full = conversion().offset[0] == 0.0f;
        for (int p = 0; p < 3; ++p) {
            // Chroma is centred on 128, so shrinking toward it drains colour.
            const int origin = p == 0 ? (full ? 0 : 16) : 128;
            for (int y = 0; y < planeHeight(p); ++y) {
                const std::uint8_t* from = plane(p) + static_cast<std::ptrdiff_t>(y) * stride(p);
                std::uint8_t* to = out->data[p] + static_cast<std::ptrdiff_t>(y) * out->linesize[p];
                for (int x = 0; x < planeWidth(p); ++x) to[x] = scaled(from[x], origin);
            }
        }
    } else {
        for (int y = 0; y < frame_->height; ++y) {
            const std::uint8_t* from = plane(0) + static_cast<std::ptrdiff_t>(y) * stride(0);
            std::uint8_t* to = out->data[0] + static_cast<std::ptrdiff_t>(y) * out->linesize[0];
            for (int x = 0; x < frame_->width; ++x) {
                for (int c = 0; c < 3; ++c) to[4 * x + c] = scaled(from[4 * x + c], 0);
                // Alpha is kept: only light fades, not opacity.
                to[4 * x + 3] = from[4 * x + 3];
            }
        }
    }
    auto frame = std::make_unique<VideoFrame>(out);
    frame->time = time;
    frame->duration = duration;
    frame->timeline = timeline;
    frame->generation = generation;
    return frame;
}

} // namespace velmora
