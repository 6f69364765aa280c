// A soundtrack analysis entry of the disk cache read back from memory, then
// turned into the analysis the program would use, beat grid included.
//
// An entry counts only for the key stored inside it and with a good checksum,
// which a fuzzer would hardly ever forge. So each input is read twice: as it
// is, against the key its own header names, then with its checksum made
// right, so that everything behind the checksum is reached too.

#include "fuzz_input.hpp"

#include "media/soundtrack_disk_cache.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

// CRC-32 as zlib computes it, which is what entries are sealed with.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int b = 0; b < 8; ++b) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) crc = (crc >> 8) ^ table[(crc ^ b) & 0xFFu];
    return ~crc;
}

// The key an entry names (file size at 24, time at 32, path length at 40 and
// the path after the header), or an empty one when the entry is too short to
// name one.
SoundtrackFileKey keyNamedBy(std::span<const std::uint8_t> entry) {
    SoundtrackFileKey key;
    if (entry.size() < kSoundtrackCacheHeaderBytes) return key;
    std::uint64_t pathBytes = 0;
    std::memcpy(&key.size, entry.data() + 24, sizeof key.size);
    std::memcpy(&key.modified, entry.data() + 32, sizeof key.modified);
    std::memcpy(&pathBytes, entry.data() + 40, sizeof pathBytes);
    const std::size_t available = entry.size() - kSoundtrackCacheHeaderBytes;
    key.path.assign(reinterpret_cast<const char*>(entry.data()) + kSoundtrackCacheHeaderBytes,
                    std::min<std::uint64_t>(pathBytes, available));
    return key;
}

void use(const std::optional<SoundtrackCurves>& curves) {
    if (!curves) return;
    try {
        // As the cache's reader does on a hit.
        const auto analysis = std::make_shared<const SoundtrackAnalysis>(*curves);
        analysis->beatGrid();
        AudioFeatures features;
        for (const double t : {0.0, analysis->duration() * 0.5, analysis->duration()}) analysis->fillFeatures(t, features);
    } catch (const std::exception&) {
        // Curves the analysis refuses: analysed afresh in the program.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> entry = fuzz::bytesOf(data, size);
    const SoundtrackFileKey key = keyNamedBy(entry);
    use(readSoundtrackCacheEntry(entry, key));

    if (size < 4) return 0;
    std::vector<std::uint8_t> sealed(entry.begin(), entry.end());
    const std::uint32_t crc = crc32(std::span(sealed).first(size - 4));
    std::memcpy(sealed.data() + size - 4, &crc, sizeof crc);
    use(readSoundtrackCacheEntry(sealed, key));
    return 0;
}
