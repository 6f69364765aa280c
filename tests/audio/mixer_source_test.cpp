#include "audio/mixer_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using Clock = MixerSource::Clock;
using namespace std::chrono_literals;

// Frames numbered from `first`: left = n, right = -n - 0.5 (exact in float).
std::vector<float> numbered(int first, int count) {
    std::vector<float> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(static_cast<float>(first + i));
        v.push_back(-static_cast<float>(first + i) - 0.5f);
    }
    return v;
}

std::size_t write(MixerSource& s, int first, int count) {
    const std::vector<float> v = numbered(first, count);
    return s.write(v.data(), static_cast<std::size_t>(count));
}

// Everything the consumer gets in one block of `frames`.
std::vector<float> take(MixerSource& s, std::size_t frames, std::size_t* taken = nullptr) {
    std::vector<float> out(frames * MixerSource::kChannels, 0.0f);
    const std::size_t n = s.mixInto(out.data(), frames);
    if (taken) *taken = n;
    out.resize(n * MixerSource::kChannels);
    return out;
}

TEST(MixerSourceRing, WrapsAroundKeepingOrderAndRoom) {
    MixerSource s(8);
    s.setPlaying(true);
    EXPECT_EQ(s.writableFrames(), 8u);
    EXPECT_EQ(write(s, 0, 6), 6u);
    EXPECT_EQ(take(s, 4), numbered(0, 4));
    EXPECT_EQ(s.queuedFrames(), 2u);
    EXPECT_EQ(s.writableFrames(), 6u);
    // Crosses the end of the ring; only the room there is taken.
    EXPECT_EQ(write(s, 6, 9), 6u);
    EXPECT_EQ(s.writableFrames(), 0u);
    EXPECT_EQ(write(s, 12, 1), 0u);
    EXPECT_EQ(take(s, 100), numbered(4, 8));
    EXPECT_EQ(s.queuedFrames(), 0u);
    EXPECT_EQ(s.writtenFrames(), 12u);
    EXPECT_EQ(s.readFrames(), 12u);
}

TEST(MixerSourceRing, MixesIntoWhatIsAlreadyThere) {
    MixerSource s(4);
    s.setPlaying(true);
    const std::vector<float> in = {0.25f, -0.25f, 0.5f, -0.5f};
    s.write(in.data(), 2);
    std::vector<float> out = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(s.mixInto(out.data(), 3), 2u);
    EXPECT_EQ(out, (std::vector<float>{0.75f, 0.25f, 1.0f, 0.0f, 0.5f, 0.5f}));
}

TEST(MixerSourceRing, PausedSourceKeepsItsQueue) {
    MixerSource s(16);
    write(s, 0, 10);
    std::size_t taken = 99;
    EXPECT_TRUE(take(s, 10, &taken).empty());
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(s.queuedFrames(), 10u);
    s.setPlaying(true);
    EXPECT_EQ(take(s, 4), numbered(0, 4));
    s.setPlaying(false);
    EXPECT_TRUE(take(s, 4).empty());
    s.setPlaying(true);
    EXPECT_EQ(take(s, 100), numbered(4, 6));
}

// A discard skips what was written before it, whether or not a consumer is
// attached; without one its room is free at once, with one only after the
// consumer has skipped it (it may be reading those slots).
TEST(MixerSourceRing, DiscardSkipsEverythingWrittenBefore) {
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached" : "on its own");
        MixerSource s(8);
        if (attached) s.attachToDevice();
        s.setPlaying(true);
        write(s, 0, 8);
        EXPECT_EQ(take(s, 2), numbered(0, 2));
        s.discardQueued();
        EXPECT_EQ(s.queuedFrames(), 0u);
        EXPECT_EQ(s.writableFrames(), attached ? 2u : 8u);
        EXPECT_EQ(write(s, 100, 2), 2u);
        EXPECT_EQ(s.queuedFrames(), 2u);
        EXPECT_EQ(take(s, 8), numbered(100, 2));
        EXPECT_EQ(s.writableFrames(), 8u);
        EXPECT_EQ(s.readFrames(), 10u);
    }
}

struct GainCase {
    const char* name;
    float volume;
    bool muted;
    float gain;
};

TEST(MixerSourceGain, VolumeAndMuteScaleEveryFrame) {
    const GainCase cases[] = {
        {"full", 1.0f, false, 1.0f},
        {"half", 0.5f, false, 0.5f},
        {"silent volume", 0.0f, false, 0.0f},
        {"muted", 0.8f, true, 0.0f},
        {"above one is clamped", 3.0f, false, 1.0f},
        {"below zero is clamped", -1.0f, false, 0.0f},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.name);
        MixerSource s(64);
        s.setVolume(c.volume);
        s.setMuted(c.muted);
        s.setPlaying(true);
        write(s, 1, 32);
        const std::vector<float> out = take(s, 32);
        const std::vector<float> in = numbered(1, 32);
        ASSERT_EQ(out.size(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i) EXPECT_FLOAT_EQ(out[i], in[i] * c.gain) << i;
    }
}

TEST(MixerSourceGain, ChangeGlidesWithoutAJump) {
    MixerSource s(4096);
    s.setPlaying(true);
    const std::vector<float> ones(2 * 2048, 1.0f);
    s.write(ones.data(), 2048);
    take(s, 16);  // settles at full volume
    s.setMuted(true);
    // The glide spans blocks: the first is shorter than the ramp.
    std::vector<float> out = take(s, 100);
    const std::vector<float> rest = take(s, 1000);
    out.insert(out.end(), rest.begin(), rest.end());
    const float step = 1.0f / MixerSource::kGainRampFrames;
    float previous = 1.0f;
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        EXPECT_EQ(out[2 * f], out[2 * f + 1]);
        EXPECT_LE(out[2 * f], previous);
        EXPECT_GE(out[2 * f], previous - step * 1.001f) << f;
        previous = out[2 * f];
        if (f >= MixerSource::kGainRampFrames) {
            EXPECT_EQ(out[2 * f], 0.0f) << f;
        }
    }
    s.setMuted(false);
    s.setVolume(0.5f);
    const std::vector<float> back = take(s, 512);
    EXPECT_GT(back[0], 0.0f);
    EXPECT_LT(back[0], 0.01f);
    EXPECT_FLOAT_EQ(back[2 * 511], 0.5f);
}

// One thread writes a counted sequence in uneven pieces while another mixes
// it out in uneven blocks, with discards in the stream: the consumer gets
// every frame after each discard point exactly once, in order.
TEST(MixerSourceThreads, ProducerAndConsumerAgreeOnEverySample) {
    constexpr int kFrames = 1 << 21;
    constexpr int kDiscardEvery = 1 << 18;
    MixerSource s(1031);
    s.attachToDevice();
    s.setPlaying(true);
    std::atomic<bool> producerDone{false};
    std::atomic<int> discardedUpTo{0};

    std::thread producer([&] {
        std::mt19937 rng(11);
        int next = 0;
        while (next < kFrames) {
            if (next > 0 && next % kDiscardEvery == 0 && discardedUpTo.load() != next) {
                s.discardQueued();
                discardedUpTo.store(next);
            }
            const int want = std::min<int>(1 + static_cast<int>(rng() % 700), kDiscardEvery - next % kDiscardEvery);
            const std::vector<float> piece = numbered(next, want);
            int done = 0;
            while (done < want) {
                done += static_cast<int>(s.write(piece.data() + 2 * done, static_cast<std::size_t>(want - done)));
                if (done < want) std::this_thread::yield();
            }
            next += want;
        }
        producerDone.store(true);
    });

    std::mt19937 rng(5);
    std::vector<float> block;
    int expected = 0;
    int received = 0;
    bool ok = true;
    while (ok) {
        const auto frames = static_cast<std::size_t>(1 + rng() % 900);
        block.assign(frames * 2, 0.0f);
        const bool finished = producerDone.load();
        const std::size_t n = s.mixInto(block.data(), frames);
        for (std::size_t i = 0; i < n && ok; ++i) {
            const auto left = static_cast<int>(block[2 * i]);
            // After a discard the sequence may jump forward to the frame the
            // discard was made at, never anywhere else.
            if (left != expected) {
                ok = left > expected && left % kDiscardEvery == 0 && left <= discardedUpTo.load();
                EXPECT_TRUE(ok) << "got frame " << left << " expecting " << expected;
            }
            EXPECT_EQ(block[2 * i + 1], -static_cast<float>(left) - 0.5f);
            expected = left + 1;
            ++received;
        }
        if (n == 0 && finished) break;
        if (n == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(expected, kFrames);
    EXPECT_GT(received, kFrames / 2);
}

// ---- the clock ----

TEST(MixerSourceClock, SteadyClockRunsOnlyWhilePlaying) {
    MixerSource s(48000, 48000);
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(s.playedFrames(t0 + 10s), 0.0);
    s.setPlaying(true);
    const Clock::time_point t1 = Clock::now();
    const double at1 = s.playedFrames(t1);
    EXPECT_DOUBLE_EQ(s.playedFrames(t1 + 1500ms) - at1, 72000.0);
    s.setPlaying(false);
    const Clock::time_point t2 = Clock::now();
    EXPECT_EQ(s.playedFrames(t2), s.playedFrames(t2 + 60s));
    EXPECT_GE(s.playedFrames(t2), at1);
}

TEST(MixerSourceClock, SteadyClockStartsAgainAtTheDiscardPoint) {
    MixerSource s(100, 1000);
    write(s, 0, 70);
    s.setPlaying(true);
    const Clock::time_point before = Clock::now();
    s.discardQueued();
    EXPECT_DOUBLE_EQ(s.playedFrames(before), 70.0);
    const Clock::time_point t = Clock::now();
    EXPECT_DOUBLE_EQ(s.playedFrames(t + 2s) - s.playedFrames(t), 2000.0);
}

// A mixer with a device: three blocks of 100 mixer frames; the source gives
// a full first block, is paused for the second, and runs dry in the third.
class MixerSourceDeviceClock : public ::testing::Test {
protected:
    void SetUp() override {
        s.attachToDevice();
        write(s, 0, 150);
        std::vector<float> out(200);
        s.setPlaying(true);
        s.mixInto(out.data(), 100, 1000);  // stream 0..99 at mixer 1000..1099
        s.setPlaying(false);
        s.mixInto(out.data(), 100, 1100);  // nothing
        s.setPlaying(true);
        s.mixInto(out.data(), 100, 1200);  // stream 100..149, then dry
    }
    MixerSource s{1000, 1000};
    const Clock::time_point at = Clock::now();
};

TEST_F(MixerSourceDeviceClock, FollowsThePlayedMixerFrameBackToTheStream) {
    struct Case {
        const char* name;
        double played;        // mixer frame the device reports
        double stream;        // stream index heard then
        double oneSecondOn;   // and a second later, before any new report
    };
    const Case cases[] = {
        {"before the source's first block", 900.0, 0.0, 0.0},
        {"inside a full block", 1040.0, 40.0, 100.0},
        {"while the source was paused", 1150.0, 100.0, 100.0},
        {"inside the block where it ran dry", 1220.0, 120.0, 150.0},
        {"after it ran dry", 1280.0, 150.0, 150.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.publishPlayed(c.played, at, true);
        EXPECT_DOUBLE_EQ(s.playedFrames(at), c.stream);
        EXPECT_DOUBLE_EQ(s.playedFrames(at + 1s), c.oneSecondOn);
    }
}

TEST_F(MixerSourceDeviceClock, StandsStillWhileTheDeviceStalls) {
    s.publishPlayed(1010.0, at, false);
    EXPECT_DOUBLE_EQ(s.playedFrames(at + 50ms), 10.0);
}

TEST_F(MixerSourceDeviceClock, RunsAcrossGaplessBlocksUpToWhatWasHanded) {
    write(s, 150, 300);
    std::vector<float> out(400);
    s.mixInto(out.data(), 100, 1300);  // 150..249
    s.mixInto(out.data(), 100, 1400);  // 250..349
    s.publishPlayed(1310.0, at, true);
    EXPECT_DOUBLE_EQ(s.playedFrames(at + 100ms), 260.0);
    EXPECT_DOUBLE_EQ(s.playedFrames(at + 5s), 350.0);
}

TEST_F(MixerSourceDeviceClock, DiscardMovesTheStreamOnAtTheNextBlock) {
    write(s, 150, 50);  // stream 150..199, never played
    s.discardQueued();
    write(s, 500, 100);  // stream 200..299
    std::vector<float> out(400);
    s.mixInto(out.data(), 100, 1300);
    EXPECT_EQ(out[0], 500.0f);
    s.publishPlayed(1310.0, at, true);
    EXPECT_DOUBLE_EQ(s.playedFrames(at), 210.0);
}

// The audio thread republishes the clock at every block while other threads
// read it: a reader gets one report or the other, never a mix of both.
TEST_F(MixerSourceDeviceClock, ReadersNeverSeeAHalfWrittenClock) {
    s.publishPlayed(1280.0, at, true);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 2000000; ++i) s.publishPlayed(i % 2 ? 1040.0 : 1280.0, at, true);
        done.store(true);
    });
    int torn = 0;
    while (!done.load()) {
        // A second on: the first report runs to the end of its block (100),
        // the second stands where the source ran dry (150).
        const double p = s.playedFrames(at + 1s);
        if (p != 100.0 && p != 150.0) ++torn;
    }
    audio.join();
    EXPECT_EQ(torn, 0);
}

TEST_F(MixerSourceDeviceClock, TakenBackItGoesOnWithTheSteadyClock) {
    s.publishPlayed(1040.0, at, true);
    s.detachFromDevice();
    EXPECT_FALSE(s.attachedToDevice());
    const Clock::time_point now = Clock::now();
    const double there = s.playedFrames(now);
    EXPECT_GE(there, 40.0);
    EXPECT_LE(there, 100.0);
    EXPECT_DOUBLE_EQ(s.playedFrames(now + 1s) - there, 1000.0);
    // Later reports of the device no longer count.
    s.publishPlayed(1000.0, now, true);
    EXPECT_DOUBLE_EQ(s.playedFrames(now), there);
}

} // namespace
} // namespace velmora
