#pragma once

// OSC packets as a client sends them, serialised by liblo itself.

#include <lo/lo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

using Bytes = std::vector<unsigned char>;

// `build` adds the arguments to the message.
template <class Build> Bytes oscMessage(const char* path, Build build) {
    lo_message m = lo_message_new();
    build(m);
    std::size_t size = 0;
    void* data = lo_message_serialise(m, path, nullptr, &size);
    Bytes out(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    std::free(data);
    lo_message_free(m);
    return out;
}

inline Bytes oscFloat(const char* path, float v) {
    return oscMessage(path, [v](lo_message m) { lo_message_add_float(m, v); });
}

// A bundle around already serialised elements, framed by hand.
inline Bytes oscBundle(const std::vector<Bytes>& elements) {
    Bytes out = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const Bytes& e : elements) {
        const auto n = static_cast<std::uint32_t>(e.size());
        out.push_back(static_cast<unsigned char>(n >> 24));
        out.push_back(static_cast<unsigned char>(n >> 16));
        out.push_back(static_cast<unsigned char>(n >> 8));
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

} // namespace velmora::testing
