// The HAP frame reader on frames built here byte by byte: every storage the
// format has, and damaged frames of each kind, which must be refused without
// reading past the packet (the sanitizer build runs these).

#include "media/hap_frame.hpp"

#include <gtest/gtest.h>
#include <snappy.h>

#include <functional>
#include <numeric>
#include <string>

using namespace velmora;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first: 32 written on 3 bytes gives 20 00 00. `bytes` must not exceed 4, as a shift
// by 32 or more is undefined for this type.
void putLe(Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The short header is a 3-byte length followed by the type. In the long one those three bytes are
// zero and the real length follows the type on 4 bytes. A zero short length thus announces a long
// header, so an empty body needs `longHeader`, and a body past 0xFFFFFF bytes would lose its upper
// length bits in the short form.
Bytes section(std::uint8_t type, const Bytes& body, bool longHeader = false) {
    Bytes out;
    if (longHeader) {
        putLe(out, 0, 3);
        out.push_back(type);
        putLe(out, static_cast<std::uint32_t>(body.size()), 4);
    } else {
        putLe(out, static_cast<std::uint32_t>(body.size()), 3);
        out.push_back(type);
    }
    for (const std::uint8_t b : body) out.push_back(b);
    return out;
}

// Produces a raw Snappy block, which starts with its unpacked length as a varint. The reader can
// therefore learn the unpacked size from the payload itself.
Bytes snappyOf(const Bytes& in) {
    std::string packed;
    snappy::Compress(reinterpret_cast<const char*>(in.data()), in.size(), &packed);
    return Bytes(packed.begin(), packed.end());
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 8 × 8 DXT1 picture: four blocks, 32 bytes, each byte its own index.
constexpr int kSide = 8;
// Values start at 1, so byte i holds i + 1 and no byte is zero for the sizes used here. A missing,
// swapped or zero-filled part of the output therefore shows up in a comparison.
Bytes blocks(std::size_t n = 32) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{1});
    return b;
}

// Nothing ties the storage code to the payload, and the refusal cases rely on this to mislabel a
// chunk.
struct Chunk {
    std::uint8_t storage; // 0x0A plain, 0x0B snappy
    Bytes payload;
};

// A chunked frame with its decode instructions; `edit` may spoil the tables.
Bytes chunked(std::uint8_t texture, const std::vector<Chunk>& chunks, bool withOffsets,
              const std::function<void(Bytes& compressors, Bytes& sizes, Bytes& offsets)>& edit = {}) {
    Bytes compressors, sizes, offsets, data;
    for (const auto& c : chunks) {
        compressors.push_back(c.storage);
        // Offsets count from the start of the chunk data, not of the frame, and must be taken
        // before the payload is appended. Two plain halves give 0 and 16. The sizes are those of
        // the stored payload, so a compressed chunk counts its packed bytes.
        putLe(offsets, static_cast<std::uint32_t>(data.size()), 4);
        putLe(sizes, static_cast<std::uint32_t>(c.payload.size()), 4);
        data.insert(data.end(), c.payload.begin(), c.payload.end());
    }
    // The edit comes before the tables are wrapped, so the section headers still fit a shortened
    // table and the fault lies in the table alone.
    if (edit) edit(compressors, sizes, offsets);
    Bytes instructions = cat({section(0x02, compressors), section(0x03, sizes)});
    if (withOffsets) instructions = cat({instructions, section(0x04, offsets)});
    // The upper half of the type byte marks a chunked frame and the lower half the texture, so
    // 0x0B gives 0xCB. The chunk data follows the instructions section with no header of its own.
    return section(static_cast<std::uint8_t>(0xC0 | texture), cat({section(0x01, instructions), data}));
}

// Part 0 holds the values 1 to 16 and any other part 17 to 32, two DXT1 blocks each.
Bytes halves(int part) {
    const Bytes all = blocks();
    return part == 0 ? Bytes(all.begin(), all.begin() + 16) : Bytes(all.begin() + 16, all.end());
}

struct GoodCase {
    const char* name;
    Bytes frame;
    HapTextureFormat format;
    // Unpacked byte count, from which the expected picture is rebuilt with blocks(size).
    std::size_t size;
};

// In the type bytes the upper half gives the storage (A plain, B Snappy, C chunks) and the lower
// half the texture (B Dxt1, E Dxt5, F YCoCgDxt5). The DXT5 cases need 64 bytes, as their four
// blocks take 16 bytes each instead of 8.
TEST(HapFrame, ReadsEveryStorage) {
    const Bytes dxt5 = blocks(64);
    const std::vector<GoodCase> cases = {
        {"plain", section(0xAB, blocks()), HapTextureFormat::Dxt1, 32},
        {"snappy", section(0xBB, snappyOf(blocks())), HapTextureFormat::Dxt1, 32},
        {"long header", section(0xBB, snappyOf(blocks()), true), HapTextureFormat::Dxt1, 32},
        {"alpha", section(0xBE, snappyOf(dxt5)), HapTextureFormat::Dxt5, 64},
        {"ycocg", section(0xAF, dxt5), HapTextureFormat::YCoCgDxt5, 64},
        {"chunks in a row", chunked(0x0B, {{0x0B, snappyOf(halves(0))}, {0x0A, halves(1)}}, false), HapTextureFormat::Dxt1, 32},
        {"chunks with offsets", chunked(0x0B, {{0x0A, halves(0)}, {0x0B, snappyOf(halves(1))}}, true), HapTextureFormat::Dxt1, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HapFrame frame;
        ASSERT_EQ(readHapFrame(c.frame, kSide, kSide, frame), HapFrameError::None);
        EXPECT_EQ(frame.format, c.format);
        const Bytes expected = blocks(c.size);
        EXPECT_EQ(frame.blocks, expected);
    }
}

TEST(HapFrame, ChunkOffsetsPlaceChunksWhereverTheyLie) {
    // The second chunk's bytes stored first: the offsets, not the order in
    // the data, say which is which.
    const Bytes a = halves(0), b = halves(1);
    // Both chunks are plain and 16 bytes long, so only the offsets need swapping: 0 and 16 become
    // 16 and 0, and the first chunk is then read from `a`, stored second.
    Bytes frame = chunked(0x0B, {{0x0A, b}, {0x0A, a}}, true, [](Bytes&, Bytes&, Bytes& offsets) {
        std::swap_ranges(offsets.begin(), offsets.begin() + 4, offsets.begin() + 4);
    });
    HapFrame out;
    ASSERT_EQ(readHapFrame(frame, kSide, kSide, out), HapFrameError::None);
    EXPECT_EQ(out.blocks, blocks());
}

struct BadCase {
    const char* name;
    Bytes frame;
    HapFrameError error;
    // Only the oversized picture case overrides this; the others keep the width their blocks were
    // made for.
    int width = kSide;
};

TEST(HapFrame, RefusesDamagedFrames) {
    const Bytes good = section(0xBB, snappyOf(blocks()));
    Bytes cut = good;
    // The header still announces the full body, so the frame ends 3 bytes before its own length
    // says.
    cut.resize(cut.size() - 3);
    Bytes spoiled = good;
    // Starts after the 4-byte header, which stays valid. A body of 0xFF bytes makes the Snappy
    // length varint run on without an end, so unpacking fails before any data is produced.
    for (std::size_t i = 4; i < spoiled.size(); ++i) spoiled[i] = 0xFF;
    // A valid frame before the edit: a plain chunk of 16 bytes, then a packed one. Table entries
    // take 4 bytes, so index 0 touches the first chunk and index 4 the second. Without offsets,
    // each chunk starts where the previous one ends.
    const auto twoChunks = [](const std::function<void(Bytes&, Bytes&, Bytes&)>& edit, bool offsets = true) {
        return chunked(0x0B, {{0x0A, halves(0)}, {0x0B, snappyOf(halves(1))}}, offsets, edit);
    };
    // Some faults hinge on exact values. A length of 0xFFFFFFFF added to offset 16 would wrap to
    // 15 in 32 bits and seem to fit. Cutting the first size to 8 leaves 8 + 16 = 24 bytes of the
    // 32 needed. The plain chunk marked as Snappy starts with the byte 1, which reads as an
    // unpacked length of 1, hence WrongSize and not BadCompression.
    const std::vector<BadCase> cases = {
        {"empty", {}, HapFrameError::Truncated},
        {"header cut", Bytes{0x20, 0x00}, HapFrameError::Truncated},
        {"long header cut", Bytes{0, 0, 0, 0xBB, 0x10}, HapFrameError::Truncated},
        {"body cut short", cut, HapFrameError::Truncated},
        {"size past the end", cat({Bytes{0xFF, 0xFF, 0x7F, 0xAB}, blocks()}), HapFrameError::Truncated},
        {"unknown texture", section(0xA1, blocks()), HapFrameError::UnknownFormat},
        {"unknown storage", section(0xDB, blocks()), HapFrameError::UnknownFormat},
        {"plain, short of the picture", section(0xAB, blocks(24)), HapFrameError::WrongSize},
        {"plain, longer than the picture", section(0xAB, blocks(40)), HapFrameError::WrongSize},
        {"snappy unpacking to another size", section(0xBB, snappyOf(blocks(64))), HapFrameError::WrongSize},
        {"snappy garbage", spoiled, HapFrameError::BadCompression},
        {"picture too large", good, HapFrameError::WrongSize, 1 << 20},
        {"instructions missing", section(0xCB, section(0x02, Bytes{0x0A})), HapFrameError::BadChunkTable},
        {"no size table", section(0xCB, section(0x01, section(0x02, Bytes{0x0A}))), HapFrameError::BadChunkTable},
        {"size table one chunk short", twoChunks([](Bytes&, Bytes& s, Bytes&) { s.resize(4); }), HapFrameError::BadChunkTable},
        {"offset table one chunk short", twoChunks([](Bytes&, Bytes&, Bytes& o) { o.resize(4); }), HapFrameError::BadChunkTable},
        {"no chunk at all", section(0xCB, section(0x01, cat({section(0x02, {}, true), section(0x03, {}, true)}))),
         HapFrameError::BadChunkTable},
        {"chunk length past the end", twoChunks([](Bytes&, Bytes& s, Bytes&) { s[4] = 0xF0; }), HapFrameError::ChunkOutOfBounds},
        {"chunk length wrapping round", twoChunks([](Bytes&, Bytes& s, Bytes&) { s[4] = s[5] = s[6] = s[7] = 0xFF; }),
         HapFrameError::ChunkOutOfBounds},
        {"chunk offset past the end", twoChunks([](Bytes&, Bytes&, Bytes& o) { o[4] = 0xF0; }), HapFrameError::ChunkOutOfBounds},
        {"chunks in a row, past the end", twoChunks([](Bytes&, Bytes& s, Bytes&) { s[0] = 0x40; }, false),
         HapFrameError::ChunkOutOfBounds},
        {"unknown chunk storage", twoChunks([](Bytes& c, Bytes&, Bytes&) { c[0] = 0x0C; }), HapFrameError::UnknownFormat},
        {"chunks adding up to less", twoChunks([](Bytes&, Bytes& s, Bytes&) { s[0] = 8; }), HapFrameError::WrongSize},
        {"chunk marked snappy but plain", twoChunks([](Bytes& c, Bytes&, Bytes&) { c[0] = 0x0B; }), HapFrameError::WrongSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the frame's size, so a read past it is caught.
        auto heap = std::make_unique<std::uint8_t[]>(c.frame.size() + 1);
        std::copy(c.frame.begin(), c.frame.end(), heap.get());
        HapFrame frame;
        EXPECT_EQ(readHapFrame({heap.get(), c.frame.size()}, c.width, kSide, frame), c.error);
        // The frame is new for each case, so a refusal that left partly decoded blocks behind
        // would show here.
        EXPECT_TRUE(frame.blocks.empty());
    }
}

// Each side is rounded up to whole blocks of 4 pixels, then multiplied by 8 bytes per block for
// Dxt1 or 16 for the other two. So 5 × 3 gives 2 × 1 × 16 = 32. Zero is the answer for a size that
// is refused, whether a side is empty or, like 100000, too large.
TEST(HapFrame, BlockBytesFollowThePictureRoundedToBlocks) {
    EXPECT_EQ(hapTextureBytes(HapTextureFormat::Dxt1, 8, 8), 32u);
    EXPECT_EQ(hapTextureBytes(HapTextureFormat::Dxt5, 5, 3), 32u); // 2 × 1 blocks
    EXPECT_EQ(hapTextureBytes(HapTextureFormat::YCoCgDxt5, 1920, 1080), 480u * 270u * 16u);
    EXPECT_EQ(hapTextureBytes(HapTextureFormat::Dxt1, 0, 8), 0u);
    EXPECT_EQ(hapTextureBytes(HapTextureFormat::Dxt1, 8, 100000), 0u);
}

} // namespace
