// What a player does at and past the end of its file: the last position
// report, play after the end, a duration the container never told, a seek
// beyond the end.

#include "manual_clock.hpp"
#include "media/video_player.hpp"
#include "video_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;
using namespace velmora::testmedia;

namespace {

constexpr int kFps = 30;
constexpr int kFrames = 12;
constexpr double kLength = static_cast<double>(kFrames) / kFps;

VideoPlayer::Update settle(VideoPlayer& player) {
    EXPECT_TRUE(player.waitBuffered(20'000));
    return player.update();
}

int shownIndex(const VideoPlayer& player) {
    const auto frame = player.currentFrame();
    return frame ? frameIndex(*frame) : -2;
}

VideoPlayer::Options withClock(const ManualClock& clock) {
    VideoPlayer::Options options;
    options.clock = clock.fn();
    return options;
}

class VideoEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        mp4_ = folder_->file("end.mp4");
        ASSERT_TRUE(makeIndexedVideo(*folder_, mp4_, "-c:v libx264 -pix_fmt yuv420p -g 4", kFrames));
        // Matroska written as a live stream: no duration anywhere in the file.
        noDuration_ = folder_->file("end-no-duration.mkv");
        ASSERT_TRUE(makeIndexedVideo(*folder_, noDuration_, "-c:v libx264 -pix_fmt yuv420p -g 4 -live 1", kFrames));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // Plays from the start up to `seconds` in steps of half a picture, on the
    // player's clock; returns the time of the last report asked for by an end.
    static std::optional<double> playTo(VideoPlayer& player, ManualClock& clock, double seconds) {
        std::optional<double> endReport;
        const double start = clock.now->load();
        for (double t = 0.5 / kFps; t <= seconds + 1e-9; t += 0.5 / kFps) {
            clock.set(start + t);
            if (settle(player).ended) endReport = player.currentTime();
        }
        return endReport;
    }

    static TempFolder* folder_;
    static std::string mp4_;
    static std::string noDuration_;
};
TempFolder* VideoEnd::folder_ = nullptr;
std::string VideoEnd::mp4_;
std::string VideoEnd::noDuration_;

} // namespace

TEST_F(VideoEnd, TheEndIsReportedOnceAtTheFullLength) {
    ManualClock clock;
    VideoPlayer player(mp4_, nullptr, withClock(clock));
    player.setLoop(false);
    player.setPlaying(true);
    settle(player);
    EXPECT_FALSE(playTo(player, clock, kLength - 0.25 / kFps)) << "not before the last picture has run out";
    EXPECT_TRUE(player.wantsFrames()) << "the end is still to come";
    const auto report = playTo(player, clock, 1.0);
    ASSERT_TRUE(report);
    EXPECT_NEAR(*report, kLength, 1e-3) << "a 0.4 s clip ends at 0.4 s, not at its last picture's start";
    EXPECT_FALSE(player.wantsFrames());
}

TEST_F(VideoEnd, PlayAfterTheEndStartsAgainFromTheStart) {
    ManualClock clock;
    VideoPlayer player(mp4_, nullptr, withClock(clock));
    player.setLoop(false);
    player.setPlaying(true);
    settle(player);
    playTo(player, clock, 1.0);
    ASSERT_EQ(shownIndex(player), kFrames - 1);
    player.setPlaying(false);
    player.setPlaying(true);
    const auto u = settle(player);
    EXPECT_TRUE(u.newFrame);
    EXPECT_EQ(shownIndex(player), 0);
    EXPECT_NEAR(player.currentTime(), 0.0, 1e-6);
    EXPECT_TRUE(player.wantsFrames());
    clock.set(clock.now->load() + 3.5 / kFps);
    settle(player);
    EXPECT_EQ(shownIndex(player), 3) << "and plays on";

    // A pause before the end resumes where it was.
    player.setPlaying(false);
    player.setPlaying(true);
    settle(player);
    EXPECT_EQ(shownIndex(player), 3);
}

TEST_F(VideoEnd, ALoopingFileWithoutADurationLearnsItAtTheEndOfItsFirstPass) {
    ManualClock clock;
    VideoPlayer player(noDuration_, nullptr, withClock(clock));
    player.setLoop(true);
    player.setPlaying(true);
    const auto first = settle(player);
    ASSERT_TRUE(first.opened);
    ASSERT_FALSE(player.duration()) << "the fixture must state no duration";
    bool changed = false;
    const double start = clock.now->load();
    for (int step = 1; step <= kFrames + 2 && !changed; ++step) {
        clock.set(start + (step + 0.5) / kFps);
        changed = settle(player).durationChanged;
    }
    EXPECT_TRUE(changed);
    ASSERT_TRUE(player.duration());
    EXPECT_NEAR(*player.duration(), kLength, 1e-3);
}

// Played to its end, then sought far beyond it: the last picture, the time
// of the end, and, looping, the next pass on time with nothing dropped.
TEST_F(VideoEnd, ASeekPastTheEndWaitsAtTheEnd) {
    struct Case {
        const char* name;
        bool noDuration;
        bool loop;
    };
    const Case cases[] = {
        {"looping, duration in the container", false, true},
        {"looping, duration learned", true, true},
        {"not looping", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        VideoPlayer player(c.noDuration ? noDuration_ : mp4_, nullptr, withClock(clock));
        player.setLoop(c.loop);
        player.setPlaying(true);
        settle(player);
        // To the end of the first pass (the last picture is shown).
        playTo(player, clock, kLength - 0.25 / kFps);
        ASSERT_EQ(shownIndex(player), kFrames - 1);
        const long lateBefore = player.lateFrames();

        player.seek(5.0);
        const auto u = settle(player);
        EXPECT_TRUE(u.seekDone);
        EXPECT_EQ(shownIndex(player), kFrames - 1);
        EXPECT_NEAR(player.currentTime(), kLength, 1e-3);

        playTo(player, clock, 3.5 / kFps);
        EXPECT_EQ(shownIndex(player), c.loop ? 3 : kFrames - 1);
        EXPECT_NEAR(player.currentTime(), c.loop ? 3.5 / kFps : kLength, 1e-3);
        EXPECT_EQ(player.lateFrames(), lateBefore) << "no picture dropped as late";
    }
}
