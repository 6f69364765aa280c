#include "media/image_truncation.hpp"

#include <QIODevice>

#include <optional>

namespace velmora {

namespace {

std::optional<quint8> readByte(QIODevice& file)
{
    char byte = 0;
    if (!file.getChar(&byte))
        return std::nullopt;
    return static_cast<quint8>(byte);
}

bool skip(QIODevice& file, qint64 count)
{
    const qint64 target = file.pos() + count;
    return count >= 0 && target <= file.size() && file.seek(target);
}

// A run of GIF data sub-blocks, up to and including its empty terminator.
bool skipGifSubBlocks(QIODevice& file)
{
    for (;;) {
        const std::optional<quint8> length = readByte(file);
        if (!length)
            return false;
        if (*length == 0)
            return true;
        if (!skip(file, *length))
            return false;
    }
}

bool gifFirstImageComplete(QIODevice& file)
{
    const QByteArray header = file.read(13);
    if (header.size() != 13)
        return false;
    const auto screenFlags = static_cast<quint8>(header[10]);
    if ((screenFlags & 0x80) != 0 && !skip(file, 3 * (qint64{2} << (screenFlags & 7))))
        return false;
    for (;;) {
        const std::optional<quint8> introducer = readByte(file);
        if (!introducer)
            return false;
        if (*introducer == 0x21) { // extension: label, then sub-blocks
            if (!readByte(file) || !skipGifSubBlocks(file))
                return false;
        } else if (*introducer == 0x2c) { // image descriptor
            const QByteArray descriptor = file.read(9);
            if (descriptor.size() != 9)
                return false;
            const auto imageFlags = static_cast<quint8>(descriptor[8]);
            if ((imageFlags & 0x80) != 0 && !skip(file, 3 * (qint64{2} << (imageFlags & 7))))
                return false;
            return readByte(file).has_value() && skipGifSubBlocks(file); // LZW code size, data
        } else {
            return false; // trailer or garbage before any image
        }
    }
}

// The end-of-image marker after the first scan. Entropy-coded data cannot
// hold the bytes FF D9 (an FF there is always followed by 00 or a restart
// marker), so finding them means the scans end in the file.
bool jpegHasEndAfterFirstScan(QIODevice& file)
{
    if (!skip(file, 2))
        return false;
    for (;;) {
        // Stray bytes before a marker are tolerated, as libjpeg does.
        std::optional<quint8> byte;
        do
            byte = readByte(file);
        while (byte && *byte != 0xff);
        do
            byte = readByte(file);
        while (byte && *byte == 0xff);
        if (!byte)
            return false;
        const quint8 marker = *byte;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue; // markers without a length
        if (marker == 0xd9)
            return false; // an end before any scan
        const std::optional<quint8> high = readByte(file);
        const std::optional<quint8> low = readByte(file);
        if (!high || !low)
            return false;
        const int length = (*high << 8) | *low;
        if (length < 2 || !skip(file, length - 2))
            return false;
        if (marker == 0xda)
            break;
    }
    bool previousWasFf = false;
    for (;;) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            return false;
        for (const char c : chunk) {
            const auto byte = static_cast<quint8>(c);
            if (previousWasFf && byte == 0xd9)
                return true;
            previousWasFf = byte == 0xff;
        }
    }
}

// Uncompressed bitmaps only; compressed ones are left to their decoders.
bool bmpPixelsPresent(QIODevice& file)
{
    const QByteArray header = file.read(34);
    if (header.size() != 34)
        return false;
    const auto u16 = [&](int offset) {
        return static_cast<quint32>(static_cast<quint8>(header[offset])) |
               (static_cast<quint32>(static_cast<quint8>(header[offset + 1])) << 8);
    };
    const auto u32 = [&](int offset) { return u16(offset) | (u16(offset + 2) << 16); };
    const qint64 pixelOffset = u32(10);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    if (u32(14) == 12) { // OS/2 core header
        width = u16(18);
        height = u16(20);
        bitsPerPixel = u16(24);
    } else {
        const quint32 compression = u32(30);
        if (compression != 0 && compression != 3 && compression != 6)
            return true;
        width = static_cast<qint32>(u32(18));
        height = static_cast<qint32>(u32(22));
        bitsPerPixel = u16(28);
    }
    if (width <= 0 || height == 0 || bitsPerPixel <= 0)
        return false;
    // At most 2^31 × 65535 bits a row: the row size fits, rows times it may
    // not, hence the division.
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const qint64 rows = height < 0 ? -height : height;
    const qint64 available = file.size() - pixelOffset;
    return available >= 0 && rowBytes <= available / rows;
}

} // namespace

bool endsBeforeFirstPicture(QIODevice& file, ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::Jpeg: return !jpegHasEndAfterFirstScan(file);
    case ImageFileFormat::Gif: return !gifFirstImageComplete(file);
    case ImageFileFormat::Bmp: return !bmpPixelsPresent(file);
    default: return false;
    }
}

} // namespace velmora
