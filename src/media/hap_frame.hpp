#pragma once

// The HAP frame format (HAP, HAP Alpha, HAP Q): a section header, then the
// picture's GPU texture blocks, Snappy-compressed whole or in chunks. This
// reader undoes the chunking and the compression so the blocks go to the
// graphics chip as they are. Frames come from files: every size, count and
// offset is checked against the packet before anything is read through it.
//
// Pure (standard C++ and libsnappy); any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

enum class HapTextureFormat {
    Dxt1,      // HAP: RGB, 8 bytes per 4 × 4 block
    Dxt5,      // HAP Alpha: RGBA, 16 bytes per block
    YCoCgDxt5, // HAP Q: scaled YCoCg in a DXT5 block, turned into RGB when sampled
};

enum class HapFrameError {
    None,
    Truncated,         // a header or a table runs past the packet
    UnknownFormat,     // a texture or compressor this reader does not take
    BadChunkTable,     // missing, inconsistent or oversized chunk tables
    ChunkOutOfBounds,  // a chunk's offset or length points past the packet
    BadCompression,    // the Snappy data does not unpack
    WrongSize,         // the unpacked blocks do not cover the picture exactly
};

struct HapFrame {
    HapTextureFormat format = HapTextureFormat::Dxt1;
    std::vector<std::uint8_t> blocks; // block rows top first, as S3TC uploads take them
};

// The bytes of the blocks of a `width` × `height` picture in `format`; 0 when
// the size is out of range.
std::size_t hapTextureBytes(HapTextureFormat format, int width, int height);

// Reads one packet of a `width` × `height` stream into `out` (its vector's
// storage is reused). On an error `out` holds nothing usable.
HapFrameError readHapFrame(std::span<const std::uint8_t> packet, int width, int height, HapFrame& out);

// The format a stream's codec tag ('Hap1', 'Hap5', 'HapY') announces; false
// for HAP variants this reader does not take (those decode as any video).
bool hapFormatOfTag(std::uint32_t codecTag, HapTextureFormat& format);

} // namespace velmora
