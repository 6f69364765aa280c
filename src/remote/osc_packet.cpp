/*
 * Turns a datagram into a flat list of OSC messages, and reply values into the bytes of one
 * message. Unpacking walks nested bundles recursively, checks the framing of each element, then
 * leaves a plain message to liblo. Every step appends to the same OscPacket, so messages already
 * read survive a later malformed element, which only raises the counter.
 */
#include "remote/osc_packet.hpp"

#include <lo/lo.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

// The terminating zero is part of the tag, so all eight bytes are compared.
constexpr char kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
constexpr std::size_t kBundleHeader = 16; // the tag and the 8-byte time tag

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Copying bytes avoids a misaligned load, which is undefined behaviour for an 8-byte type on a
// 4-byte boundary.
template <class T> T read(const void* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void readMessage(const unsigned char* data, std::size_t size, OscPacket& out) {
    // liblo converts the arguments in place: it gets a copy, as the caller's
    // bytes stay theirs.
    std::vector<unsigned char> copy(data, data + size);
    int result = 0;
    // The smart pointer frees the message on every way out, including an exception while the
    // arguments are copied.
    const std::unique_ptr<std::remove_pointer_t<lo_message>, void (*)(lo_message)> message(
        lo_message_deserialise(copy.data(), copy.size(), &result), lo_message_free);
    if (!message) {
        ++out.malformed;
        return;
    }
    OscMessage m;
    // Deserialising checked that the path is a terminated string inside the data.
    m.path = reinterpret_cast<const char*>(copy.data());
    const char* types = lo_message_get_types(message.get());
    const int count = lo_message_get_argc(message.get());
    lo_arg** argv = lo_message_get_argv(message.get());
    for (int i = 0; i < count; ++i) {
        OscArgument a;
        a.type = types[i];
        // liblo packs arguments at 4-byte boundaries, under the alignment of
        // its own argument union: read the bytes, not the union.
        const void* at = argv[i];
        switch (a.type) {
        case LO_INT32: a.number = read<std::int32_t>(at); break;
        case LO_INT64: a.number = static_cast<double>(read<std::int64_t>(at)); break;
        case LO_FLOAT: a.number = read<float>(at); break;
        case LO_DOUBLE: a.number = read<double>(at); break;
        case LO_TRUE: a.number = 1.0; break;
        case LO_FALSE: a.number = 0.0; break;
        // Strings, blobs and other types keep their letter with number 0, so the argument count
        // and positions stay true.
        default: break;
        }
        m.arguments.push_back(a);
    }
    out.messages.push_back(std::move(m));
}

void readElement(const unsigned char* data, std::size_t size, int depth, OscPacket& out) {
    if (size >= sizeof kBundleTag && std::memcmp(data, kBundleTag, sizeof kBundleTag) == 0) {
        // The datagram itself is depth 0, so bundles at depths 0 to 7 are opened and one at depth
        // 8 is refused, which bounds the recursion.
        if (depth >= kMaxBundleDepth || size < kBundleHeader) {
            ++out.malformed;
            return;
        }
        std::size_t at = kBundleHeader;
        // A bundle of just its 16-byte header skips the loop: no messages, nothing malformed.
        while (at < size) {
            if (size - at < 4) {
                ++out.malformed;
                return;
            }
            const std::uint32_t length = bigEndian32(data + at);
            at += 4;
            // Comparing with the bytes left, rather than adding to the offset, cannot overflow.
            // Once a length is wrong the next element cannot be located, so the rest of this
            // bundle is dropped.
            if (length == 0 || length % 4 != 0 || length > size - at) {
                ++out.malformed;
                return;
            }
            // A bad element inside a sound length is counted by the call, and the loop goes on
            // with its sibling.
            readElement(data + at, length, depth + 1, out);
            at += length;
        }
        return;
    }
    // Checked before data[0] is read, as an empty datagram arrives here too.
    if (size == 0 || size % 4 != 0 || data[0] != '/') {
        ++out.malformed;
        return;
    }
    readMessage(data, size, out);
}

} // namespace

OscPacket unpackOscPacket(const void* data, std::size_t size) {
    OscPacket out;
    if (!data) {
        ++out.malformed;
        return out;
    }
    readElement(static_cast<const unsigned char*>(data), size, 0, out);
    return out;
}

std::vector<char> packOscMessage(const std::string& path, const std::vector<OscReplyValue>& values) {
    const std::unique_ptr<std::remove_pointer_t<lo_message>, void (*)(lo_message)> message(lo_message_new(), lo_message_free);
    for (const OscReplyValue& v : values) {
        // The conversion cuts the fraction: 2.9 is sent as 2.
        if (v.type == 'i') lo_message_add_int32(message.get(), static_cast<std::int32_t>(v.number));
        else if (v.type == 'f') lo_message_add_float(message.get(), static_cast<float>(v.number));
        else lo_message_add_string(message.get(), v.text.c_str());
    }
    std::size_t size = 0;
    void* bytes = lo_message_serialise(message.get(), path.c_str(), nullptr, &size);
    if (!bytes) return {};
    std::vector<char> out(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
    // liblo allocated the buffer with malloc because it was given none, so it is released with
    // free.
    std::free(bytes);
    return out;
}

} // namespace velmora
