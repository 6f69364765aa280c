/*
 * Draws 128 random bits from a per-thread engine, fixes the version and variant bits and writes
 * them as grouped hexadecimal text.
 */
#include "scene/uuid.hpp"

#include <cstdint>
#include <random>

namespace velmora {

std::string newUuid() {
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seq);
    }();
    std::uint64_t hi = engine();
    std::uint64_t lo = engine();
    // Bits 12 to 15 of hi are cleared and set to 4, the first digit of the third group.
    hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL; // version 4
    // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL; // RFC 4122 variant

    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    auto put = [&](std::uint64_t value, int nibbles) {
        // Highest nibble first, which keeps leading zeros: put(0x0a, 2) writes "0a".
        for (int i = nibbles - 1; i >= 0; --i) out.push_back(digits[(value >> (i * 4)) & 0xF]);
    };
    put(hi >> 32, 8);
    out.push_back('-');
    put((hi >> 16) & 0xFFFF, 4);
    out.push_back('-');
    put(hi & 0xFFFF, 4);
    out.push_back('-');
    put(lo >> 48, 4);
    out.push_back('-');
    put(lo & 0xFFFFFFFFFFFFULL, 12);
    return out;
}

} // namespace velmora
