/*
 * Saves soundtrack curves as checksummed binary entries and gives them back only when the checks
 * on them pass. cachedAnalyseSoundtrack takes the file's key first, tries load, and on a miss runs
 * the analysis and hands its curves to store. Reading from disk and from memory both end in the
 * stream form of readEntry, which goes from cheap header checks to the curves and last the
 * checksum. writeEntry and readEntry must keep the same order of fields and curves, since the
 * bytes carry no names. load and store turn exceptions into null or false.
 */
#include "media/soundtrack_disk_cache.hpp"

extern "C" {
#include <libavutil/crc.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <random>
#include <span>
#include <streambuf>
#include <system_error>
#include <vector>

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr std::array<char, 8> kMagic = {'V', 'L', 'M', 'S', 'N', 'D', 'A', '\0'};
// Written as a native number, so a machine of the opposite byte order reads it as 0x04030201 and
// refuses the entry.
constexpr std::uint32_t kByteOrderMark = 0x01020304;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kCurveCount = 5;
// A frame takes one double in each of the five curves, 40 bytes, plus its waveform and spectrum
// floats.
constexpr std::size_t kBytesPerFrame = kCurveCount * sizeof(double) +
                                       WAVEFORM_SAMPLES_PER_FRAME * sizeof(float) +
                                       SPECTRUM_BINS_PER_FRAME * sizeof(float);
// The longest track the analysis accepts, in frames (about 15 MB of entry):
// a forged header cannot make us allocate or compute more than a real entry
// would, and the size arithmetic below never overflows.
constexpr std::uint64_t kMaxPathBytes = 64 * 1024;
constexpr double kMaxEntrySeconds = kMaxSoundtrackSeconds + kDurationPaddingAllowance;
// The cast drops a part frame; adding 2 makes up for it and leaves at least one whole frame to
// spare.
constexpr std::uint64_t kMaxFrames = static_cast<std::uint64_t>(kMaxEntrySeconds * kSoundtrackFrameRate) + 2;

static_assert(sizeof(double) == 8 && sizeof(float) == 4, "the entry layout assumes IEEE single and double");

// The running CRC-32, in zlib's convention (initial and final inversion).
class Crc32 {
public:
    void add(const void* data, std::size_t bytes) {
        // The state carries over from call to call, so the sum depends on the bytes and their
        // order, not on how they are cut into calls. av_crc does no inversion itself: the start
        // value and value() do it.
        state_ = av_crc(table_, state_, static_cast<const std::uint8_t*>(data), bytes);
    }
    std::uint32_t value() const { return state_ ^ 0xFFFFFFFFu; }

private:
    const AVCRC* table_ = av_crc_get_table(AV_CRC_32_IEEE_LE);
    std::uint32_t state_ = 0xFFFFFFFFu;
};

// FNV-1a, 64 bits: spreads paths over entry names; collisions only cost an
// entry, since the key inside is compared anyway.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // Without the cast, a byte above 0x7f would be sign-extended where char is signed and
        // change the upper bits too, giving another entry name.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex(std::uint64_t v, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(static_cast<std::size_t>(digits), '0');
    // Fills from the right, four bits a digit: 0x2f in 4 digits gives "002f". Too few digits would
    // lose the high ones.
    for (int i = digits - 1; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 0xf];
    return out;
}

std::uint64_t expectedEntryBytes(std::uint64_t pathBytes, std::uint64_t frames) {
    // With no path and no frames this is 72 + 4 = 76 bytes, the smallest length readEntry lets
    // through.
    return kSoundtrackCacheHeaderBytes + pathBytes + frames * kBytesPerFrame + kChecksumBytes;
}

struct Header {
    std::array<char, 8> magic{};
    std::uint32_t version = 0;
    std::uint32_t byteOrder = 0;
    std::uint32_t waveformPerFrame = 0;
    std::uint32_t spectrumPerFrame = 0;
    std::uint64_t fileSize = 0;
    std::int64_t modified = 0;
    std::uint64_t pathBytes = 0;
    std::uint64_t frames = 0;
    double duration = 0.0;
    double frameRate = 0.0;
};

// Field by field, so the layout owes nothing to the compiler's padding.
template <typename T>
void put(std::array<char, kSoundtrackCacheHeaderBytes>& out, std::size_t& at, const T& v) {
    // Copies bytes, so a field needs no alignment at its offset. There is no bounds check: the
    // fields together must fit the header array.
    std::memcpy(out.data() + at, &v, sizeof v);
    at += sizeof v;
}

template <typename T>
void take(const std::array<char, kSoundtrackCacheHeaderBytes>& in, std::size_t& at, T& v) {
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
}

// The fields add up to 8 + 4 * 4 + 4 * 8 + 2 * 8 = 72 bytes, exactly the array. A field added here
// needs the same place in decodeHeader, a larger kSoundtrackCacheHeaderBytes and a new format
// version.
std::array<char, kSoundtrackCacheHeaderBytes> encodeHeader(const Header& h) {
    std::array<char, kSoundtrackCacheHeaderBytes> out{};
    std::size_t at = 0;
    put(out, at, h.magic);
    put(out, at, h.version);
    put(out, at, h.byteOrder);
    put(out, at, h.waveformPerFrame);
    put(out, at, h.spectrumPerFrame);
    put(out, at, h.fileSize);
    put(out, at, h.modified);
    put(out, at, h.pathBytes);
    put(out, at, h.frames);
    put(out, at, h.duration);
    put(out, at, h.frameRate);
    return out;
}

Header decodeHeader(const std::array<char, kSoundtrackCacheHeaderBytes>& in) {
    Header h;
    std::size_t at = 0;
    take(in, at, h.magic);
    take(in, at, h.version);
    take(in, at, h.byteOrder);
    take(in, at, h.waveformPerFrame);
    take(in, at, h.spectrumPerFrame);
    take(in, at, h.fileSize);
    take(in, at, h.modified);
    take(in, at, h.pathBytes);
    take(in, at, h.frames);
    take(in, at, h.duration);
    take(in, at, h.frameRate);
    return h;
}

// Reads exactly `bytes` bytes, adding them to the checksum.
bool readChecked(std::istream& in, Crc32& crc, void* into, std::size_t bytes) {
    // An empty vector may hand over a null pointer; returning here keeps it away from the stream
    // and the checksum.
    if (bytes == 0) return true;
    in.read(static_cast<char*>(into), static_cast<std::streamsize>(bytes));
    if (static_cast<std::size_t>(in.gcount()) != bytes) return false;
    crc.add(into, bytes);
    return true;
}

template <typename T>
bool readArray(std::istream& in, Crc32& crc, std::vector<T>& into, std::size_t count) {
    // Memory is taken before any byte is read. That is bounded because readEntry has already
    // matched the frame count with the entry's length.
    into.resize(count);
    if (!readChecked(in, crc, into.data(), count * sizeof(T))) return false;
    // A NaN or an infinity refuses the entry even when its checksum is right.
    return std::all_of(into.begin(), into.end(), [](T v) { return std::isfinite(v); });
}

void writeChecked(std::ofstream& out, Crc32& crc, const void* data, std::size_t bytes) {
    if (bytes == 0) return;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    crc.add(data, bytes);
}

template <typename T>
void writeArray(std::ofstream& out, Crc32& crc, const std::vector<T>& values) {
    writeChecked(out, crc, values.data(), values.size() * sizeof(T));
}

// An entry of `length` bytes, read from its start.
std::optional<SoundtrackCurves> readEntry(std::istream& in, std::uintmax_t length, const SoundtrackFileKey& key) {
    // Both bounds come from the length alone, before anything is read: room for at least a header
    // and a checksum, and no more than the longest path and track allowed.
    if (length < kSoundtrackCacheHeaderBytes + kChecksumBytes || length > expectedEntryBytes(kMaxPathBytes, kMaxFrames))
        return std::nullopt;
    Crc32 crc;
    std::array<char, kSoundtrackCacheHeaderBytes> raw{};
    if (!readChecked(in, crc, raw.data(), raw.size())) return std::nullopt;
    const Header h = decodeHeader(raw);
    if (h.magic != kMagic || h.version != kSoundtrackCacheFormatVersion || h.byteOrder != kByteOrderMark ||
        h.waveformPerFrame != WAVEFORM_SAMPLES_PER_FRAME || h.spectrumPerFrame != SPECTRUM_BINS_PER_FRAME)
        return std::nullopt;
    // The order matters: both counts are held to their limits before they enter the
    // multiplication, so the sum cannot wrap round to a matching length.
    if (h.pathBytes > kMaxPathBytes || h.frames > kMaxFrames || expectedEntryBytes(h.pathBytes, h.frames) != length)
        return std::nullopt;
    // A stale entry is the common case (the file was edited): found before
    // reading the curves.
    if (h.fileSize != key.size || h.modified != key.modified || h.pathBytes != key.path.size()) return std::nullopt;
    // The length was just found equal to the key's, so this allocates no more than the caller's
    // own path. Comparing the bytes also catches two paths whose hashes gave the same entry name.
    std::string path(static_cast<std::size_t>(h.pathBytes), '\0');
    if (!readChecked(in, crc, path.data(), path.size()) || path != key.path) return std::nullopt;
    // Every analysis runs at one frame rate; another one would send the beat
    // search or the feature windows far past what a real track costs.
    if (!std::isfinite(h.duration) || h.duration < 0.0 || h.duration > kMaxEntrySeconds || h.frameRate != kSoundtrackFrameRate)
        return std::nullopt;

    const auto frames = static_cast<std::size_t>(h.frames);
    SoundtrackCurves c;
    c.duration = h.duration;
    c.frameRate = h.frameRate;
    // The same order as in writeEntry. A swap on one side only would pass the length and checksum
    // tests and exchange the curves unnoticed.
    for (std::vector<double>* curve : {&c.bass, &c.mid, &c.treble, &c.amplitude, &c.kick})
        if (!readArray(in, crc, *curve, frames)) return std::nullopt;
    if (!readArray(in, crc, c.waveform, frames * WAVEFORM_SAMPLES_PER_FRAME) ||
        !readArray(in, crc, c.spectrum, frames * SPECTRUM_BINS_PER_FRAME))
        return std::nullopt;

    // Taken before the stored sum is read, and that sum is read past readChecked, because the
    // checksum covers only the bytes before it.
    const std::uint32_t computed = crc.value();
    std::uint32_t stored = 0;
    in.read(reinterpret_cast<char*>(&stored), sizeof stored);
    if (in.gcount() != static_cast<std::streamsize>(sizeof stored) || stored != computed) return std::nullopt;
    return c;
}

std::optional<SoundtrackCurves> readEntry(const fs::path& entry, const SoundtrackFileKey& key) {
    std::error_code ec;
    // The length is needed up front: readEntry compares it with the one the header implies before
    // it reserves memory for the curves.
    const std::uintmax_t length = fs::file_size(entry, ec);
    if (ec) return std::nullopt;
    std::ifstream in(entry, std::ios::binary);
    if (!in) return std::nullopt;
    return readEntry(in, length, key);
}

// Reads bytes in place.
class MemoryStreamBuffer : public std::streambuf {
public:
    explicit MemoryStreamBuffer(std::span<const std::uint8_t> bytes) {
        // The get area is never written through.
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        // The whole span is the get area and no refill is defined, so reading past its end gives
        // end of file, which readChecked sees as a short count. The bytes are not copied and must
        // outlive the buffer.
        setg(begin, begin, begin + bytes.size());
    }
};

// The header stores a single frame count, taken from the bass curve, so curves of other lengths
// would shift everything after them in the entry. Too many frames are refused here as readEntry
// would refuse them later.
bool consistent(const SoundtrackCurves& c) {
    const std::size_t frames = c.bass.size();
    return c.mid.size() == frames && c.treble.size() == frames && c.amplitude.size() == frames &&
           c.kick.size() == frames && c.waveform.size() == frames * WAVEFORM_SAMPLES_PER_FRAME &&
           c.spectrum.size() == frames * SPECTRUM_BINS_PER_FRAME && frames <= kMaxFrames;
}

bool writeEntry(const fs::path& to, const SoundtrackFileKey& key, const SoundtrackCurves& c) {
    Header h;
    h.magic = kMagic;
    h.version = kSoundtrackCacheFormatVersion;
    h.byteOrder = kByteOrderMark;
    h.waveformPerFrame = static_cast<std::uint32_t>(WAVEFORM_SAMPLES_PER_FRAME);
    h.spectrumPerFrame = static_cast<std::uint32_t>(SPECTRUM_BINS_PER_FRAME);
    h.fileSize = key.size;
    h.modified = key.modified;
    h.pathBytes = key.path.size();
    h.frames = c.bass.size();
    h.duration = c.duration;
    h.frameRate = c.frameRate;
    const auto raw = encodeHeader(h);

    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    Crc32 crc;
    writeChecked(out, crc, raw.data(), raw.size());
    writeChecked(out, crc, key.path.data(), key.path.size());
    for (const std::vector<double>* curve : {&c.bass, &c.mid, &c.treble, &c.amplitude, &c.kick})
        writeArray(out, crc, *curve);
    writeArray(out, crc, c.waveform);
    writeArray(out, crc, c.spectrum);
    const std::uint32_t sum = crc.value();
    out.write(reinterpret_cast<const char*>(&sum), sizeof sum);
    // Closing flushes what is still buffered, so a disk that fills up at the last moment shows in
    // fail() and the entry is not put in place.
    out.close();
    return !out.fail();
}

} // namespace

std::optional<SoundtrackFileKey> soundtrackFileKey(const fs::path& file) {
    std::error_code ec;
    // Made absolute so that the key does not depend on the working directory. The normal form is
    // lexical only: "a/../b.wav" becomes "b.wav" under that directory, but symbolic links are not
    // resolved.
    const fs::path absolute = fs::absolute(file, ec).lexically_normal();
    if (ec) return std::nullopt;
    const fs::file_status status = fs::status(absolute, ec);
    if (ec || !fs::is_regular_file(status)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(absolute, ec);
    if (ec) return std::nullopt;
    const fs::file_time_type modified = fs::last_write_time(absolute, ec);
    if (ec) return std::nullopt;

    SoundtrackFileKey key;
    const auto& native = absolute.native();
    // Raw bytes of the native string, with no conversion that could fail: where its characters
    // take two bytes, a path of 10 characters gives 20 bytes here.
    key.path.assign(reinterpret_cast<const char*>(native.data()), native.size() * sizeof(native[0]));
    key.size = size;
    // File clocks tick in different units, so the time is brought to nanoseconds, the unit stored
    // in the entry.
    key.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return key;
}

SoundtrackDiskCache::SoundtrackDiskCache(fs::path folder) : folder_(std::move(folder)) {}

fs::path SoundtrackDiskCache::entryPath(const SoundtrackFileKey& key) const {
    return folder_ / (hex(fnv1a(key.path), 16) + ".analysis");
}

std::optional<SoundtrackCurves> SoundtrackDiskCache::load(const SoundtrackFileKey& key) const {
    if (folder_.empty()) return std::nullopt;
    try {
        return readEntry(entryPath(key), key);
    } catch (...) {  // out of memory, or a stream set to throw: the entry is simply not there
        return std::nullopt;
    }
}

bool SoundtrackDiskCache::store(const SoundtrackFileKey& key, const SoundtrackCurves& curves) const {
    // Refused before the disk is touched: readEntry would turn down such an entry anyway.
    if (folder_.empty() || !consistent(curves) || key.path.size() > kMaxPathBytes) return false;
    std::error_code ec;
    fs::path temporary;
    try {
        fs::create_directories(folder_, ec);
        if (ec) return false;
        const fs::path entry = entryPath(key);
        // A name of our own: another process may be writing the same entry.
        std::random_device seed;
        // Two draws fill the upper and lower halves of the 64-bit salt.
        const std::uint64_t salt = (std::uint64_t{seed()} << 32) ^ seed();
        temporary = entry;
        temporary += "." + hex(salt, 16) + ".part";
        // The temporary file lies in the same folder as the entry, so the rename stays within one
        // file system and replaces the old entry in one step. Until then the old entry is
        // untouched.
        if (writeEntry(temporary, key, curves)) {
            fs::rename(temporary, entry, ec);
            if (!ec) return true;
        }
    } catch (...) {
    }
    // Reached after a failed write, a failed rename or an exception. The name is still empty when
    // the failure came before it was chosen, and then there is nothing to remove.
    if (!temporary.empty()) fs::remove(temporary, ec);
    return false;
}

std::optional<SoundtrackCurves> readSoundtrackCacheEntry(std::span<const std::uint8_t> entry,
                                                       const SoundtrackFileKey& key) {
    try {
        MemoryStreamBuffer buffer(entry);
        std::istream in(&buffer);
        return readEntry(in, entry.size(), key);
    } catch (...) {
        return std::nullopt;
    }
}

SoundtrackOutcome cachedAnalyseSoundtrack(const std::string& path, std::stop_token stop,
                                          const SoundtrackProgress& progress, const fs::path& cacheFolder,
                                          const SoundtrackLoader::AnalyseFunction& analyse) {
    if (cacheFolder.empty()) return analyse(path, stop, progress);
    const SoundtrackDiskCache cache(cacheFolder);
    // Taken before the analysis, so that it describes the file as it was when the run began; the
    // test before store compares it with the file's state afterwards.
    const std::optional<SoundtrackFileKey> key = soundtrackFileKey(path);
    // Permissions are not part of the key: a file that can no longer be read
    // goes to the analysis, which names the fault.
    if (key && soundtrackFileReadable(path)) {
        if (std::optional<SoundtrackCurves> curves = cache.load(*key)) {
            try {
                auto analysis = std::make_shared<const SoundtrackAnalysis>(std::move(*curves));
                // As after an analysis: the grid is ready before anyone asks.
                analysis->beatGrid();
                // An outcome with neither analysis nor error, which SoundtrackLoader::run marks as
                // cancelled.
                if (stop.stop_requested()) return {};
                // No decoding took place to report progress, so a hit goes straight to the end
                // value.
                if (progress) progress(1.0);
                SoundtrackOutcome out;
                out.analysis = std::move(analysis);
                return out;
            } catch (const std::exception&) {
                // Curves the analysis refuses: analysed afresh below.
            }
        }
    }

    SoundtrackOutcome out = analyse(path, stop, progress);
    // Saved only when the file is still the one that was analysed: an edit
    // during the run would otherwise pin stale curves to the new file.
    if (out.analysis && key && !stop.stop_requested() && soundtrackFileKey(path) == key)
        cache.store(*key, out.analysis->curves());
    return out;
}

} // namespace velmora
