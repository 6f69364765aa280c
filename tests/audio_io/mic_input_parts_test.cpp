// The live input's parts that need no sound device: the capture ring, the
// mix-down of what Qt hands over, the device labels and status texts, and a
// start where no sound server answers. (With a device:
// mic_input_test.cpp, a program of its own.)

#include "audio/io/capture_ring.hpp"

#include "../host/environment_guard.hpp"
#include "audio/io/mic_capture.hpp"
#include "audio/io/mic_input.hpp"
#include "audio/io/sound_thread.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// n consecutive values starting at from, so a sample's value tells its place in the stream.
std::vector<float> ramp(float from, std::size_t n) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(CaptureRing, LatestWindowIsTheNewestSamplesOldestFirst) {
    CaptureRing ring(8);
    std::vector<float> out(4);
    ring.readLatest(out);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0})) << "nothing captured yet reads as silence";

    ring.write(ramp(1, 2));
    // The return value counts the samples written so far, and a window longer than that is filled
    // from its right end.
    EXPECT_EQ(ring.readLatest(out), 2u);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 2})) << "silence before the first sample";

    // Past the end of the storage, twice over: the window follows the writer.
    ring.write(ramp(3, 17));
    // The count is the running total, 2 + 17, and is not capped at the capacity of 8.
    EXPECT_EQ(ring.readLatest(out), 19u);
    EXPECT_EQ(out, (std::vector<float>{16, 17, 18, 19}));

    // A window of 10 on a ring of 8 gets two zeros in front, then the eight newest values, 12 to
    // 19.
    std::vector<float> wide(10);
    ring.readLatest(wide);
    EXPECT_EQ(wide, (std::vector<float>{0, 0, 12, 13, 14, 15, 16, 17, 18, 19})) << "never more than the capacity";
}

// A reader racing a writer that laps the ring again and again must never
// return a window mixing two laps: each window is a run of consecutive
// values ending at the count it reports.
TEST(CaptureRing, AReaderRacingTheWriterNeverSeesATornWindow) {
    // Blocks of 7 do not divide the 64 slots evenly, so the wrap falls at changing places within a
    // block. The 48-sample window leaves the writer only 16 slots before it reaches the window's
    // oldest sample.
    CaptureRing ring(64);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<float> block(7);
        // The k-th sample written has the value k. Values stay near 2,000,000, below the
        // 16,777,216 up to which a float holds every integer exactly.
        for (std::uint32_t next = 1; next < 2'000'000; next += 7) {
            std::iota(block.begin(), block.end(), static_cast<float>(next));
            ring.write(block);
        }
        done = true;
    });
    std::vector<float> window(48);
    std::size_t torn = 0;
    std::size_t reads = 0;
    while (!done) {
        const std::uint64_t end = ring.readLatest(window);
        // Until 48 samples are in, the window begins with silence and would not match the run
        // checked below.
        if (end < window.size()) continue;
        ++reads;
        // With end at 100, the window must hold 53 to 100: index 0 expects 100 - 48 + 0 + 1 = 53.
        // A bad window counts once, however many samples are wrong.
        for (std::size_t i = 0; i < window.size(); ++i)
            if (window[i] != static_cast<float>(end - window.size() + i + 1)) {
                ++torn;
                break;
            }
    }
    // The thread uses the ring and the flag by reference, so it must end before they go out of
    // scope.
    writer.join();
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(torn, 0u);
}

// One input for the mix-down and the mono samples it should give, one per complete frame.
struct MixCase {
    const char* name;
    QAudioFormat::SampleFormat format;
    int channels;
    std::vector<double> samples;  // interleaved, in the format's own units
    std::vector<float> expected;
};

// Lays the samples out as raw bytes in the machine's own byte order. A double holds every 32-bit
// integer exactly, so one sample type serves all the formats.
std::vector<char> encode(const MixCase& c) {
    std::vector<char> bytes;
    for (double s : c.samples) {
        char buffer[4];
        std::size_t size = 0;
        switch (c.format) {
        // The cast goes through an unsigned byte first, since 255 does not fit a signed char.
        case QAudioFormat::UInt8: buffer[0] = static_cast<char>(static_cast<std::uint8_t>(s)); size = 1; break;
        case QAudioFormat::Int16: { const auto v = static_cast<std::int16_t>(s); std::memcpy(buffer, &v, 2); size = 2; break; }
        case QAudioFormat::Int32: { const auto v = static_cast<std::int32_t>(s); std::memcpy(buffer, &v, 4); size = 4; break; }
        default: { const auto v = static_cast<float>(s); std::memcpy(buffer, &v, 4); size = 4; break; }
        }
        bytes.insert(bytes.end(), buffer, buffer + size);
    }
    return bytes;
}

class MixDown : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixDown, GivesOneMonoSampleInMinusOneToOnePerFrame) {
    const MixCase& c = GetParam();
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(c.channels);
    format.setSampleFormat(c.format);
    std::vector<char> bytes = encode(c);
    // With one-byte frames the extra byte would be a whole frame and change the expected count, so
    // that case goes without.
    if (format.bytesPerFrame() > 1) bytes.push_back(0);  // part of a frame: left for the next write
    // 99 lies outside the output range, so a slot left unwritten cannot pass for a result.
    std::vector<float> out(16, 99.0f);
    ASSERT_EQ(MicCapture::mixDown(bytes, format, out), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-4) << "frame " << i;
}

// A frame's channels are averaged: 16384 and 16384 give 0.5, while 32767 and -32768 nearly cancel,
// within the tolerance of 0. Unsigned bytes are centred on 128, so 255 gives 127 / 128 =
// 0.9921875. The float 1.5 is clamped to 1. In the four-channel case, two samples at half scale
// and two at zero give 0.25.
INSTANTIATE_TEST_SUITE_P(
    Formats, MixDown,
    ::testing::Values(MixCase{"float_mono", QAudioFormat::Float, 1, {0.5, -0.25, 1.5}, {0.5f, -0.25f, 1.0f}},
                      MixCase{"int16_stereo", QAudioFormat::Int16, 2, {16384, 16384, 32767, -32768, -16384, 0},
                              {0.5f, 0.0f, -0.25f}},
                      MixCase{"uint8_mono", QAudioFormat::UInt8, 1, {128, 255, 0}, {0.0f, 0.9921875f, -1.0f}},
                      MixCase{"int32_quad", QAudioFormat::Int32, 4, {1073741824.0, 1073741824.0, 0, 0}, {0.25f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureDevices, PseudoDevicesAreDroppedAndBlankLabelsNumberedOverTheKeptList) {
    const std::vector<CaptureDevice> system = {
        {"default", "Par défaut"},
        {"alsa_input.usb", ""},
        {"communications", "Communications"},
        {"alsa_input.pci", "Micro interne"},
        {"bt_source", ""},
    };
    // A blank label takes its position in the kept list, counting the named devices too:
    // "bt_source" is third, hence 3 and not 2.
    const std::vector<CaptureDevice> expected = {
        {"alsa_input.usb", "Entrée 1"},
        {"alsa_input.pci", "Micro interne"},
        {"bt_source", "Entrée 3"},
    };
    EXPECT_EQ(captureDevicesFrom(system), expected);
    EXPECT_TRUE(captureDevicesFrom({}).empty());
}

// The output and the input share one thread, so that a lost sound server
// reaches both their streams before its connection is freed; it runs while
// either holds it, and a later holder gets a running one again.
TEST(SoundThread, IsSharedWhileHeldAndEndsWithItsLastHolder) {
    // Nothing else in the process may hold the thread here, or releasing these two would not end
    // it.
    std::shared_ptr<QThread> output = soundThread();
    std::shared_ptr<QThread> input = soundThread();
    EXPECT_EQ(output, input);
    ASSERT_TRUE(output->isRunning());
    // A plain pointer, because another shared one would keep the thread alive.
    QThread* first = output.get();
    std::atomic<bool> finished{false};
    // With no receiver object the lambda runs directly on the thread that emits the signal, hence
    // the atomic flag.
    QObject::connect(first, &QThread::finished, [&] { finished = true; });
    output.reset();
    EXPECT_FALSE(finished) << "the input still holds it";
    input.reset();
    // The flag is read straight after the release, with no wait, so dropping the last holder has
    // to block until the thread has finished.
    EXPECT_TRUE(finished) << "the last holder waited for its end";

    const std::shared_ptr<QThread> again = soundThread();
    EXPECT_TRUE(again->isRunning());
}

TEST(MicStatus, TextShownForEachKind) {
    using Kind = MicStatus::Kind;
    // Each status lists its kind, device label and message; the label shows in the live text, and
    // the message is the whole text of an error.
    const std::vector<std::pair<MicStatus, QString>> cases = {
        {{Kind::Off, {}, {}}, "Entrée audio arrêtée"},
        {{Kind::Starting, {}, {}}, "Ouverture de l'entrée audio..."},
        {{Kind::Live, "Micro USB", {}}, "À l'écoute : Micro USB"},
        {{Kind::Denied, {}, {}}, "Accès au micro refusé : autorisez-le dans les réglages de confidentialité du système"},
        {{Kind::Error, {}, kMicDisconnectedMessage}, kMicDisconnectedMessage},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(status.text(), text);
}

using velmora::testing::EnvironmentGuard;

TEST(MicInputWithoutSoundServer, StartSaysNoInputWasFoundAndListsNothing) {
    // PulseAudio clients can also reach a system-wide server through these sockets, which the
    // variables set below would not hide.
    for (const char* system : {"/run/pulse/native", "/var/run/pulse/native"})
        if (std::filesystem::exists(system)) GTEST_SKIP() << "a system-wide sound server is running here (" << system << ")";
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // The environment must be in place before the first audio call below. The guards are declared
    // after the folder, so they go away before it is deleted.
    const EnvironmentGuard server("PULSE_SERVER", std::nullopt);
    const EnvironmentGuard runtime("PULSE_RUNTIME_PATH", empty.path().toUtf8());
    const EnvironmentGuard xdg("XDG_RUNTIME_DIR", empty.path().toUtf8());
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so they must outlive it; the
        // application itself is never deleted.
        static int argc = 1;
        static char name[] = "audio_io_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }

    EXPECT_TRUE(MicInput::listDevices().empty());
    MicInput mic;
    std::vector<MicStatus> seen;
    QObject::connect(&mic, &MicInput::statusChanged, [&](const MicStatus& s) { seen.push_back(s); });
    mic.start(std::nullopt);
    EXPECT_EQ(mic.status().kind, MicStatus::Kind::Starting) << "the outcome comes later";
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Events are run here so that the later status can arrive; the loop ends at the second one or
    // after 5 seconds.
    while (seen.size() < 2 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A fatal check, since the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, MicStatus::Kind::Starting);
    EXPECT_EQ(seen[1], (MicStatus{MicStatus::Kind::Error, {}, kNoMicMessage}));
    EXPECT_EQ(mic.frame(), nullptr);
    EXPECT_EQ(mic.level(), 0.0);
}

} // namespace
} // namespace velmora
