/*
 * Finds how a stored picture must be turned and mirrored to stand upright, from an FFmpeg display
 * matrix, a JPEG's EXIF data or a HEIF file's item properties. The sources are brought to one
 * form: an optional left-for-right mirror first, then 0 to 3 counter-clockwise quarter turns.
 * then() chains two of these, and displayedSize() applies the result to the dimensions. The byte
 * parsers check lengths as they go, and a missing or malformed structure generally leaves the
 * picture upright.
 */
#include "media/picture_orientation.hpp"

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// Only the upper-left 2x2 part is used, and its scale cancels out in the angle. With a = 0, b =
// 65536, c = -65536, d = 0 the determinant is positive, the angle is -90 degrees, and -1 turn
// becomes 3.
PictureOrientation PictureOrientation::fromDisplayMatrix(const std::int32_t m[9]) {
    // A determinant below zero mirrors; mirrored back, the first column
    // gives the angle (FFmpeg's av_display_rotation_get, counter-clockwise).
    // FFmpeg's mirror comes after the turn: before it, the turn goes the
    // other way.
    const double a = m[0], b = m[1], c = m[3], d = m[4];
    PictureOrientation o;
    o.mirror = a * d - b * c < 0;
    const double sa = o.mirror ? -a : a;
    const double sc = o.mirror ? -c : c;
    const double degrees = std::atan2(sc, sa) * 180.0 / M_PI;
    long turns = std::lround((o.mirror ? -degrees : degrees) / 90.0) % 4;
    // The remainder keeps the sign of the angle in C++, so -1 has to be brought back to 3.
    if (turns < 0) turns += 4;
    o.quarterTurns = static_cast<int>(turns);
    return o;
}

// EXIF 6 needs a quarter turn clockwise, written as 3 counter-clockwise. Values outside 1 to 8
// count as upright.
PictureOrientation PictureOrientation::fromExif(int orientation) {
    // 1 upright, 2 mirrored, 3 half turn, 4 mirrored top for bottom, 5 mirrored
    // and turned a quarter clockwise... the stored picture seen from the
    // viewer's side; the turn given here brings it upright.
    switch (orientation) {
    case 2: return {0, true};
    case 3: return {2, false};
    case 4: return {2, true};
    case 5: return {1, true};
    case 6: return {3, false};
    case 7: return {3, true};
    case 8: return {1, false};
    default: return {};
    }
}

// A quarter turn followed by a mirror: {1, false}.then({0, true}) has first = -1 and gives {3,
// true}. Two mirrors cancel out.
PictureOrientation PictureOrientation::then(PictureOrientation next) const {
    // A mirror after k turns equals k turns the other way after a mirror.
    PictureOrientation r;
    r.mirror = mirror != next.mirror;
    const int first = next.mirror ? -quarterTurns : quarterTurns;
    // The second addition and remainder keep the result in 0 to 3 when `first` is negative.
    r.quarterTurns = ((first + next.quarterTurns) % 4 + 4) % 4;
    return r;
}

// Only ever enlarges a side, so no stored pixel rows or columns are lost: 720x576 at 16:15 becomes
// 768x576, and 100x100 at 0.5 becomes 100x200. An aspect that is zero, negative or not finite is
// taken as square.
std::pair<int, int> displayedSize(int width, int height, double sampleAspect, PictureOrientation orientation) {
    if (std::isfinite(sampleAspect) && sampleAspect > 0.0 && std::abs(sampleAspect - 1.0) > 1e-6) {
        if (sampleAspect > 1.0) {
            width = static_cast<int>(std::lround(width * sampleAspect));
        } else {
            height = static_cast<int>(std::lround(height / sampleAspect));
        }
    }
    // Comes after the aspect correction, because the sample aspect describes the stored picture,
    // before its turn.
    if (orientation.swapsSides()) std::swap(width, height);
    return {width, height};
}

namespace {

// Reads integers in either byte order, big-endian unless `little` is set; a read past the end
// gives nullopt. The bytes are only viewed and must outlive the reader.
struct Reader {
    std::span<const std::uint8_t> bytes;
    bool little = false;
    std::optional<std::uint32_t> u16(std::size_t at) const {
        if (at + 2 > bytes.size()) return std::nullopt;
        return little ? bytes[at] | bytes[at + 1] << 8 : bytes[at] << 8 | bytes[at + 1];
    }
    std::optional<std::uint32_t> u32(std::size_t at) const {
        const auto hi = u16(at), lo = u16(at + 2);
        if (!hi || !lo) return std::nullopt;
        // `hi` and `lo` are named for big-endian order; in little-endian data the first half read
        // is the low one.
        return little ? (*lo << 16 | *hi) : (*hi << 16 | *lo);
    }
};

// `tiff` must start at the byte order mark, since the offsets inside count from there. Returns 1,
// upright, when the tag is absent or the data ends early.
int tiffOrientation(std::span<const std::uint8_t> tiff) {
    Reader r{tiff};
    if (tiff.size() < 8) return 1;
    if (tiff[0] == 'I' && tiff[1] == 'I') r.little = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    const auto ifd = r.u32(4);
    if (!ifd) return 1;
    const auto count = r.u16(*ifd);
    if (!count) return 1;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries, so entry 2 starts 26 bytes
        // after the directory does.
        const std::size_t entry = *ifd + 2 + 12 * static_cast<std::size_t>(i);
        const auto tag = r.u16(entry);
        if (!tag) return 1;
        // The value field starts 8 bytes into the entry, after tag, type and count; a 16-bit value
        // takes its first two bytes in both byte orders.
        if (*tag == 0x0112) return static_cast<int>(r.u16(entry + 8).value_or(1));
    }
    return 1;
}

} // namespace

int jpegExifOrientation(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8) return 1;
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xff) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xda || marker == 0xd9) break; // the pictures start: no EXIF before them
        const std::size_t length = bytes[at + 2] << 8 | bytes[at + 3];
        // The length includes its own two bytes but not the marker: 16 means a body of 14 bytes
        // and the next marker 18 bytes on. Less than 2 would make the body size wrap around.
        if (length < 2 || at + 2 + length > bytes.size()) break;
        const auto body = bytes.subspan(at + 4, length - 2);
        // Other data, such as XMP, can use the same marker, so the signature is checked and the
        // search goes on when it differs.
        if (marker == 0xe1 && body.size() > 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0) return tiffOrientation(body.subspan(6));
        at += 2 + length;
    }
    return 1;
}

namespace {

// Both members point into the parsed bytes, so a Box is cheap to copy but must not outlive them.
struct Box {
    std::string_view type;
    std::span<const std::uint8_t> body;
};

// The boxes in `data`, in order; stops at the first one that does not fit.
std::vector<Box> boxes(std::span<const std::uint8_t> data) {
    std::vector<Box> out;
    Reader r{data};
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        std::uint64_t size = *r.u32(at);
        std::size_t header = 8;
        // A size of 1 announces a 64-bit size after the type, and 0 a box that runs to the end of
        // the data.
        if (size == 1) {
            if (at + 16 > data.size()) break;
            size = std::uint64_t{*r.u32(at + 8)} << 32 | *r.u32(at + 12);
            header = 16;
        } else if (size == 0) {
            size = data.size() - at;
        }
        // Requiring at least the header size also makes `at` advance on every pass, so the loop
        // ends. Comparing with what remains avoids an overflow from a huge 64-bit size.
        if (size < header || size > data.size() - at) break;
        out.push_back({std::string_view(reinterpret_cast<const char*>(data.data() + at + 4), 4),
                       data.subspan(at + header, static_cast<std::size_t>(size) - header)});
        at += static_cast<std::size_t>(size);
    }
    return out;
}

// The first direct child of that type; nested boxes are not searched.
std::optional<Box> child(std::span<const std::uint8_t> data, std::string_view type) {
    for (const Box& b : boxes(data))
        if (b.type == type) return b;
    return std::nullopt;
}

} // namespace

// Goes from the primary item's number (pitm) to its list of property indices (ipma), then to the
// properties themselves (ipco), chaining turns and mirrors in the order listed.
PictureOrientation heifOrientation(std::span<const std::uint8_t> bytes) {
    const auto meta = child(bytes, "meta");
    if (!meta || meta->body.size() < 4) return {};
    const auto inMeta = meta->body.subspan(4); // a full box: version and flags first
    const auto pitm = child(inMeta, "pitm");
    const auto iprp = child(inMeta, "iprp");
    if (!pitm || !iprp || pitm->body.size() < 6) return {};
    Reader pr{pitm->body};
    // Version 0 stores a 16-bit item number, later ones 32 bits. The size test above covers the
    // short read; the long one may fail and then gives 0.
    const std::uint32_t primary = pitm->body[0] == 0 ? *pr.u16(4) : pr.u32(4).value_or(0);
    const auto ipco = child(iprp->body, "ipco");
    if (!ipco) return {};
    const std::vector<Box> properties = boxes(ipco->body);
    PictureOrientation result;
    for (const Box& ipma : boxes(iprp->body)) {
        if (ipma.type != "ipma" || ipma.body.size() < 8) continue;
        Reader r{ipma.body};
        const std::uint8_t version = ipma.body[0];
        const bool wideIndex = (ipma.body[3] & 1) != 0;
        const std::uint32_t entries = *r.u32(4);
        std::size_t at = 8;
        // The entry count comes from the file, but each pass moves `at` forward and a read past
        // the end returns, so the box size bounds the loop.
        for (std::uint32_t e = 0; e < entries; ++e) {
            const auto item = version < 1 ? r.u16(at) : r.u32(at);
            at += version < 1 ? 2 : 4;
            if (!item || at >= ipma.body.size()) return result;
            const std::uint8_t count = ipma.body[at++];
            for (std::uint8_t k = 0; k < count; ++k) {
                std::uint32_t index = 0;
                if (wideIndex) {
                    const auto v = r.u16(at);
                    if (!v) return result;
                    // The top bit is a flag, not part of the index; likewise in the short form,
                    // where 0x83 means property 3, stored at properties[2].
                    index = *v & 0x7fff;
                    at += 2;
                } else {
                    if (at >= ipma.body.size()) return result;
                    index = ipma.body[at++] & 0x7f;
                }
                // Indices count from 1, and 0 means no property. Entries of other items are
                // skipped only here, after `at` has moved past them, or the next entry would be
                // misread.
                if (*item != primary || index == 0 || index > properties.size()) continue;
                const Box& p = properties[index - 1];
                if (p.body.empty()) continue;
                // irot counts quarter turns counter-clockwise, as quarterTurns does, so its low
                // two bits are used unchanged.
                if (p.type == "irot") result = result.then({p.body[0] & 3, false});
                // Axis 0 is vertical: left for right. Axis 1 is horizontal:
                // top for bottom, a mirror and a half turn.
                if (p.type == "imir") result = result.then((p.body[0] & 1) ? PictureOrientation{2, true} : PictureOrientation{0, true});
            }
        }
    }
    return result;
}

} // namespace velmora
