#pragma once

// How a decoded picture is turned to be seen upright: a mirror (left for
// right), then a number of quarter turns counter-clockwise. Videos state it
// in their display matrix, AVIF pictures in their irot/imir properties, JPEG
// pictures in their EXIF orientation. Pure value type; the turning of pixels
// is in orientFrame (video frames) and orientImage (still pictures).

#include <cstdint>
#include <span>
#include <utility>

namespace velmora {

struct PictureOrientation {
    int quarterTurns = 0; // counter-clockwise, 0..3
    bool mirror = false;  // left for right, before the turns

    bool identity() const { return quarterTurns == 0 && !mirror; }
    bool swapsSides() const { return quarterTurns % 2 == 1; }
    bool operator==(const PictureOrientation&) const = default;

    // A quarter-turn display matrix (FFmpeg's layout: nine 16.16/2.30 fixed
    // point values); other angles are rounded to the nearest quarter turn.
    static PictureOrientation fromDisplayMatrix(const std::int32_t matrix[9]);
    // EXIF orientation 1..8; anything else is upright.
    static PictureOrientation fromExif(int orientation);
    // This one, then `next`.
    PictureOrientation then(PictureOrientation next) const;
};

// The size a viewer sees, as a browser's videoWidth/videoHeight: pixels of
// aspect `sampleAspect` (width / height; 0 or less for square) stretched on
// the side they are long on, then the sides swapped by a quarter turn.
std::pair<int, int> displayedSize(int width, int height, double sampleAspect, PictureOrientation orientation);

// The EXIF orientation of a JPEG file's first bytes (its APP1 segment), or 1.
int jpegExifOrientation(std::span<const std::uint8_t> bytes);
// The orientation an AVIF (HEIF) file's primary item states by its irot and
// imir properties, in their order of association; upright when none.
PictureOrientation heifOrientation(std::span<const std::uint8_t> bytes);

} // namespace velmora
