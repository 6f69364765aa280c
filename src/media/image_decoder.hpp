#pragma once

// Decoding of still pictures (images and mask images) into 8-bit RGBA.
//
// The picture's format is told by its first bytes, not by its extension (a
// JPEG named .png still decodes): PNG, JPEG, GIF (first frame), BMP, WebP and
// AVIF. Anything else fails. Each format is read with Qt's image reader when a
// Qt plugin for it is installed (EXIF orientation applied), and with FFmpeg
// (libavformat + libavcodec + libswscale) when Qt has no reader for it (AVIF
// on Debian 12), when Qt cannot read the file, or when the picture is larger
// than Qt's image allocation limit (256 MiB by default) allows.
//
// A file that ends before its first picture does fails, even where a decoder
// would show the part it got (JPEG, GIF and uncompressed BMP are checked for
// this; the PNG, WebP and AVIF decoders refuse such files themselves).
//
// Orientation: pictures come out upright, whichever route read them: Qt's
// readers apply EXIF; on FFmpeg's route the display matrix FFmpeg reports,
// else the JPEG's EXIF orientation or the AVIF's irot/imir properties.
//
// A path that is not a regular file (a FIFO, a device) is read whole into
// memory first, through reads that give up after the guard's stall time.
//
// Decompression bombs: a picture whose header announces a side over
// kMaxDecodedSide or more than kMaxDecodedPixels pixels is refused before its
// pixel memory is allocated.
//
// Threading: every function here is reentrant and meant for worker threads;
// they share no state beyond Qt's plugin registry and FFmpeg's codec tables.
// The optional guard may be interrupted from any thread (the decode then
// fails at its next read).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "media/input_guard.hpp"

#include <cstdint>

namespace velmora {

// As wide as the widest GPU textures in use today (so that the size check,
// not this limit, refuses what a GPU cannot show), and 2^28 pixels: a
// 16384 × 16384 picture, 1 GiB as RGBA.
inline constexpr int kMaxDecodedSide = 32768;
inline constexpr std::int64_t kMaxDecodedPixels = std::int64_t{1} << 28;

enum class ImageFileFormat { Png, Jpeg, Gif, Bmp, WebP, Avif, Unknown };

struct ImageDecodeResult {
    // Stalled: the file stopped answering (a pipe or device that gave
    // nothing for the guard's stall time).
    enum class Status { Decoded, Failed, TooLarge, Stalled };
    Status status = Status::Failed;
    // Decoded: QImage::Format_RGBA8888 (straight alpha), top row first.
    QImage image;
    // Decoded: the image's size. TooLarge: the size the file announces, when
    // known (not every route reads it before decoding).
    QSize size;

    bool decoded() const { return status == Status::Decoded; }
};

// The format the file's leading bytes show (its first 256 bytes suffice).
ImageFileFormat detectImageFileFormat(const QByteArray& head);

ImageDecodeResult decodeImage(const QString& path);
ImageDecodeResult decodeImage(const QString& path, InputGuard* guard);

// The FFmpeg route alone, whatever Qt could do. decodeImage falls back to it;
// it is public so that it can be exercised on every format.
ImageDecodeResult decodeImageWithFfmpeg(const QString& path);
ImageDecodeResult decodeImageWithFfmpeg(const QString& path, InputGuard* guard);

// The same two from a whole file's bytes already in memory.
ImageDecodeResult decodeImageBytes(const QByteArray& bytes);
ImageDecodeResult decodeImageBytesWithFfmpeg(const QByteArray& bytes);

} // namespace velmora
