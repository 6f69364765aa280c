/*
 * Copies a decoded picture into a new frame, mirrored and turned. orientFrame() checks the format,
 * allocates the result with its sides swapped if the turn needs it, then runs orientPlane() once
 * for RGBA or on three planes for YUV. orientPlane() walks the destination and uses sourceMap() to
 * find the source pixel for each position.
 */
#include "media/frame_orientation.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora {

// orientFrame() treats every accepted format but RGBA as three planes of one byte per element, so
// a format added here must fit that or get its own branch there.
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

// Where each picture element comes from, as a linear map of the destination
// position: source x = ax·dx + bx·dy + cx, source y = ay·dx + by·dy + cy.
struct SourceMap {
    int ax, bx, cx, ay, by, cy;
};

SourceMap sourceMap(int sw, int sh, PictureOrientation o) {
    // The turn is counter-clockwise; the mirror came first.
    SourceMap m{};
    switch (o.quarterTurns) {
    case 0: m = {1, 0, 0, 0, 1, 0}; break;
    // For a 4 × 2 source, destination (0, 0) reads source (3, 0): the top right corner becomes the
    // top left.
    case 1: m = {0, -1, sw - 1, 1, 0, 0}; break;
    case 2: m = {-1, 0, sw - 1, 0, -1, sh - 1}; break;
    default: m = {0, 1, 0, -1, 0, sh - 1}; break;
    }
    // Going back from destination to source, the mirror is undone last, so it flips the x already
    // found: with sw = 4, x = 0 becomes 3.
    if (o.mirror) m = {-m.ax, -m.bx, sw - 1 - m.cx, m.ay, m.by, m.cy};
    return m;
}

// One plane of PixelBytes-byte pixels, from a source of sw × sh, in tiles
// small enough that the source rows a tile reads stay in the cache.
template <int PixelBytes>
void orientPlane(const std::uint8_t* src, int srcStride, int sw, int sh, std::uint8_t* dst, int dstStride, PictureOrientation o) {
    constexpr int kTile = 64;
    const int dw = o.swapsSides() ? sh : sw;
    const int dh = o.swapsSides() ? sw : sh;
    const SourceMap m = sourceMap(sw, sh, o);
    // Bytes the source pointer moves for one destination pixel to the right: -4 for RGBA at a half
    // turn, one whole source row at a quarter turn.
    const std::ptrdiff_t stepX = std::ptrdiff_t{m.ax} * PixelBytes + std::ptrdiff_t{m.ay} * srcStride;
    for (int ty = 0; ty < dh; ty += kTile) {
        for (int tx = 0; tx < dw; tx += kTile) {
            const int yEnd = std::min(dh, ty + kTile), xEnd = std::min(dw, tx + kTile);
            for (int dy = ty; dy < yEnd; ++dy) {
                const int sx = m.ax * tx + m.bx * dy + m.cx;
                const int sy = m.ay * tx + m.by * dy + m.cy;
                const std::uint8_t* in = src + std::ptrdiff_t{sy} * srcStride + std::ptrdiff_t{sx} * PixelBytes;
                std::uint8_t* out = dst + std::ptrdiff_t{dy} * dstStride + std::ptrdiff_t{tx} * PixelBytes;
                for (int dx = tx; dx < xEnd; ++dx, in += stepX, out += PixelBytes) std::memcpy(out, in, PixelBytes);
            }
        }
    }
}

} // namespace

// The caller owns the returned frame and releases it with av_frame_free().
AVFrame* orientFrame(const AVFrame& frame, PictureOrientation orientation) {
    if (!canOrientFrame(frame.format, orientation)) return nullptr;
    AVFrame* out = av_frame_alloc();
    if (!out) return nullptr;
    out->format = frame.format;
    out->width = orientation.swapsSides() ? frame.height : frame.width;
    out->height = orientation.swapsSides() ? frame.width : frame.height;
    // Format and size must be set by now, as the buffer's planes are laid out from them.
    if (av_frame_get_buffer(out, 32) < 0 || av_frame_copy_props(out, &frame) < 0) {
        av_frame_free(&out);
        return nullptr;
    }
    if (frame.format == AV_PIX_FMT_RGBA) {
        orientPlane<4>(frame.data[0], frame.linesize[0], frame.width, frame.height, out->data[0], out->linesize[0], orientation);
        return out;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    for (int i = 0; i < 3; ++i) {
        // Negating around the shift rounds up: a width of 5 halves to 3, where a plain shift gives
        // 2 and would lose the last chroma column.
        const int w = i == 0 ? frame.width : -((-frame.width) >> d->log2_chroma_w);
        const int h = i == 0 ? frame.height : -((-frame.height) >> d->log2_chroma_h);
        orientPlane<1>(frame.data[i], frame.linesize[i], w, h, out->data[i], out->linesize[i], orientation);
    }
    return out;
}

} // namespace velmora
