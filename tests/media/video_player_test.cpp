/*
 * Encodes small clips whose pictures carry their own index, decodes or plays them, and compares
 * the index shown with the one the time calls for. Decoder tests pull pictures straight from
 * VideoDecoder; most player tests set a ManualClock by hand, let settle() wait for the queue and
 * call update(), then read the player's state. The clock has to be moved before settle(), because
 * update() takes the picture due at that moment. One twelve-picture H.264 clip is shared through
 * static fixture members, and tests needing other content write their own files beside it. The
 * last test measures resident memory instead of pictures.
 */
#include "audio/mixer_source.hpp"
#include "media/video_decoder.hpp"
#include "media/video_player.hpp"
#include "manual_clock.hpp"
#include "video_fixtures.hpp"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::testmedia;

namespace {

// Has to equal the default fps of makeIndexedVideo, since the expected indices and times below are
// worked out from it.
constexpr int kFps = 30;

// Time stands still for the player until the test sets the clock, so the picture due does not
// depend on how fast the machine decodes.
VideoPlayer::Options withClock(const ManualClock& clock) {
    VideoPlayer::Options options;
    options.clock = clock.fn();
    return options;
}

// Waits for the player's queue, then takes the picture due.
VideoPlayer::Update settle(VideoPlayer& player) {
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value: a timeout
    // is recorded as a failure and update() still runs.
    EXPECT_TRUE(player.waitBuffered(20'000));
    return player.update();
}

// Gives -2 when there is no picture at all, distinct from the -1 of frameIndex for a picture whose
// blocks cannot be read.
int shownIndex(const VideoPlayer& player) {
    const auto frame = player.currentFrame();
    return frame ? frameIndex(*frame) : -2;
}

// The clip is encoded once for the whole suite, so tests must leave h264_ unchanged and write
// altered copies under other names in folder_.
class VideoFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        h264_ = folder_->file("indexed.mp4");
        // Twelve pictures at 30 per second last 0.4 s. Key frames at most four pictures apart make
        // most seeks decode forward from an earlier picture, and B-frames let the stored order
        // differ from the shown one.
        ASSERT_TRUE(makeIndexedVideo(*folder_, h264_, "-c:v libx264 -pix_fmt yuv420p -g 4 -bf 2", 12));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static TempFolder* folder_;
    static std::string h264_;
};
TempFolder* VideoFiles::folder_ = nullptr;
std::string VideoFiles::h264_;

} // namespace

TEST_F(VideoFiles, EveryContainerAndCommonCodecDecodes) {
    struct Case {
        const char* name;
        const char* file;
        const char* options;
    };
    const Case cases[] = {
        {"mp4 H.264", "h264.mp4", "-c:v libx264 -pix_fmt yuv420p -g 4"},
        {"mp4 H.264 4:4:4", "h264-444.mp4", "-c:v libx264 -pix_fmt yuv444p -g 4"},
        {"mp4 H.265", "h265.mp4", "-c:v libx265 -pix_fmt yuv420p -x265-params log-level=none:keyint=4"},
        {"mp4 MPEG-4 part 2", "mpeg4.mp4", "-c:v mpeg4 -q:v 2 -g 4"},
        {"webm VP8", "vp8.webm", "-c:v libvpx -b:v 300k -g 4"},
        {"webm VP9", "vp9.webm", "-c:v libvpx-vp9 -b:v 300k -g 4 -deadline realtime -cpu-used 8"},
        {"webm AV1", "av1.webm", "-c:v libaom-av1 -b:v 300k -g 4 -cpu-used 8"},
        {"mkv H.264", "h264.mkv", "-c:v libx264 -pix_fmt yuv420p -g 4"},
        {"mov H.264", "h264.mov", "-c:v libx264 -pix_fmt yuv420p -g 4"},
        // 10-bit 4:2:2: converted to 8-bit planes on the decoding thread.
        {"mov ProRes", "prores.mov", "-c:v prores_ks -profile:v 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_->file(c.file);
        ASSERT_TRUE(makeIndexedVideo(*folder_, path, c.options, 12)) << "the ffmpeg command could not encode " << c.name;
        VideoDecoder decoder(path);
        EXPECT_EQ(decoder.width(), kIndexWidth);
        EXPECT_EQ(decoder.height(), kIndexHeight);
        int expected = 0;
        // Pictures must come out in display order with none missing or repeated: expected is both
        // the index awaited and, after the loop, the count.
        while (auto frame = decoder.next()) {
            EXPECT_TRUE(frame->planar());
            EXPECT_EQ(frameIndex(*frame), expected);
            // The tolerance leaves room for containers that store whole milliseconds: picture 1 is
            // due at 0.0333 s and may be stored as 0.033.
            EXPECT_NEAR(frame->time, expected / double(kFps), 1e-3);
            ++expected;
        }
        EXPECT_EQ(expected, 12);
        // And an exact seek into a group of pictures.
        const auto seeked = decoder.seekExact(7.5 / kFps);
        // 7.5 / 30 = 0.25 s is the middle of picture 7, which runs from 0.2333 to 0.2667 s, so
        // timestamp rounding cannot tip the result to a neighbour. The decoder had already reached
        // its end, so this also checks that a seek revives it.
        ASSERT_TRUE(seeked);
        EXPECT_EQ(frameIndex(*seeked), 7);

        // The same file's bytes in memory, seeks included.
        std::ifstream in(path, std::ios::binary);
        // Declared before the decoder that reads it, so the bytes outlive it.
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        VideoDecoder fromMemory(bytes, VideoDecoder::Options{});
        int decoded = 0;
        while (auto frame = fromMemory.next()) EXPECT_EQ(frameIndex(*frame), decoded++);
        EXPECT_EQ(decoded, 12);
        const auto seekedInMemory = fromMemory.seekExact(7.5 / kFps);
        ASSERT_TRUE(seekedInMemory);
        EXPECT_EQ(frameIndex(*seekedInMemory), 7);
    }
}

TEST_F(VideoFiles, RgbaRouteConvertsOnTheDecodingThread) {
    VideoDecoder::Options options;
    options.route = VideoDecoder::PixelRoute::Rgba;
    VideoDecoder decoder(h264_, options);
    auto frame = decoder.next();
    ASSERT_TRUE(frame);
    // frameIndex relies on planar() to choose its step: one byte per pixel in a luma plane, four
    // in RGBA.
    EXPECT_FALSE(frame->planar());
    EXPECT_EQ(frameIndex(*frame), 0);
    frame = decoder.seekExact(5.0 / kFps);
    EXPECT_EQ(frameIndex(*frame), 5);
}

TEST_F(VideoFiles, SeekShowsThePictureOfTheInstantAsked) {
    ManualClock clock;
    VideoPlayer player(h264_, nullptr, withClock(clock));
    // The player is never set playing in this test: the first picture and those after each seek
    // must appear while it is paused.
    auto first = settle(player);
    EXPECT_TRUE(first.opened);
    EXPECT_TRUE(first.newFrame);
    EXPECT_EQ(shownIndex(player), 0);
    ASSERT_TRUE(player.naturalSize());
    EXPECT_EQ(player.naturalSize()->first, kIndexWidth);

    // The index is the time multiplied by 30 and rounded down: 0.35 gives 10.5, so 10, and 0.399
    // gives 11.97, so 11. Times outside the clip are held to its ends: 7.0 shows the last picture,
    // -3.0 the first.
    const std::pair<double, int> cases[] = {
        {0.2, 6}, {0.0, 0}, {0.35, 10}, {5.0 / kFps + 0.001, 5}, {0.399, 11}, {7.0, 11}, {-3.0, 0},
    };
    for (const auto& [seconds, index] : cases) {
        player.seek(seconds);
        const auto u = settle(player);
        // A finished seek counts as a new picture even when the index is unchanged, as from 0.399
        // to 7.0, both picture 11.
        EXPECT_TRUE(u.newFrame) << seconds;
        EXPECT_TRUE(u.seekDone) << seconds;
        EXPECT_EQ(shownIndex(player), index) << seconds;
    }
}

TEST_F(VideoFiles, LoopWrapsWithoutAGapOrARepeatedPicture) {
    ManualClock clock;
    VideoPlayer player(h264_, nullptr, withClock(clock));
    player.setLoop(true);
    player.setPlaying(true);
    settle(player);
    ASSERT_EQ(shownIndex(player), 0);
    // Each step lands half-way through the next picture's time.
    const double start = clock.now->load();
    std::vector<int> shown{0};
    // Three passes of twelve. Step 12 sets 12.5 / 30 s, half a picture into the second pass, so
    // picture 0 is due; step 36 ends at that same point of a pass, which gives the time checked
    // last.
    for (int step = 1; step <= 12 * 3; ++step) {
        clock.set(start + (step + 0.5) / kFps);
        const auto u = settle(player);
        ASSERT_TRUE(u.newFrame) << "step " << step;
        shown.push_back(shownIndex(player));
    }
    // Compares neighbours modulo 12, so 11 must be followed by 0; a picture held over or skipped
    // at the wrap breaks the chain.
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], (shown[i - 1] + 1) % 12) << "at " << i;
    EXPECT_EQ(player.lateFrames(), 0);
    // The reported time wraps too.
    EXPECT_NEAR(player.currentTime(), 0.5 / kFps, 1e-3);
}

TEST_F(VideoFiles, WithoutLoopTheLastPictureStays) {
    ManualClock clock;
    VideoPlayer player(h264_, nullptr, withClock(clock));
    player.setLoop(false);
    player.setPlaying(true);
    settle(player);
    const double start = clock.now->load();
    // Twenty steps reach 20.5 / 30 = 0.68 s, well past the 0.4 s end, so the checks below see a
    // settled end and not the moment of reaching it.
    for (int step = 1; step <= 20; ++step) {
        clock.set(start + (step + 0.5) / kFps);
        settle(player);
    }
    EXPECT_EQ(shownIndex(player), 11);
    // Two separate states: no more pictures are wanted at the end, yet the player still counts as
    // playing. That is why turning the loop on below is enough to restart it without another
    // setPlaying(true).
    EXPECT_FALSE(player.wantsFrames());
    EXPECT_TRUE(player.isPlaying()) << "nothing reacts to the end";
    ASSERT_TRUE(player.duration());
    EXPECT_NEAR(*player.duration(), 12.0 / kFps, 1e-3);
    // The time stops at the full 0.4 s, the end of the last picture, and not at 0.3667 s where
    // that picture starts.
    EXPECT_NEAR(player.currentTime(), 12.0 / kFps, 1e-3);
    // Looping turned on afterwards starts the file again.
    player.setLoop(true);
    settle(player);
    EXPECT_EQ(shownIndex(player), 0);
}

TEST_F(VideoFiles, APausedPlayerPresentsNothingNew) {
    ManualClock clock;
    VideoPlayer player(h264_, nullptr, withClock(clock));
    EXPECT_TRUE(settle(player).newFrame);
    // Ten steps of 0.1 s add up to a whole second, more than twice the clip, so a paused player
    // that followed the clock would be noticed.
    for (int step = 1; step <= 10; ++step) {
        clock.set(clock.now->load() + 0.1);
        EXPECT_FALSE(settle(player).newFrame);
    }
    EXPECT_FALSE(player.wantsFrames());
    EXPECT_EQ(shownIndex(player), 0);
    // Pausing keeps the position.
    player.setPlaying(true);
    // Read after setPlaying(true): the time spent paused must not count, so 3.5 / 30 s later
    // picture 3 is due.
    const double start = clock.now->load();
    clock.set(start + 3.5 / kFps);
    settle(player);
    player.setPlaying(false);
    clock.set(start + 10.0);
    settle(player);
    EXPECT_EQ(shownIndex(player), 3);
    // The position kept is the clock's 0.1167 s at the pause, not the 0.1 s at which picture 3
    // starts, and the later jump to ten seconds adds nothing.
    EXPECT_NEAR(player.currentTime(), 3.5 / kFps, 1e-6);
}

TEST_F(VideoFiles, BrokenFilesAreReportedAndSpareTheOthers) {
    const auto bytes = readBytes(h264_);
    struct Case {
        const char* name;
        std::vector<char> content;
        // Also the expected value of the update's damaged flag, which tells a file that opens but
        // yields no picture from one that cannot be opened.
        bool opens; // and then fails: damaged, not of an unknown format
    };
    const Case cases[] = {
        // Cut before its index (written last): nothing can be played.
        {"truncated", std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 6 / 10)), false},
        {"random bytes", randomBytes(4096, 7), false},
        {"empty", {}, false},
        {"pictures overwritten", withPicturesOverwritten(bytes), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string broken = folder_->file(std::string("broken-") + c.name + ".mp4");
        writeBytes(broken, c.content);
        // The overwritten file is left out because its index is intact: the constructor succeeds
        // and the failure only shows once pictures are decoded.
        if (!c.opens) EXPECT_THROW(VideoDecoder{broken}, VideoDecodeError);

        ManualClock clock;
        VideoPlayer bad(broken, nullptr, withClock(clock));
        // Runs on the same clock as the broken player and is stepped after that one has failed, so
        // a failure spreading between players would show here.
        VideoPlayer good(h264_, nullptr, withClock(clock));
        bad.setPlaying(true);
        good.setPlaying(true);
        const auto u = settle(bad);
        ASSERT_TRUE(u.error);
        EXPECT_EQ(u.damaged, c.opens);
        EXPECT_TRUE(bad.hasFailed());
        EXPECT_FALSE(bad.currentFrame());
        EXPECT_FALSE(bad.wantsFrames());
        settle(good);
        const double start = clock.now->load();
        for (int step = 1; step <= 4; ++step) {
            clock.set(start + (step + 0.5) / kFps);
            EXPECT_TRUE(settle(good).newFrame);
        }
        EXPECT_EQ(shownIndex(good), 4);
    }
    EXPECT_THROW(VideoDecoder{folder_->file("missing.mp4")}, VideoDecodeError);
}

TEST_F(VideoFiles, ACorruptStretchInTheMiddleIsPlayedPast) {
    const std::string path = folder_->file("long.mp4");
    ASSERT_TRUE(makeIndexedVideo(*folder_, path, "-c:v libx264 -pix_fmt yuv420p -g 10", 90));
    auto bytes = readBytes(path);
    const auto garbage = randomBytes(600, 11);
    // Overwrites in place, keeping the file's length and thus the offsets its index holds. The
    // file has to be at least 1200 bytes long for 600 to fit after its middle.
    std::copy(garbage.begin(), garbage.end(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    const std::string damaged = folder_->file("damaged.mp4");
    writeBytes(damaged, bytes);

    VideoDecoder decoder(damaged);
    int last = -1;
    int pictures = 0;
    while (auto frame = decoder.next()) {
        last = frameIndex(*frame);
        ++pictures;
    }
    EXPECT_EQ(last, 89) << "decoding reached the end";
    // Up to 29 of the 90 pictures may be lost. Key frames at most ten apart give decoding a fresh
    // start soon after the damage.
    EXPECT_GT(pictures, 60);
}

TEST_F(VideoFiles, SoundFollowsMuteAndStartsWithThePicture) {
    const std::string path = folder_->file("with-sound.mp4");
    ASSERT_TRUE(makeIndexedVideo(*folder_, path, "-c:v libx264 -pix_fmt yuv420p -g 4 -c:a aac", 60, kFps, true));
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "audible");
        ManualClock clock;
        // Each pass gets its own source, so sound queued in one cannot be counted in the other.
        // The test keeps a reference to inspect what the player queues.
        auto sound = std::make_shared<MixerSource>(48000);
        VideoPlayer::Options options = withClock(clock);
        options.audio = sound;
        options.audioRate = 48000;
        VideoPlayer player(path, nullptr, options);
        player.setMuted(muted);
        settle(player);
        if (muted) {
            EXPECT_EQ(sound->queuedFrames(), 0u) << "a muted video's sound is not even decoded";
        } else {
            // The queue runs a few pictures ahead; the sound of those is queued
            // from the first picture's instant on.
            EXPECT_GT(sound->queuedFrames(), 48000u * 2 / kFps);
            // One picture lasts 48000 / 30 = 1600 audio frames. The queue must hold more than two
            // pictures' worth, 3200, and less than half a second, 24000, so the sound does not run
            // far ahead.
            EXPECT_LT(sound->queuedFrames(), 48000u / 2);
        }
        EXPECT_FALSE(sound->playing()) << "paused";
        player.setPlaying(true);
        // Checked with no update() in between, and in the muted pass too: the source starts on
        // setPlaying itself, whether or not there is sound queued.
        EXPECT_TRUE(sound->playing());
    }
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)

namespace {

// The second field of statm counts resident pages; with 4096-byte pages each one adds 4 KiB. The
// test is left out under AddressSanitizer, which replaces malloc and with it the glibc arenas
// measured here.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    statm >> sizePages >> residentPages;
    return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

// What earlier decoders' frame threads leave behind: their arena full of
// freed blocks between a few that live on, every page still resident. The
// end of a player gives those pages back.
TEST_F(VideoFiles, AnEndedPlayerGivesTheArenasFreedPagesBack) {
    constexpr std::size_t kBlocks = 40'000;
    constexpr std::size_t kBlockBytes = 1000;
    std::vector<void*> survivors;
    // Allocating on another thread normally draws on an arena other than the main one, as decoding
    // threads do. The join ends all access to survivors before the test thread reads it.
    std::thread([&] {
        std::vector<void*> blocks(kBlocks);
        for (void*& b : blocks) {
            b = std::malloc(kBlockBytes);
            // Writing to the block makes its pages resident; untouched memory would not show in
            // the reading.
            std::memset(b, 1, kBlockBytes);
        }
        for (std::size_t i = 0; i < kBlocks; ++i) {
            // One block in 64 stays, 625 in all, about 64 kB apart. They pin the arena, so the
            // free pages between them cannot be returned just by shrinking its end.
            if (i % 64 == 0) survivors.push_back(blocks[i]);
            else std::free(blocks[i]);
        }
    }).join();
    // Taken after the frees, so the baseline still includes the freed pages that are resident.
    const long held = residentKb();
    {
        // The inner scope destroys the player before the second reading, since it is the player's
        // end that is being measured.
        VideoPlayer player(h264_, nullptr, {});
        player.setPlaying(true);
        EXPECT_TRUE(player.waitBuffered(20'000));
    }
    // Lets tasks on Qt's global pool finish first, so that the reading is not taken while they
    // still run.
    QThreadPool::globalInstance()->waitForDone();
    const long after = residentKb();
    // Only after the second reading: freeing them earlier could release memory by itself and hide
    // what the player's end did.
    for (void* b : survivors) std::free(b);
    // 40,000 blocks of 1000 bytes make 39,062 KiB. Asking for a drop of only half leaves room for
    // the survivors' pages and for memory the player's own run adds.
    const long freedKb = static_cast<long>(kBlocks * kBlockBytes / 1024);
    EXPECT_LT(after, held - freedKb / 2) << "resident " << held << " KiB before the player, " << after << " KiB after";
}

#endif
