/*
 * Unpacks one packet into GPU texture blocks without decoding a pixel. readHapFrame reads the
 * outer section, takes the texture from its type byte, sizes the output from the picture's
 * dimensions and hands the body to unpack or, when it is chunked, to readChunked, which calls
 * unpack for each chunk. The size of that output is the target both paths must fill exactly, so it
 * has to be set before either runs. Nothing is shared between calls.
 */
#include "media/hap_frame.hpp"

#include <snappy.h>

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

// Section types: the low nibble names the texture, the high one how its
// bytes are stored.
constexpr unsigned kStoredPlain = 0xA;
constexpr unsigned kStoredSnappy = 0xB;
constexpr unsigned kStoredChunked = 0xC;
constexpr unsigned kTextureDxt1 = 0xB;
constexpr unsigned kTextureDxt5 = 0xE;
constexpr unsigned kTextureYCoCg = 0xF;
// Inside a chunked section.
constexpr unsigned kDecodeInstructions = 0x01;
constexpr unsigned kChunkCompressors = 0x02;
constexpr unsigned kChunkSizes = 0x03;
constexpr unsigned kChunkOffsets = 0x04;

// Pictures past this side are refused outright: no texture takes them, and
// the byte count stays far from overflowing.
constexpr int kMaxSide = 16384;
// More chunks than this is no encoder's output.
constexpr std::size_t kMaxChunks = 1u << 16;

struct Section {
    unsigned type = 0;
    std::span<const std::uint8_t> body;
};

// Little-endian, for at most four bytes; the caller makes sure they exist. The bytes 00 01 00 read
// as 256.
std::uint32_t readLe(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The section at the start of `data`; `rest` gets what follows it.
bool readSection(std::span<const std::uint8_t> data, Section& section, std::span<const std::uint8_t>& rest) {
    if (data.size() < 4) return false;
    std::size_t size = readLe(data.data(), 3);
    std::size_t header = 4;
    // A zero short size is the escape to the long form, so an empty body takes an eight-byte
    // header.
    if (size == 0) {
        // A size that does not fit three bytes follows in four.
        if (data.size() < 8) return false;
        size = readLe(data.data() + 4, 4);
        header = 8;
    }
    section.type = data[3];
    // Subtracting the header, already known to fit, keeps the test from wrapping as header + size
    // might where size_t has 32 bits.
    if (size > data.size() - header) return false;
    section.body = data.subspan(header, size);
    rest = data.subspan(header + size);
    return true;
}

bool formatOfType(unsigned type, HapTextureFormat& format) {
    // Only the low nibble counts here: 0xBB and 0xCB are both DXT1, stored as one Snappy stretch
    // and in chunks.
    switch (type & 0x0F) {
    case kTextureDxt1: format = HapTextureFormat::Dxt1; return true;
    case kTextureDxt5: format = HapTextureFormat::Dxt5; return true;
    case kTextureYCoCg: format = HapTextureFormat::YCoCgDxt5; return true;
    default: return false;
    }
}

// Unpacks one stretch into exactly `room` bytes at `out`, which must be filled whole.
HapFrameError unpack(unsigned storage, std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t room) {
    if (storage == kStoredPlain) {
        if (in.size() != room) return HapFrameError::WrongSize;
        std::copy(in.begin(), in.end(), out);
        return HapFrameError::None;
    }
    if (storage != kStoredSnappy) return HapFrameError::UnknownFormat;
    const auto* bytes = reinterpret_cast<const char*>(in.data());
    std::size_t length = 0;
    // RawUncompress is given no output limit, so the length the data announces has to equal `room`
    // before it may write.
    if (!snappy::GetUncompressedLength(bytes, in.size(), &length)) return HapFrameError::BadCompression;
    if (length != room) return HapFrameError::WrongSize;
    if (!snappy::RawUncompress(bytes, in.size(), reinterpret_cast<char*>(out))) return HapFrameError::BadCompression;
    return HapFrameError::None;
}

HapFrameError readChunked(std::span<const std::uint8_t> body, std::vector<std::uint8_t>& out) {
    Section instructions;
    std::span<const std::uint8_t> data;
    if (!readSection(body, instructions, data)) return HapFrameError::Truncated;
    if (instructions.type != kDecodeInstructions) return HapFrameError::BadChunkTable;
    std::span<const std::uint8_t> compressors, sizes, offsets;
    bool haveCompressors = false, haveSizes = false, haveOffsets = false;
    for (std::span<const std::uint8_t> rest = instructions.body; !rest.empty();) {
        Section s;
        // `rest` is both input and output: the input span is passed by value, and each section
        // read takes at least four bytes off it, so the loop ends.
        if (!readSection(rest, s, rest)) return HapFrameError::Truncated;
        switch (s.type) {
        case kChunkCompressors: compressors = s.body, haveCompressors = true; break;
        case kChunkSizes: sizes = s.body, haveSizes = true; break;
        case kChunkOffsets: offsets = s.body, haveOffsets = true; break;
        default: break; // sections added to the format later say nothing we need
        }
    }
    const std::size_t chunks = compressors.size();
    // One compressor byte per chunk, but four bytes per size and offset: three chunks need tables
    // of 3, 12 and 12 bytes. The offsets table may be absent.
    if (!haveCompressors || !haveSizes || chunks == 0 || chunks > kMaxChunks || sizes.size() != 4 * chunks ||
        (haveOffsets && offsets.size() != 4 * chunks))
        return HapFrameError::BadChunkTable;

    // Where each chunk's unpacked bytes go: their lengths first, so a table
    // that adds up to anything but the picture is refused before any copy.
    std::vector<std::size_t> lengths(chunks);
    std::size_t total = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t size = readLe(sizes.data() + 4 * i, 4);
        // Without offsets the chunks lie back to back: sizes 100 and 50 start at 0 and 100.
        const std::size_t offset = haveOffsets ? readLe(offsets.data() + 4 * i, 4) : next;
        if (offset > data.size() || size > data.size() - offset) return HapFrameError::ChunkOutOfBounds;
        next = offset + size;
        const auto chunk = data.subspan(offset, size);
        std::size_t length = size;
        if (compressors[i] == kStoredSnappy) {
            if (!snappy::GetUncompressedLength(reinterpret_cast<const char*>(chunk.data()), chunk.size(), &length))
                return HapFrameError::BadCompression;
        } else if (compressors[i] != kStoredPlain) {
            return HapFrameError::UnknownFormat;
        }
        // `total` never passes out.size(), so the subtraction cannot wrap; what is left is the
        // room for this chunk.
        if (length > out.size() - total) return HapFrameError::WrongSize;
        lengths[i] = length;
        total += length;
    }
    if (total != out.size()) return HapFrameError::WrongSize;
    // The second pass walks the same offsets again, now that every bound and length has been
    // checked, and packs the results in table order.
    next = 0;
    total = 0;
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t size = readLe(sizes.data() + 4 * i, 4);
        const std::size_t offset = haveOffsets ? readLe(offsets.data() + 4 * i, 4) : next;
        next = offset + size;
        if (auto e = unpack(compressors[i], data.subspan(offset, size), out.data() + total, lengths[i]); e != HapFrameError::None)
            return e;
        total += lengths[i];
    }
    return HapFrameError::None;
}

} // namespace

std::size_t hapTextureBytes(HapTextureFormat format, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
    // Partial blocks at the right and bottom edges count whole: 5 × 5 pixels take 2 × 2 blocks, 32
    // bytes in Dxt1 and 64 in the others.
    const std::size_t blocks = std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4);
    return blocks * (format == HapTextureFormat::Dxt1 ? 8u : 16u);
}

HapFrameError readHapFrame(std::span<const std::uint8_t> packet, int width, int height, HapFrame& out) {
    out.blocks.clear();
    Section top;
    std::span<const std::uint8_t> rest;
    if (!readSection(packet, top, rest)) return HapFrameError::Truncated;
    if (!formatOfType(top.type, out.format)) return HapFrameError::UnknownFormat;
    const std::size_t bytes = hapTextureBytes(out.format, width, height);
    if (bytes == 0) return HapFrameError::WrongSize;
    out.blocks.resize(bytes);
    const unsigned storage = top.type >> 4;
    const HapFrameError e = storage == kStoredChunked ? readChunked(top.body, out.blocks) : unpack(storage, top.body, out.blocks.data(), bytes);
    // A failed chunk may leave earlier ones written, so the partial picture is dropped; `format`
    // stays set.
    if (e != HapFrameError::None) out.blocks.clear();
    return e;
}

bool hapFormatOfTag(std::uint32_t codecTag, HapTextureFormat& format) {
    // The first character goes in the lowest byte, as FFmpeg's codec tags have it: 'Hap1' is
    // 0x31706148.
    const auto tag = [](char a, char b, char c, char d) {
        return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
               std::uint32_t(std::uint8_t(d)) << 24;
    };
    if (codecTag == tag('H', 'a', 'p', '1')) format = HapTextureFormat::Dxt1;
    else if (codecTag == tag('H', 'a', 'p', '5')) format = HapTextureFormat::Dxt5;
    else if (codecTag == tag('H', 'a', 'p', 'Y')) format = HapTextureFormat::YCoCgDxt5;
    else return false;
    return true;
}

} // namespace velmora
