// Live inputs received on the loopback from FFmpeg's own command.

#include "live_sender.hpp"
#include "video_fixtures.hpp"

#include "media/live_player.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velmora {
namespace {

using namespace testmedia;
using Clock = std::chrono::steady_clock;

// Waits, at most `seconds`, for `condition`: the decoding thread works on
// its own time, and the test machine may be loaded.
bool eventually(const std::function<bool()>& condition, double seconds) {
    // The cast is needed because a duration in fractional seconds does not convert implicitly to
    // the clock's integer ticks.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The condition is tested before the deadline, so it runs at least once. It may have side
    // effects, such as taking a picture, and runs again on each pass.
    while (!condition()) {
        // The deadline is looked at only between calls, so a condition that itself waits can
        // overrun it by the length of one call.
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Takes pictures until `count` indexed ones were shown; their indices.
std::vector<int> takeIndices(LivePlayer& player, int count, double seconds) {
    std::vector<int> indices;
    // The result is dropped on purpose: after a timeout the caller receives the indices gathered
    // so far and must check how many there are.
    eventually([&] {
        player.waitForPicture(200);
        // Without the newFrame test, a picture still on show would be counted again on the next
        // pass.
        if (player.update().newFrame) indices.push_back(frameIndex(*player.currentFrame()));
        return static_cast<int>(indices.size()) >= count;
    }, seconds);
    return indices;
}

// The luma at the middle of block `bit` of an indexed picture.
int whiteLuma(const VideoFrame& frame, int bit) {
    // Blocks are 16 pixels wide, so adding 8 lands in the middle: bit 3 reads column 56. Rows are
    // stepped by the stride, which may be larger than the width.
    return frame.plane(0)[(kIndexHeight / 2) * frame.stride(0) + bit * 16 + 8];
}

// Encoding the clip is slow, so it is done once and shared by the tests of this fixture, which
// only read it.
class LivePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder is held by pointer so that its destructor, which deletes the files, runs at
        // the end of the suite.
        folder_ = new TempFolder();
        clip_ = makeLiveClip(*folder_);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // makeLiveClip returns an empty path when the encoding fails. A fatal failure in SetUp keeps
    // the test body from running without a clip.
    void SetUp() override { ASSERT_FALSE(clip_.empty()) << "the ffmpeg command could not encode the clip"; }

    static TempFolder* folder_;
    static std::string clip_;
};

TempFolder* LivePlayerTest::folder_ = nullptr;
std::string LivePlayerTest::clip_;

TEST_F(LivePlayerTest, StreamsShowTheSentPictures) {
    struct Case { const char* what; std::string sendTo; std::string receiveFrom; };
    const int udp = freeLoopbackPort();
    const int listen = freeLoopbackPort();
    const int call = freeLoopbackPort();
    const Case cases[] = {
        {"UDP", "udp://127.0.0.1:" + std::to_string(udp) + "?pkt_size=1316", "udp://127.0.0.1:" + std::to_string(udp)},
        // The program listens, the sender calls.
        {"SRT listener", "srt://127.0.0.1:" + std::to_string(listen) + "?mode=caller",
         "srt://127.0.0.1:" + std::to_string(listen) + "?mode=listener"},
        // The sender listens, the program calls (and calls again until it answers).
        {"SRT caller", "srt://127.0.0.1:" + std::to_string(call) + "?mode=listener",
         "srt://127.0.0.1:" + std::to_string(call)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the player so that it outlives it: the callback holds a reference to
        // this counter. It is atomic because the callback may run on another thread.
        std::atomic<int> wakes{0};
        LivePlayer player(c.receiveFrom, LiveLossMode::Dim, [&] { ++wakes; });
        // The sender starts only afterwards, so no picture can have arrived yet.
        EXPECT_EQ(player.status().state, LiveState::Connecting);
        LiveSender sender(clip_, c.sendTo);
        ASSERT_TRUE(sender.start());
        const std::vector<int> indices = takeIndices(player, 10, 20.0);
        ASSERT_EQ(indices.size(), 10u);
        // Every picture is one that was sent, whole, and they come in order
        // (the clip restarts at 0 after 255).
        int increasing = 0;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            EXPECT_GE(indices[i], 0) << i;
            if (i > 0 && indices[i] > indices[i - 1]) ++increasing;
        }
        // Ten pictures make nine neighbouring pairs. One of them may fall where the clip restarts,
        // as in 254, 255, 0, 1, which leaves eight increases.
        EXPECT_GE(increasing, 8);
        EXPECT_EQ(player.status().state, LiveState::Live);
        EXPECT_EQ(player.naturalSize(), std::make_pair(kIndexWidth, kIndexHeight));
        EXPECT_GT(wakes.load(), 0);
    }
}

TEST_F(LivePlayerTest, LostSignalKeepsTheLastPictureDimmedOrBlackThenReconnects) {
    struct Case { LiveLossMode mode; bool black; };
    for (const Case c : {Case{LiveLossMode::Dim, false}, Case{LiveLossMode::Black, true}}) {
        SCOPED_TRACE(c.black ? "black" : "dim");
        const int port = freeLoopbackPort();
        const std::string url = "udp://127.0.0.1:" + std::to_string(port);
        // The short loss delay keeps the silence needed for NoSignal well within the ten seconds
        // allowed below.
        LivePlayer player(url, c.mode, [] {}, LivePlayer::Options{.signalLossSeconds = 1.0});
        LiveSender sender(clip_, url + "?pkt_size=1316");
        ASSERT_TRUE(sender.start());
        // A real picture must be on show before the sender stops, since currentFrame() is the
        // starting point of the bookkeeping below. The && keeps the frame from being read when the
        // update brought none.
        ASSERT_TRUE(eventually([&] {
            player.waitForPicture(200);
            return player.update().newFrame && frameIndex(*player.currentFrame()) >= 0;
        }, 20.0));
        sender.stop();

        // The last picture sent, then what the loss leaves in its place: the
        // two last pictures taken.
        std::shared_ptr<const VideoFrame> last;
        std::shared_ptr<const VideoFrame> shown = player.currentFrame();
        // Each new picture moves the previous one into last. If picture A is on show when its
        // dimmed copy D arrives, last becomes A and shown becomes D, the pair compared below.
        const auto take = [&] {
            if (!player.update().newFrame) return;
            last = shown;
            shown = player.currentFrame();
        };
        ASSERT_TRUE(eventually([&] {
            take();
            return player.status().state == LiveState::NoSignal;
        }, 10.0));
        // The state may turn to NoSignal just after take() ran in the same pass, so the
        // replacement picture is fetched here. If it was already taken, this call changes nothing.
        take();
        const LiveStatus lost = player.status();
        // Silence is not an error: the state changes but no error text is set.
        EXPECT_TRUE(lost.error.empty()) << lost.error;
        EXPECT_TRUE(eventually([&] { return player.status().sinceLastPicture >= 1.0; }, 5.0));
        EXPECT_NE(liveStatusText(player.status()).find("Aucun signal (depuis "), std::string::npos);
        ASSERT_TRUE(shown && last);
        EXPECT_GE(frameIndex(*last), 0);
        for (int bit = 0; bit < 8; ++bit) {
            const bool wasWhite = whiteLuma(*last, bit) > 170;
            const int now = whiteLuma(*shown, bit);
            // Blocks that were already dark must stay dark in both modes; in black mode the white
            // ones must go dark as well.
            if (c.black || !wasWhite) {
                EXPECT_LE(now, 22) << bit;
            } else {
                // Darker, still there.
                EXPECT_GT(now, 60) << bit;
                // The range from 60 to 120 lies clear of both the dark limit, 22, and the white
                // threshold, 170, so neither a blackened nor an untouched block passes.
                EXPECT_LT(now, 120) << bit;
            }
        }

        // stop() cleared the process id, so start() launches a new process. The player is the same
        // one and has to recover by itself.
        ASSERT_TRUE(sender.start());
        EXPECT_TRUE(eventually([&] {
            player.waitForPicture(200);
            player.update();
            return player.status().state == LiveState::Live;
        }, 20.0));
        EXPECT_GE(frameIndex(*player.currentFrame()), 0);
    }
}

TEST_F(LivePlayerTest, StreamThatNeverStartsNeitherBlocksNorDelaysTheEnd) {
    const int port = freeLoopbackPort();
    struct Case { const char* what; std::string url; };
    const Case cases[] = {
        {"UDP, nobody sending", "udp://127.0.0.1:" + std::to_string(port)},
        {"SRT caller, nobody listening", "srt://127.0.0.1:" + std::to_string(freeLoopbackPort())},
        {"SRT listener, nobody calling", "srt://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "?mode=listener"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Held by unique_ptr because release() takes ownership of the player.
        auto player = std::make_unique<LivePlayer>(c.url, LiveLossMode::Dim, [] {});
        // The interface thread's calls never wait for the connection.
        const auto before = Clock::now();
        for (int i = 0; i < 50; ++i) {
            EXPECT_FALSE(player->update().newFrame);
            EXPECT_NE(player->status().state, LiveState::Live);
        }
        // With no stream the wait must end by itself and report that no picture came.
        EXPECT_FALSE(player->waitForPicture(300));
        // Removing the surface mid-connection returns at once.
        const auto releasing = Clock::now();
        LivePlayer::release(std::move(player));
        const double releaseSeconds = std::chrono::duration<double>(Clock::now() - releasing).count();
        // The release has its own tight limit, apart from the overall one below, which also covers
        // the fifty polls and the wait.
        EXPECT_LT(releaseSeconds, 0.25);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 5.0);
    }
}

TEST_F(LivePlayerTest, AddressesThatMayNotBeOpenedAreRefusedOrExplained) {
    struct Case { const char* url; LiveState state; const char* said; };
    const Case cases[] = {
        {"file:///etc/passwd", LiveState::Refused, "n'est pas accepté"},
        {"concat:/etc/passwd|/etc/passwd", LiveState::Refused, "Adresse non reconnue"},
        // Not a device on this machine: tried again, and said so.
        {"/dev/video99", LiveState::Connecting, "Périphérique introuvable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::atomic<int> wakes{0};
        LivePlayer player(c.url, LiveLossMode::Dim, [&] { ++wakes; });
        // The error is polled for, as it may be set after the constructor has returned.
        ASSERT_TRUE(eventually([&] { return !player.status().error.empty(); }, 5.0));
        EXPECT_EQ(player.status().state, c.state);
        EXPECT_NE(player.status().error.find(c.said), std::string::npos) << player.status().error;
        // This is the first update() on this player, so the change of status is still waiting to
        // be reported.
        EXPECT_TRUE(player.update().statusChanged);
        EXPECT_FALSE(player.currentFrame());
        EXPECT_GT(wakes.load(), 0);
    }
}

} // namespace
} // namespace velmora
