// Soundtrack analyses kept on disk: exact round trips, reuse across runs,
// invalidation when the file changes, and faulty entries that must never be
// trusted.

#include "media/soundtrack_disk_cache.hpp"
#include "media/soundtrack_loader.hpp"
#include "media_fixtures.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>

namespace velmora {
namespace {

using namespace testmedia;
namespace fs = std::filesystem;

// Bitwise: -0.0 must stay -0.0 and every bit pattern must come back.
template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // Two empty vectors are equal without calling memcmp, because data() may be null there and
    // memcmp does not accept null even for zero bytes.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// With == a NaN would differ from itself and 0.0 would equal -0.0; comparing the bytes settles
// both.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Uses EXPECT throughout, so one curve that differs does not hide the state of the others.
void expectSameCurves(const SoundtrackCurves& a, const SoundtrackCurves& b) {
    EXPECT_TRUE(sameBits(a.duration, b.duration));
    EXPECT_TRUE(sameBits(a.frameRate, b.frameRate));
    EXPECT_TRUE(sameBits(a.bass, b.bass));
    EXPECT_TRUE(sameBits(a.mid, b.mid));
    EXPECT_TRUE(sameBits(a.treble, b.treble));
    EXPECT_TRUE(sameBits(a.amplitude, b.amplitude));
    EXPECT_TRUE(sameBits(a.kick, b.kick));
    EXPECT_TRUE(sameBits(a.waveform, b.waveform));
    EXPECT_TRUE(sameBits(a.spectrum, b.spectrum));
}

// Builds curves whose lengths agree: one value per frame in the five plain curves, a fixed number
// per frame in the waveform and the spectrum. The index k runs on from one curve to the next, so a
// value made from it also shows whether two curves were swapped. The duration assumes 30 frames a
// second (6 frames give 0.2 s), and frameRate keeps its default.
SoundtrackCurves curvesOf(std::size_t frames, const std::function<double(std::size_t)>& value) {
    SoundtrackCurves c;
    c.duration = static_cast<double>(frames) / 30.0;
    std::size_t k = 0;
    for (std::vector<double>* curve : {&c.bass, &c.mid, &c.treble, &c.amplitude, &c.kick})
        for (std::size_t i = 0; i < frames; ++i) curve->push_back(value(k++));
    for (std::size_t i = 0; i < frames * WAVEFORM_SAMPLES_PER_FRAME; ++i) c.waveform.push_back(static_cast<float>(value(k++)));
    for (std::size_t i = 0; i < frames * SPECTRUM_BINS_PER_FRAME; ++i) c.spectrum.push_back(static_cast<float>(value(k++)));
    return c;
}

// A short tone made with ffmpeg: the soundtrack under test.
bool makeTone(const std::string& path, double seconds) {
    // The length of the tone sets the size of the file, since PCM is not compressed: 2 s at 22050
    // samples of 2 bytes is 88200 bytes of sound, 3 s is 132300. Tests rely on this to change the
    // size.
    return ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + std::to_string(seconds) +
                  " -c:a pcm_s16le " + quoted(path));
}

// The real analysis, counted.
struct CountingAnalysis {
    // Atomic because a loader calls the function from its worker thread while the test reads the
    // count.
    std::atomic<int> runs{0};
    SoundtrackLoader::AnalyseFunction function() {
        // The lambda keeps a pointer to this object, so the counter must outlive every loader or
        // call that holds the function.
        return [this](const std::string& path, std::stop_token stop, const SoundtrackProgress& progress) {
            ++runs;
            return analyseSoundtrack(path, stop, progress);
        };
    }
};

// One soundtrack and one cache folder per test.
class SoundtrackCache : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its track.
    void SetUp() override { ASSERT_TRUE(makeTone(track, 2.0)) << "ffmpeg could not make the tone"; }

    SoundtrackOutcome analyse() { return cachedAnalyseSoundtrack(track, {}, {}, cacheFolder, counter.function()); }

    // Reads the state of the track at each call, so a key taken before an edit differs from one
    // taken after. ASSERT cannot be used in a function that returns a value, hence the recorded
    // failure and the empty key in place of reading an empty optional.
    SoundtrackFileKey key() const {
        const auto k = soundtrackFileKey(track);
        EXPECT_TRUE(k);
        return k.value_or(SoundtrackFileKey{});
    }
    fs::path entry() const { return SoundtrackDiskCache(cacheFolder).entryPath(key()); }
    // A folder that does not exist counts as zero: the iterator's constructor sets ec and the loop
    // does not start. Tests where nothing was saved depend on this.
    std::size_t filesInCache() const {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(cacheFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
        return n;
    }

    // Must stay the first member: track and cacheFolder are initialised from it, in the order of
    // declaration.
    TempFolder folder;
    const std::string track = folder.file("track.wav");
    const fs::path cacheFolder = fs::path(folder.file("cache")) / kSoundtrackCacheFolderName;
    CountingAnalysis counter;
};

TEST(SoundtrackDiskCache, RoundTripKeepsEveryValueExactly) {
    TempFolder folder;
    const SoundtrackDiskCache cache(folder.file("entries"));
    std::mt19937_64 rng(11);
    // Values that a short decimal form, a detour through float or a flush of denormals would
    // alter.
    const double extremes[] = {-0.0,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::lowest(),
                               1.0 / 3.0,
                               std::numeric_limits<double>::epsilon()};
    struct Case {
        const char* name;
        SoundtrackCurves curves;
    };
    Case cases[] = {
        {"no frames", curvesOf(0, [](std::size_t) { return 0.0; })},
        {"extreme values", curvesOf(6, [&](std::size_t k) { return extremes[k % 6]; })},
        {"many random frames", curvesOf(900, [&](std::size_t) { return std::uniform_real_distribution<double>(-1, 1)(rng); })},
    };
    // Near 0.1, doubles are about 1.39e-17 apart. Adding 1e-17 is more than half that gap, so the
    // sum rounds to the next double after 0.1. Written with 15 digits it would come back as plain
    // 0.1.
    cases[1].curves.duration = 0.1 + 1e-17;
    // The double limits do not fit in a float, so the waveform and the spectrum are filled again
    // with the limits of their own type.
    const float floatExtremes[] = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::lowest(), 1.0f / 3.0f};
    for (std::size_t i = 0; i < cases[1].curves.waveform.size(); ++i) cases[1].curves.waveform[i] = floatExtremes[i % 5];
    // Starting two places further on gives the spectrum other values than the waveform at the same
    // index, so a mix-up of the two would show.
    for (std::size_t i = 0; i < cases[1].curves.spectrum.size(); ++i) cases[1].curves.spectrum[i] = floatExtremes[(i + 2) % 5];
    // Keys compare as bytes: a path that is not valid UTF-8 still has its entry.
    const SoundtrackFileKey key{"/shows/\xc3\xa9t\xe9/piste.mp3", 123456789, -1234567890123};
    // All cases share one key, so the second and third stores replace an entry that exists, and
    // load must return the new curves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cache.store(key, c.curves));
        const std::optional<SoundtrackCurves> back = cache.load(key);
        ASSERT_TRUE(back);
        expectSameCurves(*back, c.curves);
        // The entry's bytes already in memory read as the file does.
        const std::vector<char> bytes = readBytes(cache.entryPath(key).string());
        const auto inMemory = readSoundtrackCacheEntry(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, key);
        ASSERT_TRUE(inMemory);
        expectSameCurves(*inMemory, c.curves);
    }
}

// Stored curves the analysis could not have made (lengths that disagree) are
// refused; the entry already on disk stays.
TEST(SoundtrackDiskCache, RefusesToStoreInconsistentCurves) {
    TempFolder folder;
    const SoundtrackDiskCache cache(folder.file("entries"));
    const SoundtrackFileKey key{"/a.mp3", 1, 2};
    // Each value differs from the others, so the later comparison would notice a curve that was
    // partly overwritten.
    const SoundtrackCurves good = curvesOf(3, [](std::size_t k) { return static_cast<double>(k) / 1000.0; });
    ASSERT_TRUE(cache.store(key, good));
    SoundtrackCurves bad = good;
    // One bin less and the spectrum no longer holds SPECTRUM_BINS_PER_FRAME values for each of the
    // 3 frames.
    bad.spectrum.pop_back();
    EXPECT_FALSE(cache.store(key, bad));
    ASSERT_TRUE(cache.load(key));
    // Loading the first curves again shows that the refused store left the entry alone.
    expectSameCurves(*cache.load(key), good);
    EXPECT_FALSE(SoundtrackDiskCache({}).store(key, good));  // no folder: nothing kept
    EXPECT_FALSE(SoundtrackDiskCache({}).load(key));
}

TEST_F(SoundtrackCache, SecondAnalysisOfAnUnchangedFileReadsTheEntry) {
    const SoundtrackOutcome first = analyse();
    ASSERT_TRUE(first.analysis) << first.error.value_or("cancelled");
    EXPECT_EQ(counter.runs, 1);
    EXPECT_TRUE(fs::is_regular_file(entry()));

    std::vector<double> progress;
    const SoundtrackOutcome second =
        cachedAnalyseSoundtrack(track, {}, [&](double p) { progress.push_back(p); }, cacheFolder, counter.function());
    ASSERT_TRUE(second.analysis);
    EXPECT_EQ(counter.runs, 1);
    // A run answered from the entry reports one step only, the final 1.0, as no analysis is there
    // to report others.
    EXPECT_EQ(progress, std::vector<double>{1.0});
    expectSameCurves(second.analysis->curves(), first.analysis->curves());
    // The beat grid is not among the curves compared above, so its presence is checked apart.
    EXPECT_EQ(second.analysis->beatGrid().has_value(), first.analysis->beatGrid().has_value());
    EXPECT_EQ(filesInCache(), 1u);  // no temporary file left behind

    // The same file named another way is the same entry.
    const std::string roundabout = (fs::path(folder.file("cache")) / ".." / "track.wav").string();
    // The detour goes through the cache folder, which exists by now because an entry was saved in
    // it. The count stays at 1 only if the path is brought to one form before the entry is looked
    // up.
    ASSERT_TRUE(cachedAnalyseSoundtrack(roundabout, {}, {}, cacheFolder, counter.function()).analysis);
    EXPECT_EQ(counter.runs, 1);
}

// Two loaders one after the other are two runs of the program.
TEST_F(SoundtrackCache, TheLoaderReusesAnEarlierRunsAnalysis) {
    // Declared outside the block so that the first result outlives its loader and can be compared
    // with the second.
    std::shared_ptr<const SoundtrackAnalysis> first;
    {
        // This loader is gone at the end of the block and takes its finished outcomes with it. The
        // next one can then avoid a run only by reading the disk, and the counter they share shows
        // whether it did.
        SoundtrackLoader run(cacheFolder, counter.function());
        first = run.whenDone(track).get().analysis;
    }
    ASSERT_TRUE(first);
    SoundtrackLoader nextRun(cacheFolder, counter.function());
    const SoundtrackOutcome again = nextRun.whenDone(track).get();
    ASSERT_TRUE(again.analysis);
    EXPECT_EQ(counter.runs, 1);
    expectSameCurves(again.analysis->curves(), first->curves());
    EXPECT_EQ(nextRun.progress(track), 1.0);
}

TEST_F(SoundtrackCache, AChangedFileIsAnalysedAgain) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    // The first two cases change only the time, the third only the size. Going back a day matters:
    // a test for "newer than the entry" would miss it, so any difference in time has to count.
    const Case cases[] = {
        {"touched", [](const std::string& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5)); }},
        {"touched into the past",
         [](const std::string& p) { fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(24)); }},
        {"re-encoded longer, same time",
         [](const std::string& p) {
             // The time is noted before the file is written again and put back afterwards, which
             // leaves the size as the only trace of the change.
             const auto time = fs::last_write_time(p);
             ASSERT_TRUE(makeTone(p, 3.0));
             fs::last_write_time(p, time);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts again from the two-second tone, since the previous case left the track
        // changed.
        ASSERT_TRUE(makeTone(track, 2.0));
        counter.runs = 0;
        ASSERT_TRUE(analyse().analysis);
        ASSERT_TRUE(analyse().analysis);
        // The first call analyses and the second reads the entry. This proves that the entry was
        // in use before the change, so the run counted next is due to the change alone.
        EXPECT_EQ(counter.runs, 1);

        c.change(track);
        const SoundtrackOutcome changed = analyse();
        ASSERT_TRUE(changed.analysis);
        EXPECT_EQ(counter.runs, 2);
        ASSERT_TRUE(analyse().analysis);  // the new state was saved in place of the old
        EXPECT_EQ(counter.runs, 2);
        // One file stays for the track through all its states and rounds: a new analysis replaces
        // the old entry and does not add another beside it.
        EXPECT_EQ(filesInCache(), 1u);
    }
}

// Standard CRC-32, bit by bit: entries are resealed after an edit, so that
// each check is reached on its own rather than by the checksum.
std::uint32_t crc32(const char* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        // The byte is taken as unsigned because a negative char would be widened with ones: 0x80
        // would become 0xFFFFFF80 and disturb the upper 24 bits.
        crc ^= static_cast<unsigned char>(data[i]);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The checksum is the last four bytes and covers all those before them, so this must come after
// the last edit. A failed ASSERT leaves only this function; the caller goes on with the bytes as
// they were.
void reseal(std::vector<char>& bytes) {
    ASSERT_GE(bytes.size(), 4u);
    const std::uint32_t sum = crc32(bytes.data(), bytes.size() - 4);
    std::memcpy(bytes.data() + bytes.size() - 4, &sum, 4);
}

// Overwrites bytes in place without changing the length. memcpy is used because an offset that
// follows a path of arbitrary length may not be aligned for T. T sets how many bytes are written,
// so calls with integers name it explicitly.
template <typename T>
void putAt(std::vector<char>& bytes, std::size_t at, T v) {
    ASSERT_LE(at + sizeof v, bytes.size());
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

TEST(SoundtrackEntryLayout, ResealingAnUntouchedEntryChangesNothing) {
    TempFolder folder;
    const SoundtrackDiskCache cache(folder.file("entries"));
    const SoundtrackFileKey key{"/a.mp3", 1, 2};
    ASSERT_TRUE(cache.store(key, curvesOf(4, [](std::size_t k) { return 0.25 * static_cast<double>(k % 4); })));
    const std::vector<char> bytes = readBytes(cache.entryPath(key).string());
    std::vector<char> resealed = bytes;
    reseal(resealed);
    EXPECT_EQ(resealed, bytes);  // the tests' CRC is the entry's: resealed faults reach their own checks
    std::uint32_t version = 0;
    // Also ties the offset constant to the real layout, on which the case with another version
    // depends.
    std::memcpy(&version, bytes.data() + kSoundtrackCacheVersionOffset, 4);
    EXPECT_EQ(version, kSoundtrackCacheFormatVersion);
}

TEST_F(SoundtrackCache, FaultyEntriesAreIgnoredAndRewritten) {
    const std::string other = folder.file("other.wav");
    ASSERT_TRUE(makeTone(other, 1.0));
    // Analysed without the counter, so this second entry in the same folder does not disturb the
    // counts below.
    ASSERT_TRUE(cachedAnalyseSoundtrack(other, {}, {}, cacheFolder, analyseSoundtrack).analysis);
    const fs::path otherEntry = SoundtrackDiskCache(cacheFolder).entryPath(*soundtrackFileKey(other));

    // An entry is a header of fixed size, the bytes of the path, the curves, then the checksum.
    // This is the offset of the first curve value.
    const std::size_t curvesAt = kSoundtrackCacheHeaderBytes + key().path.size();
    using Bytes = std::vector<char>;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    };
    // Cases without reseal are left to the size and checksum checks; resealed ones have a valid
    // checksum and must be caught by the check they are named after. The plain offsets are header
    // fields: 12 the byte order, 24 the file's size, 40 the path's length, 56 the duration, 64 the
    // frame rate. A change to the header's layout must be carried over here.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"header only", [](Bytes& b) { b.resize(40); }},
        {"cut in the curves", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"last byte missing", [](Bytes& b) { b.pop_back(); }},
        {"a byte more", [](Bytes& b) { b.push_back('\0'); }},
        {"a byte flipped in the curves", [](Bytes& b) { b[b.size() / 2] ^= 0x10; }},
        {"another path, same size and time", [](Bytes& b) { b[kSoundtrackCacheHeaderBytes + 1] ^= 0x01; reseal(b); }},
        {"a byte flipped in the checksum", [](Bytes& b) { b.back() ^= 0x01; }},
        {"another magic", [](Bytes& b) { b[0] = 'X'; reseal(b); }},
        {"another version",
         [](Bytes& b) {
             putAt<std::uint32_t>(b, kSoundtrackCacheVersionOffset, kSoundtrackCacheFormatVersion + 1);
             reseal(b);
         }},
        {"another byte order", [](Bytes& b) { putAt<std::uint32_t>(b, 12, 0x04030201); reseal(b); }},
        {"a frame more than the file holds",
         [](Bytes& b) {
             std::uint64_t frames = 0;
             std::memcpy(&frames, b.data() + kSoundtrackCacheFrameCountOffset, 8);
             // The bytes stay the same in number, so the count now asks for one frame more than
             // they can hold.
             putAt<std::uint64_t>(b, kSoundtrackCacheFrameCountOffset, frames + 1);
             reseal(b);
         }},
        {"a frame count that overflows the size",
         [](Bytes& b) {
             // This is 2^61 - 1. Times 8 bytes it still fits in 64 bits, but the five double
             // curves need 40 bytes a frame, so a size worked out by plain multiplication would
             // wrap round.
             putAt<std::uint64_t>(b, kSoundtrackCacheFrameCountOffset, ~std::uint64_t{0} / 8);
             reseal(b);
         }},
        {"a path length past the end", [](Bytes& b) { putAt<std::uint64_t>(b, 40, ~std::uint64_t{0}); reseal(b); }},
        {"a NaN in the curves",
         [&](Bytes& b) {
             putAt(b, curvesAt, std::numeric_limits<double>::quiet_NaN());
             reseal(b);
         }},
        {"an infinite spectrum value",
         [](Bytes& b) {
             // The last 4 bytes are the checksum and the 4 before them the final float of the
             // spectrum.
             putAt(b, b.size() - 8, std::numeric_limits<float>::infinity());
             reseal(b);
         }},
        {"a zero frame rate", [](Bytes& b) { putAt(b, 64, 0.0); reseal(b); }},
        // Either would send the beat search, or every feature read, far past
        // what any real track costs.
        {"a tiny frame rate", [](Bytes& b) { putAt(b, 64, 1e-12); reseal(b); }},
        {"a huge frame rate", [](Bytes& b) { putAt(b, 64, 1e300); reseal(b); }},
        {"a duration past the longest track", [](Bytes& b) { putAt(b, 56, 2000.0); reseal(b); }},
        {"an infinite duration", [](Bytes& b) { putAt(b, 56, std::numeric_limits<double>::infinity()); reseal(b); }},
        {"another file's size", [](Bytes& b) { putAt<std::uint64_t>(b, 24, 17); reseal(b); }},
        {"another file's entry", [&](Bytes& b) { b = readBytes(otherEntry.string()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counter.runs = 0;
        // The first call makes the entry and the second reads it, hence one run before the bytes
        // are spoilt.
        ASSERT_TRUE(analyse().analysis);
        ASSERT_TRUE(analyse().analysis);
        ASSERT_EQ(counter.runs, 1) << "the entry must be in use before it is spoilt";

        Bytes bytes = readBytes(entry().string());
        c.spoil(bytes);
        writeBytes(entry().string(), bytes);
        // Both ways in must refuse the bytes: loading from the folder, and reading an entry
        // already in memory.
        EXPECT_FALSE(SoundtrackDiskCache(cacheFolder).load(key()));
        EXPECT_FALSE(readSoundtrackCacheEntry({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, key()));

        const SoundtrackOutcome out = analyse();
        ASSERT_TRUE(out.analysis) << out.error.value_or("cancelled");
        // The faulty entry causes a new run and not an error, so the caller still gets an
        // analysis.
        EXPECT_EQ(counter.runs, 2);
        EXPECT_TRUE(SoundtrackDiskCache(cacheFolder).load(key()));  // rewritten
        // Without this the next round would find the rewritten entry, its count would be 0, and
        // the ASSERT on one run would fail.
        fs::remove(entry());
    }
}

TEST_F(SoundtrackCache, AnUnwritableFolderStillGivesTheAnalysis) {
    writeBytes(folder.file("blocker"), {'x'});
    // A regular file stands where a folder is needed, either as the cache folder itself or as its
    // parent. Unlike permission bits, this also stops a user with full rights.
    const fs::path folders[] = {folder.file("blocker"), fs::path(folder.file("blocker")) / "soundtracks"};
    for (const fs::path& unwritable : folders) {
        SCOPED_TRACE(unwritable.string());
        counter.runs = 0;
        // Nothing can be kept between the two rounds, so each one analyses: 2 runs.
        for (int run = 0; run < 2; ++run) {
            const SoundtrackOutcome out = cachedAnalyseSoundtrack(track, {}, {}, unwritable, counter.function());
            ASSERT_TRUE(out.analysis) << out.error.value_or("cancelled");
        }
        EXPECT_EQ(counter.runs, 2);
    }
    EXPECT_EQ(readBytes(folder.file("blocker")), std::vector<char>{'x'});
}

TEST_F(SoundtrackCache, FailuresAndStoppedRunsAreNotSaved) {
    struct Case {
        const char* name;
        std::string path;
        SoundtrackLoader::AnalyseFunction analyse;
    };
    // An outcome with neither analysis nor error is how a stopped run looks.
    const auto stopped = [](const std::string&, std::stop_token, const SoundtrackProgress&) { return SoundtrackOutcome{}; };
    const auto failing = [](const std::string&, std::stop_token, const SoundtrackProgress&) {
        SoundtrackOutcome out;
        out.error = "Média illisible.";
        return out;
    };
    const Case cases[] = {
        {"analysis error", track, failing},
        {"stopped", track, stopped},
        {"missing file", folder.file("missing.wav"), analyseSoundtrack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundtrackOutcome out = cachedAnalyseSoundtrack(c.path, {}, {}, cacheFolder, c.analyse);
        EXPECT_FALSE(out.analysis);
        // The fixture starts with no cache folder, and a missing folder counts as zero files too.
        EXPECT_EQ(filesInCache(), 0u);
    }
    // Asked to stop, the real analysis returns nothing, and nothing is kept.
    std::stop_source stop;
    // Requested before the call, so the result does not depend on how fast the analysis runs.
    stop.request_stop();
    EXPECT_FALSE(cachedAnalyseSoundtrack(track, stop.get_token(), {}, cacheFolder, analyseSoundtrack).analysis);
    EXPECT_EQ(filesInCache(), 0u);
}

// The file is edited while it is analysed: the curves describe neither state
// for sure, so they are not pinned to the new one.
TEST_F(SoundtrackCache, AFileEditedDuringItsAnalysisIsNotSaved) {
    // The time moves after the curves are made but before they are handed back, so the file no
    // longer matches its state at the start of the call. The lambda counts its own run because it
    // does not go through the counter's function.
    const auto editing = [this](const std::string& path, std::stop_token stop, const SoundtrackProgress& progress) {
        ++counter.runs;
        SoundtrackOutcome out = analyseSoundtrack(path, stop, progress);
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(3));
        return out;
    };
    // The caller still receives the analysis; only saving is withheld.
    ASSERT_TRUE(cachedAnalyseSoundtrack(track, {}, {}, cacheFolder, editing).analysis);
    EXPECT_FALSE(fs::exists(entry()));
    ASSERT_TRUE(analyse().analysis);
    // One run from the lambda and one from the call above, which found no entry to read.
    EXPECT_EQ(counter.runs, 2);
}

} // namespace
} // namespace velmora
