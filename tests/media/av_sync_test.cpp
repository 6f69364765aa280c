// The sound of a video and its pictures meet where the audience meets them:
// the flash is on screen when its beep comes out of the device, over pass
// after pass of a loop, whatever the sound track's cut and the sound card's
// clock, and a device that stops does not stop the picture.

#include "audio/mixer_source.hpp"
#include "flash_beep_fixtures.hpp"
#include "manual_clock.hpp"
#include "media/video_player.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace velmora;
using namespace velmora::testmedia;

namespace {

constexpr double kPicture = 1.0 / kFlashFps;
constexpr double kStep = 0.005; // the test's display frames

// A player of `path` at 48 kHz into `sound`, audible, looping, paused.
std::unique_ptr<VideoPlayer> audiblePlayer(const std::string& path, const std::shared_ptr<MixerSource>& sound,
                                           std::function<double()> clock) {
    VideoPlayer::Options options;
    options.clock = std::move(clock);
    options.audio = sound;
    options.audioRate = kBeepRate;
    auto player = std::make_unique<VideoPlayer>(path, nullptr, options);
    player->setLoop(true);
    player->setMuted(false);
    return player;
}

// Instants at which a flash came on screen.
struct FlashWatch {
    std::vector<double> shown;
    bool lit = false;
    void look(const VideoPlayer& player, const VideoPlayer::Update& u, double now) {
        if (!u.newFrame || !player.currentFrame()) return;
        const bool flash = isFlash(*player.currentFrame());
        if (flash && !lit) shown.push_back(now);
        lit = flash;
    }
};

// Each beep heard from `from` on is matched with the nearest flash shown.
void expectBeepsOnFlashes(const std::vector<double>& beeps, const std::vector<double>& flashes, double from,
                          std::size_t atLeast) {
    std::size_t matched = 0;
    for (double beep : beeps) {
        if (beep < from) continue;
        double nearest = 1e9;
        for (double flash : flashes)
            if (std::abs(flash - beep) < std::abs(nearest)) nearest = flash - beep;
        EXPECT_LE(std::abs(nearest), kPicture + kStep) << "beep heard at " << beep - 100.0 << " s, flash "
                                                        << nearest * 1000.0 << " ms off";
        ++matched;
    }
    EXPECT_GE(matched, atLeast) << "beeps heard";
}

class AvSync : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = new TempFolder; }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static TempFolder* folder_;
};
TempFolder* AvSync::folder_ = nullptr;

} // namespace

TEST_F(AvSync, TheFlashIsShownWhenItsBeepIsHeardOverTenPasses) {
    struct Case {
        const char* name;
        FlashBeepClip clip;
    };
    const Case cases[] = {
        {"equal tracks", {}},
        {"sound starting 0.5 s late", {.audioStart = 0.5}},
        {"sound starting 0.5 s late, Matroska", {.audioStart = 0.5, .container = "mkv"}},
        {"sound 0.3 s longer than the picture", {.audioExtra = 0.3}},
    };
    constexpr int kPasses = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_->file(std::string("flash-") + std::to_string(&c - cases) + "." + c.clip.container);
        ASSERT_TRUE(makeFlashBeepClip(*folder_, path, c.clip));
        ManualClock clock;
        auto sound = std::make_shared<MixerSource>(2 * kBeepRate, kBeepRate);
        sound->attachToDevice();
        auto player = audiblePlayer(path, sound, clock.fn());
        ASSERT_TRUE(player->waitBuffered(20'000));
        // The sound card's clock runs 0.5 % fast.
        FakeDevice device(*sound, clock.now->load(), 1.005);
        FlashWatch flashes;
        player->setPlaying(true);
        for (double t = 100.0; t < 100.0 + kPasses * c.clip.seconds; t += kStep) {
            ASSERT_TRUE(player->waitBuffered(20'000));
            clock.set(t);
            device.runTo(t);
            flashes.look(*player, player->update(), t);
        }
        expectBeepsOnFlashes(device.heardBeeps, flashes.shown, 100.0, kPasses * c.clip.flashes.size() - 1);
        EXPECT_GE(flashes.shown.size(), kPasses * c.clip.flashes.size() - 1);
    }
}

// The device goes away for a while (nothing pulls the sound, its queue fills
// up), then comes back: the pictures went on meanwhile, and the sound heard
// after the return is the sound of the pictures shown.
TEST_F(AvSync, AfterADeviceReturnsTheSoundIsInSyncAgain) {
    const std::string path = folder_->file("flash-return.mp4");
    ASSERT_TRUE(makeFlashBeepClip(*folder_, path, {}));
    ManualClock clock;
    auto sound = std::make_shared<MixerSource>(kBeepRate / 2, kBeepRate);
    sound->attachToDevice();
    auto player = audiblePlayer(path, sound, clock.fn());
    ASSERT_TRUE(player->waitBuffered(20'000));
    auto device = std::make_unique<FakeDevice>(*sound, 100.0, 1.0);
    FlashWatch flashes;
    player->setPlaying(true);
    long shownWhileLost = 0;
    for (double t = 100.0; t < 112.0; t += kStep) {
        ASSERT_TRUE(player->waitBuffered(20'000));
        clock.set(t);
        if (t >= 104.0 && t < 108.0) {
            if (device) {
                device.reset();
                sound->detachFromDevice();
            }
        } else {
            if (!device) {
                sound->attachToDevice();
                device = std::make_unique<FakeDevice>(*sound, t, 1.0);
            }
            device->runTo(t);
        }
        const VideoPlayer::Update u = player->update();
        if (t >= 104.0 && t < 108.0 && u.newFrame) ++shownWhileLost;
        flashes.look(*player, u, t);
    }
    EXPECT_GE(shownWhileLost, 4 * kFlashFps - 3) << "the picture kept its rate without a device";
    expectBeepsOnFlashes(device->heardBeeps, flashes.shown, 108.2, 4);
}

// Nothing pulls the sound at all (the device failed): the sound queue fills
// and stays full, and the picture plays on at its own rate, on the real clock.
TEST_F(AvSync, AFailedDeviceKeepsThePictureAtFullRate) {
    const std::string path = folder_->file("flash-failed.mp4");
    ASSERT_TRUE(makeFlashBeepClip(*folder_, path, {.seconds = 4.0, .flashes = {1.0}}));
    auto sound = std::make_shared<MixerSource>(kBeepRate / 4, kBeepRate);
    sound->attachToDevice();
    auto player = audiblePlayer(path, sound, {});
    ASSERT_TRUE(player->waitBuffered(20'000));
    player->setPlaying(true);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        player->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    EXPECT_EQ(sound->writableFrames(), 0u) << "the queue is full: nobody pulls it";
    // Waiting on the full queue, as the decoder once did, gave 15.
    EXPECT_GE(player->framesShown(), 2 * kFlashFps * 2 / 3) << "pictures in two seconds";
}
