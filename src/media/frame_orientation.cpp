#include "media/frame_orientation.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstdint>

namespace velmora {

bool canOrientFrame(int format, PictureOrientation orientation) {
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_RGBA: return true;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P: return !orientation.swapsSides(); // turned, 4:2:2 would become 4:4:0
    default: return false;
    }
}

namespace {

// One plane of `pixelBytes`-byte pixels, from a source of sw × sh.
void orientPlane(const std::uint8_t* src, int srcStride, int sw, int sh, std::uint8_t* dst, int dstStride, int pixelBytes,
                 PictureOrientation o) {
    const int dw = o.swapsSides() ? sh : sw;
    const int dh = o.swapsSides() ? sw : sh;
    for (int dy = 0; dy < dh; ++dy) {
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(dy) * dstStride;
        for (int dx = 0; dx < dw; ++dx) {
            // Where the turn (counter-clockwise) takes each picture from.
            int sx = 0, sy = 0;
            switch (o.quarterTurns) {
            case 0: sx = dx, sy = dy; break;
            case 1: sx = sw - 1 - dy, sy = dx; break;
            case 2: sx = sw - 1 - dx, sy = sh - 1 - dy; break;
            default: sx = dy, sy = sh - 1 - dx; break;
            }
            if (o.mirror) sx = sw - 1 - sx;
            const std::uint8_t* in = src + static_cast<std::ptrdiff_t>(sy) * srcStride + static_cast<std::ptrdiff_t>(sx) * pixelBytes;
            for (int b = 0; b < pixelBytes; ++b) out[dx * pixelBytes + b] = in[b];
        }
    }
}

} // namespace

AVFrame* orientFrame(const AVFrame& frame, PictureOrientation orientation) {
    if (!canOrientFrame(frame.format, orientation)) return nullptr;
    AVFrame* out = av_frame_alloc();
    if (!out) return nullptr;
    out->format = frame.format;
    out->width = orientation.swapsSides() ? frame.height : frame.width;
    out->height = orientation.swapsSides() ? frame.width : frame.height;
    if (av_frame_get_buffer(out, 32) < 0 || av_frame_copy_props(out, &frame) < 0) {
        av_frame_free(&out);
        return nullptr;
    }
    if (frame.format == AV_PIX_FMT_RGBA) {
        orientPlane(frame.data[0], frame.linesize[0], frame.width, frame.height, out->data[0], out->linesize[0], 4, orientation);
        return out;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    for (int i = 0; i < 3; ++i) {
        const int w = i == 0 ? frame.width : -((-frame.width) >> d->log2_chroma_w);
        const int h = i == 0 ? frame.height : -((-frame.height) >> d->log2_chroma_h);
        orientPlane(frame.data[i], frame.linesize[i], w, h, out->data[i], out->linesize[i], 1, orientation);
    }
    return out;
}

} // namespace velmora
