#pragma once
// What the fuzz targets share: the fuzzer's bytes in the forms the readers
// take them, and the report of a finding that no sanitizer would notice.
//
// libFuzzer hands each input in a heap block of exactly its size, so a reader
// that strays past the end of a file in memory is caught by AddressSanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace velmora::fuzz {

inline std::span<const std::uint8_t> bytesOf(const std::uint8_t* data, std::size_t size) { return {data, size}; }

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A fault only the target can see (a broken round trip, a picture whose
// rows disagree with its size): stops the run as a crash would, so that
// libFuzzer keeps the input.
[[noreturn]] inline void finding(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "==FUZZ FINDING== %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Reads both ends of `rows` rows of `rowBytes` bytes, `stride` apart, as a
// texture upload would read the whole rows: AddressSanitizer then sees a
// picture whose memory is smaller than it claims.
inline void touchRows(const std::uint8_t* first, std::ptrdiff_t stride, int rows, std::size_t rowBytes) {
    if (rowBytes == 0) return;
    volatile std::uint8_t sink = 0;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* row = first + y * stride;
        sink = static_cast<std::uint8_t>(sink + row[0] + row[rowBytes - 1]);
    }
}

} // namespace velmora::fuzz
