// How long a sound takes to move the picture through the live input: a
// private PulseAudio server's pipe source gets silence, then a burst (a
// 100 Hz tone at half scale, starting at once, as a kick does), and the time
// is taken from the write of the burst's first samples into the FIFO to
//   (a) those samples being in the input's ring at all: the platform's own
//       latency (server, Qt's fragments), the reference;
//   (b) the first frame() whose level rises above 0.1 (silence gives 0);
//   (c) the first frame() whose kick rises above 0.5.
// frame() is asked once per display frame at 60 Hz, as the program does (the
// analysis is made for steps of that size: asked every 4 ms, each step sees
// a fraction of the rise and the kick hardly moves), so (b) and (c) include
// the wait for the next display frame, 8 ms on average.
// Goal: (b) and (c) under 50 ms. Medians (and extremes) over the bursts.
//
// Usage: mic_latency_bench [BURSTS] (20 by default).

#include "audio/io/audio_output_mixer.hpp"
#include "audio/io/mic_capture.hpp"
#include "audio/io/mic_input.hpp"

#include "pipe_tone_feeder.hpp"
#include "private_sound_server.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using velmora::AudioFeatures;
using velmora::MicInput;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Summary {
    double median = 0.0, low = 0.0, high = 0.0;
};

Summary summarise(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return {median, values.front(), values.back()};
}

// The display's frame clock: 60 frames a second, from the first one on.
class DisplayFrames {
public:
    // True when a frame is due at `now` (one at a time).
    bool due(Clock::time_point now) {
        if (now < next_) return false;
        next_ += kPeriod;
        if (next_ < now) next_ = now + kPeriod;  // a late frame: the display skips
        return true;
    }

private:
    static constexpr auto kPeriod = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    Clock::time_point next_ = Clock::now();
};

// Display frames for `span`, with the events of this thread.
void idle(MicInput& mic, DisplayFrames& display, Clock::duration span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        if (display.due(Clock::now())) mic.frame();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(500us);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int bursts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    velmora::testaudio::PrivateSoundServer server;
    server.addPipeSource("tone");
    if (!server.start()) {
        std::fprintf(stderr, "No sound server could start here: %s\n", server.why().c_str());
        return 1;
    }
    qputenv("PULSE_SERVER", QByteArray("unix:") + server.socketPath().c_str());
    qputenv("XDG_RUNTIME_DIR", server.runtimeFolder().c_str());
    qputenv("PULSE_RUNTIME_PATH", (server.runtimeFolder() + "/pulse").c_str());
    QCoreApplication app(argc, argv);
    velmora::AudioOutputMixer mixer;  // as the program: the output is made first
    velmora::testaudio::PipeToneFeeder feeder(server.pipePath(), velmora::testaudio::PrivateSoundServer::kPipeRate);
    if (!feeder.start()) {
        std::fprintf(stderr, "The pipe source's FIFO cannot be written.\n");
        return 1;
    }

    MicInput mic;
    mic.start(QStringLiteral("tone"));
    const auto deadline = Clock::now() + 10s;
    while (mic.status().kind == velmora::MicStatus::Kind::Starting && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (mic.status().kind != velmora::MicStatus::Kind::Live) {
        std::fprintf(stderr, "The input did not open: %s\n", mic.status().text().toLocal8Bit().constData());
        return 1;
    }
    DisplayFrames display;
    idle(mic, display, 1s);

    std::vector<double> ring, level, kick;
    std::array<float, 256> newest{};
    int missed = 0;
    for (int i = 0; i < bursts; ++i) {
        idle(mic, display, 700ms);
        feeder.burst(100.0, 0.5, 0.15);
        std::optional<Clock::time_point> inRing, levelUp, kickUp;
        const auto limit = Clock::now() + 1s;
        while ((!inRing || !levelUp || !kickUp) && Clock::now() < limit) {
            const auto now = Clock::now();
            if (!inRing && mic.latestSamples(newest) &&
                std::any_of(newest.begin(), newest.end(), [](float s) { return std::abs(s) > 0.005f; }))
                inRing = now;
            if (display.due(now))
                if (const AudioFeatures* f = mic.frame()) {
                    if (!levelUp && f->level > 0.1) levelUp = now;
                    if (!kickUp && f->kick > 0.5) kickUp = now;
                }
            std::this_thread::sleep_for(200us);
        }
        const std::optional<Clock::time_point> written = feeder.burstWritten();
        if (!written || !inRing || !levelUp || !kickUp) {
            ++missed;
            continue;
        }
        ring.push_back(milliseconds(*inRing - *written));
        level.push_back(milliseconds(*levelUp - *written));
        kick.push_back(milliseconds(*kickUp - *written));
    }
    mic.stop();
    feeder.stop();

    const Summary r = summarise(ring), l = summarise(level), k = summarise(kick);
    std::printf("Live input latency: %zu bursts of 100 Hz from silence (%d missed), %d us fragments\n", ring.size(),
                missed, velmora::MicCapture::kFragmentMicroseconds);
    std::printf("%-38s %8s %17s %8s\n", "", "median", "min..max (ms)", "ratio");
    std::printf("%-38s %8.1f %8.1f..%-8.1f %8s\n", "(a) samples in the ring (reference)", r.median, r.low, r.high, "1.00");
    std::printf("%-38s %8.1f %8.1f..%-8.1f %8.2f\n", "(b) level above 0.1 in frame()", l.median, l.low, l.high,
                r.median > 0 ? l.median / r.median : 0.0);
    std::printf("%-38s %8.1f %8.1f..%-8.1f %8.2f\n", "(c) kick above 0.5 in frame()", k.median, k.low, k.high,
                r.median > 0 ? k.median / r.median : 0.0);
    std::printf("Goal: (b) and (c) under 50 ms.\n");
    return missed == bursts ? 1 : 0;
}
