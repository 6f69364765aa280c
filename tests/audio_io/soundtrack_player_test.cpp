// The soundtrack player without a sound device: its source is not attached to
// a mixer, so the test reads the queue itself (as the mixer would) and the
// clock runs on steady_clock.

#include "media/soundtrack_player.hpp"

#include "../media/media_fixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testmedia::TempFolder;
using Clock = MixerSource::Clock;

constexpr int kRate = 48000;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool queueFull(const SoundtrackPlayer& player) {
    return player.source()->queuedFrames() == player.source()->capacityFrames();
}

// Everything queued, as the mixer would take it.
std::vector<float> drain(MixerSource& source) {
    std::vector<float> out(source.queuedFrames() * MixerSource::kChannels, 0.0f);
    const std::size_t n = source.mixInto(out.data(), out.size() / MixerSource::kChannels);
    out.resize(n * MixerSource::kChannels);
    return out;
}

std::string constantWav(const TempFolder& folder, const std::string& name, float value, double seconds) {
    const std::string path = folder.file(name);
    testmedia::writeWav(path, kRate, 2, static_cast<std::size_t>(seconds * kRate), [&](int, std::size_t) { return value; });
    return path;
}

TEST(SoundtrackPlayer, WithoutAFileItStaysPausedAtZero) {
    SoundtrackPlayer player(kRate);
    player.setPlaying(true);
    EXPECT_TRUE(player.paused());
    EXPECT_EQ(player.currentTime(), 0.0);
    EXPECT_FALSE(player.duration());
    EXPECT_FALSE(player.source()->playing());
}

// Frame i of the file: left (i + 1) / n, right its opposite. The queue holds
// six passes of the file: each follows the last without a missing, repeated
// or extra frame.
TEST(SoundtrackPlayer, LoopsTheFileWithoutAGap) {
    TempFolder folder;
    constexpr std::size_t kFrames = 12000;  // 0.25 s
    const std::string path = folder.file("ramp.wav");
    testmedia::writeWav(path, kRate, 2, kFrames, [](int channel, std::size_t i) {
        const float v = static_cast<float>(i + 1) / kFrames;
        return channel == 0 ? v : -v;
    });
    SoundtrackPlayer player(kRate);
    player.setFile(path);
    player.setPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return queueFull(player); }));
    ASSERT_TRUE(player.duration());
    EXPECT_DOUBLE_EQ(*player.duration(), 0.25);

    const std::vector<float> out = drain(*player.source());
    ASSERT_GE(out.size(), 2 * 5 * kFrames);
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        const float v = static_cast<float>(f % kFrames + 1) / kFrames;
        ASSERT_NEAR(out[2 * f], v, 1e-6f) << "frame " << f;
        ASSERT_NEAR(out[2 * f + 1], -v, 1e-6f) << "frame " << f;
    }
}

// Compressed files loop by seeking back: no stretch of silence at the seam.
TEST(SoundtrackPlayer, CompressedFilesLoopToo) {
    TempFolder folder;
    const std::string wav = folder.file("tone.wav");
    testmedia::writeWav(wav, 44100, 2, 44100 * 2 / 5, [](int, std::size_t i) {
        return static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(i) / 44100.0));
    });
    for (const std::string name : {"tone.ogg", "tone.flac"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        ASSERT_TRUE(testmedia::ffmpeg("-i " + testmedia::quoted(wav) + " " + testmedia::quoted(path)));
        SoundtrackPlayer player(kRate);
        player.setFile(path);
        player.setPlaying(true);
        ASSERT_TRUE(waitUntil([&] { return queueFull(player); }));
        ASSERT_TRUE(player.duration());
        EXPECT_NEAR(*player.duration(), 0.4, 0.01);
        const std::vector<float> out = drain(*player.source());
        ASSERT_GT(out.size(), 2u * kRate);  // three passes and more
        std::size_t quiet = 0;
        std::size_t longestQuiet = 0;
        for (std::size_t f = 0; f < out.size() / 2; ++f) {
            quiet = std::abs(out[2 * f]) < 0.02f ? quiet + 1 : 0;
            longestQuiet = std::max(longestQuiet, quiet);
        }
        // A 440 Hz tone at 0.5 stays under 0.02 for a handful of frames.
        EXPECT_LT(longestQuiet, 8u);
    }
}

TEST(SoundtrackPlayer, PlaysOnTheSteadyClockWithoutADevice) {
    TempFolder folder;
    SoundtrackPlayer player(kRate);
    player.setFile(constantWav(folder, "two-seconds.wav", 0.1f, 2.0));
    player.setPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return player.duration().has_value(); }));
    EXPECT_DOUBLE_EQ(*player.duration(), 2.0);
    EXPECT_FALSE(player.paused());

    const Clock::time_point t = Clock::now();
    const double start = player.currentTime(t);
    EXPECT_NEAR(player.currentTime(t + 500ms), std::fmod(start + 0.5, 2.0), 1e-9);
    // It wraps at the file's end.
    EXPECT_NEAR(player.currentTime(t + 3100ms), std::fmod(start + 3.1, 2.0), 1e-9);

    player.setPlaying(false);
    EXPECT_TRUE(player.paused());
    const Clock::time_point stopped = Clock::now();
    EXPECT_EQ(player.currentTime(stopped), player.currentTime(stopped + 10s));
    EXPECT_FALSE(player.source()->playing());
}

TEST(SoundtrackPlayer, ANewFileFlushesTheQueueAndStartsAtZero) {
    TempFolder folder;
    SoundtrackPlayer player(kRate);
    MixerSource& source = *player.source();
    player.setPlaying(true);
    player.setFile(constantWav(folder, "a.wav", 0.25f, 3.0));
    ASSERT_TRUE(waitUntil([&] { return queueFull(player); }));

    const std::uint64_t writtenBefore = source.writtenFrames();
    const Clock::time_point before = Clock::now();
    player.setFile(constantWav(folder, "b.wav", -0.5f, 3.0));
    ASSERT_TRUE(waitUntil([&] { return source.writtenFrames() >= writtenBefore + source.capacityFrames() && queueFull(player); }));
    EXPECT_EQ(player.currentTime(before), 0.0);

    const std::vector<float> out = drain(source);
    ASSERT_EQ(out.size(), 2 * source.capacityFrames());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], -0.5f) << i;
}

// The file's bytes are read into memory at open: whatever happens to the
// file afterwards (a USB stick pulled, a file rewritten), pass after pass
// plays what was opened.
TEST(SoundtrackPlayer, PlaysFromMemoryWhateverHappensToTheFile) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    const Case cases[] = {
        {"rewrittenInPlace",
         [](const std::string& path) {
             // Same file (same inode), other sound: a reader of the file would hear it.
             testmedia::writeWav(path, kRate, 2, kRate / 4, [](int, std::size_t) { return -0.75f; });
         }},
        {"cutToNothing", [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc); }},
        {"deleted", [](const std::string& path) { std::filesystem::remove(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = constantWav(folder, "short.wav", 0.25f, 0.25);
        SoundtrackPlayer player(kRate);
        player.setFile(path);
        player.setPlaying(true);
        ASSERT_TRUE(waitUntil([&] { return queueFull(player); }));
        EXPECT_TRUE(player.preloaded());
        c.change(path);
        // Three queues' worth, six passes each, decoded after the change.
        for (int refill = 0; refill < 3; ++refill) {
            const std::vector<float> out = drain(*player.source());
            ASSERT_FALSE(out.empty());
            for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.25f) << "refill " << refill << ", sample " << i;
            ASSERT_TRUE(waitUntil([&] { return queueFull(player); }));
        }
        EXPECT_FALSE(player.paused());
        EXPECT_DOUBLE_EQ(player.duration().value_or(0.0), 0.25);
    }
}

// Past the preload limit the file is streamed from its medium: it plays all
// the same, and a change to the file is then heard.
TEST(SoundtrackPlayer, AFileOverThePreloadLimitIsStreamed) {
    TempFolder folder;
    const std::string path = constantWav(folder, "long.wav", 0.25f, 0.25);
    SoundtrackPlayer player(kRate, 1024);
    player.setFile(path);
    player.setPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return queueFull(player); }));
    EXPECT_FALSE(player.preloaded());
    EXPECT_FALSE(player.paused());
    const std::vector<float> out = drain(*player.source());
    ASSERT_FALSE(out.empty());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.25f) << i;
}

// A soundtrack on a medium that never answers (a FIFO nobody writes to):
// the preload in flight gives way at once to the next file chosen.
TEST(SoundtrackPlayer, ANewFileInterruptsAPreloadThatWaits) {
    TempFolder folder;
    const std::string fifo = folder.file("never-answers.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SoundtrackPlayer player(kRate);
    player.setPlaying(true);
    player.setFile(fifo);
    std::this_thread::sleep_for(100ms); // the preload is waiting for bytes
    EXPECT_TRUE(player.duration() == std::nullopt);
    player.setFile(constantWav(folder, "good.wav", 0.1f, 1.0));
    // Well before the stall time (5 s) would end the wait by itself.
    EXPECT_TRUE(waitUntil([&] { return !player.paused() && player.duration(); }, 3s));
}

TEST(SoundtrackPlayer, AnUndecodableFilePlaysNothingSilently) {
    TempFolder folder;
    const std::string broken = folder.file("broken.mp3");
    testmedia::writeBytes(broken, testmedia::randomBytes(20000, 9));
    SoundtrackPlayer player(kRate);
    player.setPlaying(true);
    player.setFile(broken);
    ASSERT_TRUE(waitUntil([&] { return player.paused(); }));
    EXPECT_EQ(player.currentTime(Clock::now() + 5s), 0.0);
    EXPECT_FALSE(player.duration());
    EXPECT_FALSE(player.source()->playing());
    EXPECT_EQ(player.source()->queuedFrames(), 0u);

    // A good file afterwards plays.
    player.setFile(constantWav(folder, "good.wav", 0.1f, 1.0));
    ASSERT_TRUE(waitUntil([&] { return !player.paused() && player.duration(); }));
    EXPECT_TRUE(player.source()->playing());
}

// Headers announcing 0 Hz, no channels or an absurd rate play nothing; one
// announcing far more data than there is plays what is there.
TEST(SoundtrackPlayer, HeadersAnnouncingNonsense) {
    TempFolder folder;
    constexpr std::size_t kFrames = 4800;
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint32_t dataBytes;
        bool plays;
    };
    const Case cases[] = {
        {"zero-hertz.wav", 2, 0, kFrames * 8, false},
        {"no-channels.wav", 0, 44100, kFrames * 8, false},
        {"absurd-channels.wav", 65535, 44100, kFrames * 8, false},
        {"absurd-rate.wav", 2, 4000000000u, kFrames * 8, false},
        {"absurd-length.wav", 2, 44100, 0xFFFFFFF0u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        testmedia::writeLyingWav(path, kFrames, c.channels, c.rate, c.dataBytes);
        SoundtrackPlayer player(kRate);
        player.setPlaying(true);
        player.setFile(path);
        if (c.plays) {
            ASSERT_TRUE(waitUntil([&] { return queueFull(player); }));
            EXPECT_NEAR(player.duration().value_or(0.0), double(kFrames) / 44100, 1e-3);
        } else {
            ASSERT_TRUE(waitUntil([&] { return player.paused(); }));
            EXPECT_EQ(player.currentTime(Clock::now() + 5s), 0.0);
            EXPECT_FALSE(player.duration());
            EXPECT_EQ(player.source()->queuedFrames(), 0u);
        }
    }
}

TEST(SoundtrackPlayer, DroppingTheFileStopsEverything) {
    TempFolder folder;
    SoundtrackPlayer player(kRate);
    player.setPlaying(true);
    player.setFile(constantWav(folder, "a.wav", 0.1f, 1.0));
    ASSERT_TRUE(waitUntil([&] { return player.duration().has_value(); }));
    player.setFile(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !player.source()->playing(); }));
    EXPECT_TRUE(player.paused());
    EXPECT_EQ(player.currentTime(), 0.0);
    EXPECT_FALSE(player.duration());
    EXPECT_EQ(player.source()->queuedFrames(), 0u);
}

TEST(SoundtrackPlayer, VolumeAndMuteReachTheSource) {
    SoundtrackPlayer player(kRate);
    player.setVolume(0.3);
    player.setMuted(true);
    EXPECT_FLOAT_EQ(player.source()->volume(), 0.3f);
    EXPECT_TRUE(player.source()->muted());
    player.setVolume(7.0);
    EXPECT_FLOAT_EQ(player.source()->volume(), 1.0f);
}

} // namespace
} // namespace velmora
