// The live input on a real capture device: a private PulseAudio server whose
// pipe source captures the tone this program writes into its FIFO. Skipped,
// with the reason, where no server can start.
//
// The cases that take the server away run last (MicInputServerLoss), and
// CTest runs them in a process of their own.

#include "audio/io/audio_output_mixer.hpp"
#include "audio/io/mic_capture.hpp"
#include "audio/io/sound_thread.hpp"
#include "audio/io/mic_input.hpp"

#include "pipe_tone_feeder.hpp"
#include "private_sound_server.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = MicStatus::Kind;

// Waits for `done`, running the Qt events of this thread meanwhile.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void runEventsFor(std::chrono::milliseconds span) {
    waitUntil([] { return false; }, span);
}

// One server, one FIFO writer and one output mixer for the whole program, as
// Qt keeps its connection to the sound server for the life of a process.
class SoundEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        server = new testaudio::PrivateSoundServer;
        server->addPipeSource("tone");
        if (!server->start()) return;
        // This process's clients find the private server, and only it.
        qputenv("PULSE_SERVER", QByteArray("unix:") + server->socketPath().c_str());
        qputenv("XDG_RUNTIME_DIR", server->runtimeFolder().c_str());
        qputenv("PULSE_RUNTIME_PATH", (server->runtimeFolder() + "/pulse").c_str());
        static int argc = 1;
        static char name[] = "mic_input_tests";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the program, as Qt's sound back-end is.
        new QCoreApplication(argc, argv);
        // The program makes its output first; the input must live beside it.
        mixer = new AudioOutputMixer;
        feeder = new testaudio::PipeToneFeeder(server->pipePath(), testaudio::PrivateSoundServer::kPipeRate);
        if (!feeder->start()) server->stop();
    }
    void TearDown() override {
        delete feeder;
        delete mixer;
        delete server;
    }

    static inline testaudio::PrivateSoundServer* server = nullptr;
    static inline testaudio::PipeToneFeeder* feeder = nullptr;
    static inline AudioOutputMixer* mixer = nullptr;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

// Runs a command of the sound server's own tools (pactl) against the private
// server; its first output line, or nothing when it failed.
std::optional<std::string> pactl(const std::string& arguments) {
    std::FILE* pipe = ::popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (::pclose(pipe) != 0) return std::nullopt;
    return out.substr(0, out.find('\n'));
}

// Record streams the server has open now, or nothing without pactl.
std::optional<int> recordStreams() {
    std::FILE* pipe = ::popen("pactl list short source-outputs 2>/dev/null", "r");
    if (!pipe) return std::nullopt;
    int lines = 0;
    for (int c; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n';
    if (::pclose(pipe) != 0) return std::nullopt;
    return lines;
}

class MicOnAServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto* server = SoundEnvironment::server;
        if (!server->running()) {
            if (server->why().empty()) GTEST_SKIP() << "The private sound server was stopped by an earlier case.";
            GTEST_SKIP() << "No sound server could start here, so nothing can be captured: " << server->why();
        }
        feeder().setTone(0.0, 0.0);
        QObject::connect(&mic, &MicInput::statusChanged, [this](const MicStatus& s) { seen.push_back(s); });
    }

    static testaudio::PipeToneFeeder& feeder() { return *SoundEnvironment::feeder; }
    static QString toneLabel() {
        return QStringLiteral("Unix FIFO source ") + QString::fromStdString(SoundEnvironment::server->pipePath());
    }

    void startLive(const std::optional<QString>& device = QStringLiteral("tone")) {
        mic.start(device);
        ASSERT_TRUE(waitUntil([&] { return mic.status().kind != Kind::Starting; })) << "no outcome";
        ASSERT_EQ(mic.status().kind, Kind::Live) << mic.status().text().toStdString();
    }

    // Display frames at about 60 per second for `span`, each handed to `look`.
    void frames(std::chrono::milliseconds span, const std::function<void(const AudioFeatures&)>& look) {
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            const AudioFeatures* f = mic.frame();
            ASSERT_NE(f, nullptr);
            look(*f);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            std::this_thread::sleep_for(16ms);
        }
    }

    MicInput mic;
    std::vector<MicStatus> seen;
};

TEST_F(MicOnAServer, ListsThePipeSourceWithItsLabel) {
    const std::vector<CaptureDevice> devices = MicInput::listDevices();
    EXPECT_NE(std::find(devices.begin(), devices.end(), CaptureDevice{"tone", toneLabel()}), devices.end())
        << devices.size() << " devices listed";
}

TEST_F(MicOnAServer, StartSaysStartingThenLiveWithTheDeviceLabel) {
    mic.start(QStringLiteral("tone"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, Kind::Starting);
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen[1], (MicStatus{Kind::Live, toneLabel(), {}}));
    EXPECT_EQ(mic.status().text(), QStringLiteral("À l'écoute : ") + toneLabel());

    // The device already open: nothing happens.
    mic.start(QStringLiteral("tone"));
    runEventsFor(200ms);
    EXPECT_EQ(seen.size(), 2u);
    if (const auto streams = recordStreams()) {
        EXPECT_EQ(*streams, 1);
    }
}

TEST_F(MicOnAServer, AStoredDeviceThatIsGoneOpensTheDefault) {
    startLive(QStringLiteral("alsa_input.usb-gone"));
    EXPECT_EQ(mic.status().label, toneLabel());
    EXPECT_NE(mic.frame(), nullptr);
}

// The history's slot number counts from the opening of the input, each
// opening anew: counted from the machine's start it would pass what a 32-bit
// real holds exactly after about 15 days, and successive slots would merge.
TEST_F(MicOnAServer, HistoryStepsCountFromTheInputsStart) {
    for (const char* opening : {"first opening", "reopening"}) {
        SCOPED_TRACE(opening);
        const auto asked = Clock::now();
        startLive();
        std::vector<float> steps;
        frames(400ms, [&](const AudioFeatures& f) { steps.push_back(f.spectrumHistory[kHistoryStepIndex]); });
        const double since = std::chrono::duration<double>(Clock::now() - asked).count();
        ASSERT_FALSE(steps.empty());
        EXPECT_GE(steps.front(), 0.0f);
        EXPECT_LE(steps.back(), std::floor(since / kHistoryLineSeconds)) << "since the start asked " << since << " s";
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_GE(steps.back() - steps.front(), 2.0f) << "a slot every 80 ms";
        mic.stop();
    }
}

// A device slow to open (held here, on the thread that opens it, for as long
// as the test likes) must not hold back the sound thread, whose events
// refill the output; the stream, once open, captures there.
TEST_F(MicOnAServer, ADeviceSlowToOpenLeavesTheSoundThreadFree) {
    QAudioDevice tone;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        if (device.id() == "tone") tone = device;
    ASSERT_FALSE(tone.isNull());

    const std::shared_ptr<QThread> sound = soundThread();
    std::atomic<std::uint64_t> token{1};
    QSemaphore opening, release;
    std::mutex mutex;
    std::optional<CaptureOpened> outcome;
    auto* capture = new MicCapture(
        token,
        [&](CaptureOpened result) {
            std::lock_guard lock(mutex);
            outcome = std::move(result);
        },
        [](std::uint64_t) {},
        [&] {
            opening.release();
            release.acquire();
        });
    capture->moveToThread(sound.get());
    QMetaObject::invokeMethod(capture, [capture, tone] { capture->open(1, tone); }, Qt::QueuedConnection);
    ASSERT_TRUE(opening.tryAcquire(1, 5000)) << "the open never started";

    // An event for the sound thread while the open waits, as the output's
    // refill timer is.
    QSemaphore turned;
    QMetaObject::invokeMethod(capture, [&turned] { turned.release(); }, Qt::QueuedConnection);
    const bool free = turned.tryAcquire(1, 3000);
    release.release();
    EXPECT_TRUE(free) << "the sound thread waited for the device to open";
    if (!free) turned.acquire(); // before `turned` goes away

    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return outcome.has_value();
    }));
    ASSERT_NE(outcome->ring, nullptr) << outcome->error.toStdString();
    feeder().setTone(1000.0, 0.3);
    const auto seen = outcome->ring->lastWrite();
    EXPECT_TRUE(waitUntil([&] { return outcome->ring->lastWrite() > seen; })) << "the open stream captures nothing";

    // As the input's owner lets go of it.
    QSemaphore retired;
    QMetaObject::invokeMethod(
        capture,
        [capture, here = QThread::currentThread(), &retired] {
            capture->retire(here, [&retired] {
                QMetaObject::invokeMethod(
                    QAbstractEventDispatcher::instance(), [&retired] { retired.release(); }, Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
    retired.acquire();
    delete capture;
}

// A pure tone fills one bin of its band, so the level (a band's mean) of a
// 1 kHz tone at 0.3 stays near 0.17.
TEST_F(MicOnAServer, LevelRisesWithTheTone) {
    startLive();
    double quiet = 0.0;
    frames(500ms, [&](const AudioFeatures& f) { quiet = std::max(quiet, f.level); });
    EXPECT_LT(quiet, 0.02);
    EXPECT_TRUE(mic.frame()->gated);
    feeder().setTone(1000.0, 0.3);
    frames(500ms, [](const AudioFeatures&) {});
    EXPECT_GT(mic.level(), 0.12);
    EXPECT_FALSE(mic.frame()->gated);
}

// A lone tone fills so little of the wide treble band that the default
// threshold would hide it: no threshold here.
TEST_F(MicOnAServer, ALowToneRaisesTheBassAndAHighOneTheTreble) {
    mic.setSettings({1.0, 0.0});
    struct ToneCase {
        const char* name;
        double hz;
        double AudioFeatures::*raised;
        double AudioFeatures::*other;
    };
    for (const ToneCase& c : {ToneCase{"100 Hz", 100.0, &AudioFeatures::bass, &AudioFeatures::treble},
                              ToneCase{"4 kHz", 4000.0, &AudioFeatures::treble, &AudioFeatures::bass}}) {
        SCOPED_TRACE(c.name);
        feeder().setTone(0.0, 0.0);
        startLive();
        frames(500ms, [](const AudioFeatures&) {});
        feeder().setTone(c.hz, 0.3);
        double raised = 0.0;
        double other = 0.0;
        frames(1000ms, [&](const AudioFeatures& f) {
            raised = std::max(raised, f.*c.raised);
            other = std::max(other, f.*c.other);
        });
        EXPECT_GT(raised, 0.5);
        EXPECT_LT(other, 0.5 * raised);
        mic.stop();
    }
}

TEST_F(MicOnAServer, CallsWithinOneDisplayFrameShareOneStep) {
    startLive();
    feeder().setTone(1000.0, 0.3);
    runEventsFor(100ms);
    // Two calls close together: on a busy machine the pair may be split by
    // more than the sharing span, so a few pairs are tried.
    bool paired = false;
    for (int attempt = 0; attempt < 20 && !paired; ++attempt) {
        const auto before = Clock::now();
        const AudioFeatures* first = mic.frame();
        ASSERT_NE(first, nullptr);
        const AudioFeatures copy = *first;
        const AudioFeatures* second = mic.frame();
        if (Clock::now() - before > 3ms) continue;
        paired = true;
        EXPECT_EQ(second, first);
        EXPECT_TRUE(*second == copy) << "no new analysis step";
        std::this_thread::sleep_for(5ms);
        const AudioFeatures* later = mic.frame();
        ASSERT_NE(later, nullptr);
        EXPECT_NE(later->spectrumHistory[kHistoryScrollIndex], copy.spectrumHistory[kHistoryScrollIndex])
            << "a new step, at a later time";
    }
    EXPECT_TRUE(paired);
}

// The source goes to the file and back (or to another device) while the
// first request is still opening: only the last start sets the status, and
// only its stream stays open.
TEST_F(MicOnAServer, OfQuickRestartsOnlyTheLastSetsTheStatus) {
    struct Sequence {
        const char* name;
        std::function<void(MicInput&)> run;
    };
    const Sequence sequences[] = {
        {"mic, file, mic",
         [](MicInput& m) {
             m.start(QStringLiteral("tone"));
             m.stop();
             m.start(QStringLiteral("tone"));
         }},
        {"another device chosen while opening",
         [](MicInput& m) {
             m.start(QStringLiteral("tone"));
             m.start(std::nullopt);
         }},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        MicInput input;
        std::vector<Kind> kinds;
        QObject::connect(&input, &MicInput::statusChanged, [&](const MicStatus& s) { kinds.push_back(s.kind); });
        sequence.run(input);
        ASSERT_TRUE(waitUntil([&] { return input.status().kind == Kind::Live; }));
        runEventsFor(500ms);
        EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Starting, Kind::Off, Kind::Starting, Kind::Live}));
        if (const auto streams = recordStreams()) {
            EXPECT_EQ(*streams, 1);
        }
    }
}

TEST_F(MicOnAServer, StopGoesOffAndLeavesNoFrame) {
    startLive();
    feeder().setTone(1000.0, 0.3);
    frames(300ms, [](const AudioFeatures&) {});
    EXPECT_GT(mic.level(), 0.0);
    mic.stop();
    EXPECT_EQ(mic.status(), MicStatus{});
    EXPECT_EQ(mic.frame(), nullptr);
    EXPECT_EQ(mic.level(), 0.0);
    const std::size_t before = seen.size();
    mic.stop();
    EXPECT_EQ(seen.size(), before) << "already off: no change to announce";
    runEventsFor(300ms);
    if (const auto streams = recordStreams()) {
        EXPECT_EQ(*streams, 0);
    }
}

// An input deleted while live, or just after a stop or a restart: its close
// runs on the sound thread, and the deletion must wait for the whole of it.
TEST_F(MicOnAServer, DeletingAnInputWaitsForItsCloseToEnd) {
    const std::function<void(MicInput&)> lastSteps[] = {
        [](MicInput&) {},
        [](MicInput& m) { m.stop(); },
        [](MicInput& m) { m.start(std::nullopt); },
    };
    for (int round = 0; round < 8; ++round) {
        for (const auto& lastStep : lastSteps) {
            {
                MicInput input;
                input.start(QStringLiteral("tone"));
                ASSERT_TRUE(waitUntil([&] { return input.status().kind != Kind::Starting; }));
                ASSERT_EQ(input.status().kind, Kind::Live) << input.status().text().toStdString();
                lastStep(input);
            }
            // The sound thread, shared with the output, carries on.
            startLive();
            mic.stop();
        }
    }
    runEventsFor(300ms);
    if (const auto streams = recordStreams()) {
        EXPECT_EQ(*streams, 0);
    }
}

// A device plugged in while the input runs, chosen, then pulled out: a null
// source the server makes and removes.
TEST_F(MicOnAServer, UnpluggingTheLiveDeviceGivesTheDisconnection) {
    startLive();
    int changes = 0;
    QObject::connect(&mic, &MicInput::devicesChanged, [&] { ++changes; });
    const std::optional<std::string> module = pactl("load-module module-null-source source_name=spare");
    if (!module) GTEST_SKIP() << "pactl cannot load a device here";
    EXPECT_TRUE(waitUntil([&] { return changes > 0; })) << "the new device is announced";
    const auto devices = MicInput::listDevices();
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const CaptureDevice& d) { return d.id == "spare"; }));
    startLive(QStringLiteral("spare"));
    ASSERT_TRUE(pactl("unload-module " + *module));
    ASSERT_TRUE(waitUntil([&] { return mic.status().kind == Kind::Error; }));
    EXPECT_EQ(mic.status().message, kMicDisconnectedMessage);
    EXPECT_EQ(seen.back().kind, Kind::Error);
    EXPECT_EQ(seen[seen.size() - 2].kind, Kind::Off) << "stopped first";
    EXPECT_EQ(mic.frame(), nullptr);
}

// Last: the server is gone afterwards.
class MicInputServerLoss : public MicOnAServer {};

TEST_F(MicInputServerLoss, AKilledSoundServerGivesTheDisconnection) {
    startLive();
    feeder().setTone(1000.0, 0.3);
    frames(300ms, [](const AudioFeatures&) {});
    SoundEnvironment::server->kill();
    ASSERT_TRUE(waitUntil([&] { return mic.status().kind == Kind::Error; }));
    EXPECT_EQ(mic.status().message, kMicDisconnectedMessage);
    EXPECT_EQ(mic.frame(), nullptr);
}

} // namespace
} // namespace velmora
