#pragma once

// Turns a decoded video picture upright (see PictureOrientation). Internal to
// src/media: FFmpeg types.
//
// Threading: reentrant; used on decoding threads.

#include "media/picture_orientation.hpp"

extern "C" {
#include <libavutil/frame.h>
}

namespace velmora {

// Whether orientFrame() takes pictures of this pixel format: 8-bit planar
// YUV whose chroma keeps its shape when turned (4:2:0, 4:4:4), or RGBA.
bool canOrientFrame(int format, PictureOrientation orientation);

// A new picture: `frame` mirrored and turned, with its properties; null when
// memory runs out or the format is not taken.
AVFrame* orientFrame(const AVFrame& frame, PictureOrientation orientation);

} // namespace velmora
