#pragma once
// Soundtrack analyses kept on disk between runs, so that reopening a show does
// not decode and analyse its soundtrack again.
//
// One entry per soundtrack path, in a folder the caller chooses (the program
// uses "soundtracks" inside the per-user media cache, which the version
// refresh empties). An entry is valid for one state of its file: the file's
// absolute path, size and modification time form its key, stored inside the
// entry and compared on every read. The entry's name is a hash of the path
// only, so a changed file overwrites its old entry instead of leaving it
// behind.
//
// Entries are outside input: any fault (wrong magic, version, byte order or
// key, sizes that disagree with each other or with the file's length, a bad
// checksum, a non-finite value) makes the entry count as absent; it is then
// replaced after a fresh analysis. Nothing here throws, and a folder that
// cannot be written only costs the saving.
//
// Entry layout, every number in the writing machine's byte order:
//   0  8 bytes  magic "VLMSNDA\0"
//   8  u32      format version (kSoundtrackCacheFormatVersion)
//  12  u32      byte-order mark 0x01020304 (another order reads as a fault)
//  16  u32      waveform samples per frame, 20 u32 spectrum bins per frame
//  24  u64      file size          } the key, with the path below
//  32  i64      modification time, nanoseconds since the file clock's epoch
//  40  u64      path length in bytes
//  48  u64      frame count
//  56  f64      duration, 64 f64 frame rate
//  72  path bytes (the platform's native form)
//      bass, mid, treble, amplitude, kick: frame count f64 each
//      waveform (f32, samples per frame × frames), spectrum (f32, bins × frames)
//  end u32      CRC-32 (IEEE, as zlib's) of every byte before it
//
// Threading: a SoundtrackDiskCache holds only its folder; any thread may call
// it. Two writers of one entry (two windows, the program and velmora-cli) each
// write a private temporary file and rename it over the entry, so a reader
// sees one whole entry or the other, never a mix.

#include "audio/soundtrack_analysis.hpp"
#include "media/soundtrack_loader.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmora {

// The sub-folder of the per-user media cache that holds the entries.
inline constexpr std::string_view kSoundtrackCacheFolderName = "soundtracks";

// Raised whenever the layout or what the analysis computes changes: entries
// written by other versions are then ignored and replaced.
inline constexpr std::uint32_t kSoundtrackCacheFormatVersion = 1;

// Offsets inside an entry, for readers of the layout above.
inline constexpr std::size_t kSoundtrackCacheHeaderBytes = 72;
inline constexpr std::size_t kSoundtrackCacheVersionOffset = 8;
inline constexpr std::size_t kSoundtrackCacheFrameCountOffset = 48;

// The state of a soundtrack file an entry is valid for.
struct SoundtrackFileKey {
    std::string path;            // absolute and lexically normal, native bytes
    std::uint64_t size = 0;      // bytes
    std::int64_t modified = 0;   // last write time, nanoseconds
    bool operator==(const SoundtrackFileKey&) const = default;
};

// The key of the file as it is now; null when it is not a regular file or
// cannot be examined.
std::optional<SoundtrackFileKey> soundtrackFileKey(const std::filesystem::path& file);

class SoundtrackDiskCache {
public:
    // An empty folder gives a cache that holds nothing and saves nothing.
    explicit SoundtrackDiskCache(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    // Where the entry for this key's path lives (whether or not it exists).
    std::filesystem::path entryPath(const SoundtrackFileKey& key) const;

    // The curves saved for exactly this key, or null (no entry, or one that is
    // stale or faulty).
    std::optional<SoundtrackCurves> load(const SoundtrackFileKey& key) const;
    // Saves the curves for the key, creating the folder if needed; false when
    // they could not be saved (the entry on disk is then unchanged).
    bool store(const SoundtrackFileKey& key, const SoundtrackCurves& curves) const;

private:
    std::filesystem::path folder_;
};

// What `load` makes of an entry's bytes, here already in memory.
std::optional<SoundtrackCurves> readSoundtrackCacheEntry(std::span<const std::uint8_t> entry,
                                                       const SoundtrackFileKey& key);

// `analyse` (analyseSoundtrack by default) with the disk cache in front of it:
// an entry for the file's current state gives the analysis at once, without
// decoding; otherwise the file is analysed and a successful analysis is saved,
// unless the file changed while it ran. Failures and cancelled runs are never
// saved. An empty cache folder runs `analyse` alone. Runs on the calling
// thread, like `analyse`.
SoundtrackOutcome cachedAnalyseSoundtrack(const std::string& path, std::stop_token stop,
                                          const SoundtrackProgress& progress,
                                          const std::filesystem::path& cacheFolder,
                                          const SoundtrackLoader::AnalyseFunction& analyse = analyseSoundtrack);

} // namespace velmora
