// The soundtrack's and an audible video's clocks against a real sound device,
// and the output's device watch: a private PulseAudio server whose null sink
// plays in real time. Skipped, with the reason, where no server can start.

#include "audio/io/audio_output_mixer.hpp"
#include "media/soundtrack_player.hpp"
#include "media/video_player.hpp"

#include "../media/flash_beep_fixtures.hpp"
#include "../media/media_fixtures.hpp"
#include "private_sound_server.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = MixerSource::Clock;

// Waits for `done`, running the Qt events of this thread meanwhile.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class OnASoundDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new testaudio::PrivateSoundServer;
        if (!server_->start()) return;
        // This process's clients find the private server, and only it.
        qputenv("PULSE_SERVER", QByteArray("unix:") + server_->socketPath().c_str());
        qputenv("XDG_RUNTIME_DIR", server_->runtimeFolder().c_str());
        qputenv("PULSE_RUNTIME_PATH", (server_->runtimeFolder() + "/pulse").c_str());
        static int argc = 1;
        static char name[] = "audio_device_tests";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the program, as Qt's sound back-end is.
        new QCoreApplication(argc, argv);
        // One mixer for every case, as in the program: Qt's PulseAudio
        // back-end ties its connection to the thread of the first sink.
        mixer_ = new AudioOutputMixer;
    }
    static void TearDownTestSuite() {
        delete mixer_;
        mixer_ = nullptr;
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_->running()) return;
        if (server_->why().empty()) GTEST_SKIP() << "The private sound server was stopped by an earlier case.";
        GTEST_SKIP() << "No sound server could start here, so nothing can be played: " << server_->why();
    }

    // A tone of `length` seconds at 48 kHz (the device's rate is another).
    std::string toneFile(double length) const {
        const std::string path = folder_.file("tone.wav");
        testmedia::writeWav(path, 48000, 2, static_cast<std::size_t>(length * 48000), [](int, std::size_t i) {
            return static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 330.0 * static_cast<double>(i) / 48000.0));
        });
        return path;
    }

    static testaudio::PrivateSoundServer* server_;
    static AudioOutputMixer* mixer_;
    testmedia::TempFolder folder_;
};

testaudio::PrivateSoundServer* OnASoundDevice::server_ = nullptr;
AudioOutputMixer* OnASoundDevice::mixer_ = nullptr;

struct ClockRun {
    double band = 0.0;      // seconds
    double laps = 0.0;      // seconds of file played through the loop's seams
    int samples = 0;
    int ahead = 0;          // samples where the clock ran past the frames handed over
    double worstAhead = 0.0;
    std::uint64_t gaps = 0; // underruns of the device meanwhile
};

// Ten seconds of samples of the position against the steady clock.
ClockRun sampleTheClock(const AudioOutputMixer& mixer, const SoundtrackPlayer& player, double length) {
    const MixerSource& source = *player.source();
    ClockRun run;
    const std::uint64_t underrunsBefore = mixer.underruns();
    const Clock::time_point start = Clock::now();
    double low = 1e9;
    double high = -1e9;
    double previous = -1.0;
    for (Clock::time_point t = start; t - start < 10s; t = Clock::now()) {
        const double played = source.playedFrames(t);
        const double position = player.currentTime(t);
        const std::uint64_t handed = source.readFrames();
        if (played > static_cast<double>(handed) + 1e-6) {
            ++run.ahead;
            run.worstAhead = std::max(run.worstAhead, played - static_cast<double>(handed));
        }
        if (previous >= 0.0 && position < previous - length / 2) run.laps += length;
        previous = position;
        const double offset = run.laps + position - seconds(t - start);
        low = std::min(low, offset);
        high = std::max(high, offset);
        ++run.samples;
        std::this_thread::sleep_for(5ms);
    }
    run.band = high - low;
    run.gaps = mixer.underruns() - underrunsBefore;
    return run;
}

// For ten seconds from the moment the sound starts, the position minus the
// time elapsed stays within 20 ms (the null sink plays at an even pace, so the
// sound heard moves exactly with the steady clock), across the loop's seams;
// and the clock never runs ahead of what was handed to the device. A run
// during which the device ran dry (the sound itself had a gap: the machine was
// too busy) says nothing about the clock and is made again, twice at most; so
// is a run whose band is over, since a sound server held up for a moment
// shifts the sound without running dry, whereas a clock at fault is off in
// every run. Being ahead of the device fails in any run.
TEST_F(OnASoundDevice, SoundtrackPositionFollowsThePlayedSound) {
    AudioOutputMixer& mixer = *mixer_;
    ASSERT_TRUE(mixer.hasDevice());
    SoundtrackPlayer player(mixer.sampleRate());
    mixer.addSource(player.source());
    ASSERT_TRUE(player.source()->attachedToDevice());
    player.setFile(toneFile(3.0));
    player.setPlaying(true);

    // The null sink takes up to two seconds to start a new stream; before, Qt
    // reports the first few milliseconds as played.
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.1; }, 15s)) << "the device never started playing";
    ASSERT_TRUE(player.duration());
    const double length = *player.duration();

    constexpr double kBand = 0.020;
    std::optional<ClockRun> clean; // the narrowest run without a gap
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ClockRun run = sampleTheClock(mixer, player, length);
        std::cout << "[ clock    ] position minus elapsed time over 10 s: band " << run.band * 1000.0 << " ms ("
                  << run.samples << " samples, " << run.laps / length << " loops, " << run.gaps
                  << " underruns, device rate " << mixer.sampleRate() << " Hz)\n";
        EXPECT_EQ(run.ahead, 0) << "ahead of the device by up to " << run.worstAhead << " frames";
        if (run.gaps == 0 && (!clean || run.band < clean->band)) clean = run;
        if (clean && clean->band <= kBand) break;
    }
    mixer.removeSource(player.source());
    if (!clean) GTEST_SKIP() << "The device ran dry during every run: this machine is too busy to time the sound.";
    const ClockRun& run = *clean;
    std::ostringstream figure;
    figure << run.band * 1000.0;
    RecordProperty("clock_band_ms", figure.str());
    EXPECT_LE(run.band, kBand);
    EXPECT_GE(run.laps, 3.0 * length);
}

TEST_F(OnASoundDevice, PauseHoldsTheClockAndRemovalHandsItBack) {
    AudioOutputMixer& mixer = *mixer_;
    ASSERT_TRUE(mixer.hasDevice());
    SoundtrackPlayer player(mixer.sampleRate());
    mixer.addSource(player.source());
    player.setFile(toneFile(3.0));
    player.setPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.2; }, 15s));

    player.setPlaying(false);
    // Once the device has played what it held, the position stays put.
    double held = -1.0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const Clock::time_point t = Clock::now();
            held = player.currentTime(t);
            return held == player.currentTime(t + 1s);
        },
        5s));
    EXPECT_GT(held, 0.2);

    mixer.removeSource(player.source());
    EXPECT_FALSE(player.source()->attachedToDevice());
    const Clock::time_point t = Clock::now();
    EXPECT_DOUBLE_EQ(player.currentTime(t), held);
    EXPECT_DOUBLE_EQ(player.currentTime(t + 1s), held);
}

// An audible video on the device: its picture waits for the sound to be
// heard (by the output's latency, which a muted twin on the steady clock
// does not wait for), and stays on it.
TEST_F(OnASoundDevice, AnAudibleVideoShowsThePictureOfTheSoundHeard) {
    AudioOutputMixer& mixer = *mixer_;
    ASSERT_TRUE(mixer.hasDevice());
    const std::string clip = folder_.file("flash-beep.mp4");
    ASSERT_TRUE(testmedia::makeFlashBeepClip(folder_, clip, {}));
    auto sound = std::make_shared<MixerSource>(static_cast<std::size_t>(2 * mixer.sampleRate()));
    mixer.addSource(sound);
    VideoPlayer::Options options;
    options.audio = sound;
    options.audioRate = mixer.sampleRate();
    VideoPlayer audible(clip, nullptr, options);
    VideoPlayer muted(clip, nullptr, {});
    for (VideoPlayer* p : {&audible, &muted}) {
        p->setLoop(true);
        ASSERT_TRUE(p->waitBuffered(20'000));
        p->update();
    }
    audible.setMuted(false);
    ASSERT_TRUE(audible.waitBuffered(20'000));
    audible.setPlaying(true);
    muted.setPlaying(true);
    const auto both = [&] {
        audible.update();
        muted.update();
    };
    ASSERT_TRUE(waitUntil([&] { return both(), sound->played().moving; }, 15s)) << "the device never played the video's sound";
    waitUntil([&] { return both(), false; }, 300ms);
    double low = 1e9;
    double high = -1e9;
    const std::uint64_t underrunsBefore = mixer.underruns();
    for (const Clock::time_point start = Clock::now(); Clock::now() - start < 2s;) {
        both();
        double lag = muted.currentTime() - audible.currentTime();
        if (lag < -1.0) lag += 2.0; // one of them has just looped
        low = std::min(low, lag);
        high = std::max(high, lag);
        waitUntil([] { return false; }, 5ms);
    }
    std::cout << "[ video    ] picture behind its muted twin by " << low * 1000.0 << " to " << high * 1000.0 << " ms\n";
    EXPECT_GT(low, 0.005) << "the picture runs ahead of the sound heard";
    EXPECT_LT(high, 0.5);
    // A device that ran dry meanwhile (a busy machine) put the sound itself off.
    if (mixer.underruns() == underrunsBefore) EXPECT_LT(high - low, 0.05) << "the picture stays on the sound";
    mixer.removeSource(sound);
}

// Runs a command of the sound server's own tools against the private server;
// its output, or nothing when it fails.
std::optional<std::string> pactl(const std::string& arguments) {
    std::FILE* pipe = ::popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

// The only output goes away (unplugged), then another appears: the mixer
// goes on without sound meanwhile, then opens the new one by itself, and the
// sources follow its clock again.
TEST_F(OnASoundDevice, AnOutputFoundAgainIsOpenedAndFollowed) {
    AudioOutputMixer& mixer = *mixer_;
    ASSERT_TRUE(mixer.hasDevice());
    const std::optional<std::string> modules = pactl("list short modules");
    if (!modules) GTEST_SKIP() << "pactl cannot reach the server here";
    std::string nullSink;
    std::istringstream lines(*modules);
    for (std::string line; std::getline(lines, line);)
        if (line.find("sink_name=nullsink") != std::string::npos) nullSink = line.substr(0, line.find('\t'));
    ASSERT_FALSE(nullSink.empty()) << *modules;

    SoundtrackPlayer player(mixer.sampleRate());
    mixer.addSource(player.source());
    player.setFile(toneFile(3.0));
    player.setPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.1; }, 15s));

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(pactl("unload-module " + nullSink));
    const bool lost = waitUntil([&] { return !mixer.hasDevice(); }, 15s);
    EXPECT_FALSE(player.source()->attachedToDevice());
    ASSERT_TRUE(pactl("load-module module-null-sink sink_name=found"));
    const bool found = waitUntil([&] { return mixer.hasDevice(); }, 15s);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lost) << said;
    ASSERT_TRUE(found) << said;
    EXPECT_NE(said.find("Velmora : sortie audio retrouvée"), std::string::npos) << said;

    EXPECT_TRUE(player.source()->attachedToDevice());
    const double before = player.currentTime();
    ASSERT_TRUE(waitUntil([&] { return player.source()->played().moving; }, 15s)) << "the new device plays the source";
    const double from = player.currentTime();
    std::this_thread::sleep_for(500ms);
    const double moved = player.currentTime() - from;
    EXPECT_GT(moved < 0 ? moved + 3.0 : moved, 0.3) << "from " << before;
    mixer.removeSource(player.source());
}

// Last: it stops the server. The sink fails; the program goes on without
// sound, says so in one line, and the soundtrack keeps time on the steady
// clock.
TEST_F(OnASoundDevice, LosingTheServerIsNotACrash) {
    AudioOutputMixer& mixer = *mixer_;
    ASSERT_TRUE(mixer.hasDevice());
    SoundtrackPlayer player(mixer.sampleRate());
    mixer.addSource(player.source());
    player.setFile(toneFile(3.0));
    player.setPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.1; }, 15s));

    ::testing::internal::CaptureStderr();
    server_->stop();
    const bool lost = waitUntil([&] { return !mixer.hasDevice(); }, 15s);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lost) << said;
    int ours = 0;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Velmora : ", 0) == 0) ++ours;
    EXPECT_EQ(ours, 1) << said;

    EXPECT_FALSE(player.source()->attachedToDevice());
    const Clock::time_point t = Clock::now();
    EXPECT_DOUBLE_EQ(player.source()->playedFrames(t + 1s) - player.source()->playedFrames(t), mixer.sampleRate());
    mixer.removeSource(player.source());
}

} // namespace
} // namespace velmora
