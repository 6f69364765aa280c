// The timecode input on a real capture device: a private PulseAudio server
// whose pipe source captures LTC (made by libltc) that this program writes
// into its FIFO in real time. Skipped, with the reason, where no server can
// start.

#include "audio/io/audio_output_mixer.hpp"
#include "sync/io/ltc_input.hpp"

#include "pipe_ltc_feeder.hpp"
#include "private_sound_server.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
using testaudio::PipeLtcFeeder;

class SoundEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        server = new testaudio::PrivateSoundServer;
        server->addPipeSource("ltc");
        if (!server->start()) return;
        qputenv("PULSE_SERVER", QByteArray("unix:") + server->socketPath().c_str());
        qputenv("XDG_RUNTIME_DIR", server->runtimeFolder().c_str());
        qputenv("PULSE_RUNTIME_PATH", (server->runtimeFolder() + "/pulse").c_str());
        static int argc = 1;
        static char name[] = "sync_device_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        mixer = new AudioOutputMixer; // the program's output first, as in the window
        feeder = new PipeLtcFeeder(server->pipePath());
        if (!feeder->start()) server->stop();
    }
    void TearDown() override
    {
        delete feeder;
        delete mixer;
        delete server;
    }
    static inline testaudio::PrivateSoundServer* server = nullptr;
    static inline PipeLtcFeeder* feeder = nullptr;
    static inline AudioOutputMixer* mixer = nullptr;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

bool runEvents(const std::function<bool()>& done, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class LtcOnAServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SoundEnvironment::server->running())
            GTEST_SKIP() << "No sound server could start here: " << SoundEnvironment::server->why();
        QObject::connect(&input, &LtcInput::frameRead, [this](const LtcReading& r, double at) {
            frames.push_back(r);
            starts.push_back(at);
        });
        input.start(QStringLiteral("ltc"));
        ASSERT_TRUE(runEvents([&] { return input.status().kind != MicStatus::Kind::Starting; }, 10.0));
        ASSERT_EQ(input.status().kind, MicStatus::Kind::Live) << input.status().text().toStdString();
    }
    void TearDown() override
    {
        input.stop();
        if (SoundEnvironment::feeder) SoundEnvironment::feeder->quiet(PipeLtcFeeder::Mode::Silence);
    }
    PipeLtcFeeder& feeder() { return *SoundEnvironment::feeder; }

    LtcInput input;
    std::vector<LtcReading> frames;
    std::vector<double> starts;
};

TEST_F(LtcOnAServer, DecodedTimeIsExactAtEveryRate)
{
    const struct {
        TimecodeRate rate;
        const char* start;
    } cases[] = {
        {TimecodeRate::Fps24, "01:00:00:00"},
        {TimecodeRate::Fps25, "00:00:59:10"},
        {TimecodeRate::Fps2997Drop, "00:00:59;15"}, // crosses a dropped minute start
        {TimecodeRate::Fps30, "23:59:59:15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rateLabel(c.rate));
        // What the server still holds of the case before is read first.
        feeder().quiet(PipeLtcFeeder::Mode::Silence);
        runEvents([] { return false; }, 0.5);
        frames.clear();
        starts.clear();
        const Timecode start = *parseTimecode(c.start, c.rate);
        feeder().send(c.rate, start);
        const double fps = framesPerSecond(c.rate);
        ASSERT_TRUE(runEvents([&] { return frames.size() >= static_cast<std::size_t>(1.5 * fps); }, 10.0)) << frames.size();
        // Every frame is the one after its predecessor, at the rate sent,
        // starting one frame duration after it on the steady clock.
        const std::int64_t first = frameNumber(start, c.rate);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].rate, c.rate);
            const std::int64_t n = frameNumber(frames[i].timecode, c.rate);
            EXPECT_GE((n - first + framesPerDay(c.rate)) % framesPerDay(c.rate), 0);
            EXPECT_LT((n - first + framesPerDay(c.rate)) % framesPerDay(c.rate), static_cast<std::int64_t>(3 * fps));
            if (i == 0) continue;
            EXPECT_EQ(n, (frameNumber(frames[i - 1].timecode, c.rate) + 1) % framesPerDay(c.rate))
                << formatTimecode(frames[i].timecode, c.rate);
            // Once the capture's delay is known (the least of the first reads),
            // to an eighth of a frame.
            if (i > 10) {
                EXPECT_NEAR(starts[i] - starts[i - 1], 1.0 / fps, 0.005);
            }
        }
    }
}

TEST_F(LtcOnAServer, NoiseAndSilenceReadNothing)
{
    for (const auto mode : {PipeLtcFeeder::Mode::Silence, PipeLtcFeeder::Mode::Noise}) {
        frames.clear();
        feeder().quiet(mode);
        runEvents([] { return false; }, 1.5);
        EXPECT_TRUE(frames.empty());
    }
}

} // namespace
} // namespace velmora
