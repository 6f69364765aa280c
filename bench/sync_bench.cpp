// The timecode chase over minutes, and what reading LTC costs.
//
// 1. LTC-to-picture offset. An LTC generator whose clock runs 0.05 % fast
//    (a desk's crystal is never the computer's) sends 25 fps timecode; its
//    samples are read by the program's LtcReader in 10 ms blocks as a capture
//    device delivers them; the program's LtcChase and its per-player
//    correction (seek past two frames, else slew) drive a real VideoPlayer
//    playing a 10 s looping clip whose every picture shows its own index.
//    The test's clock drives everything faster than real time; the decoding
//    thread is the program's own. Every 5 ms display frame, the offset is the
//    middle of the picture shown less the timecode sent at that instant.
//    Side by side: the same player started once on the first timecode and
//    left to its own clock (the naive way).
// 2. Decoder cost: CPU time of LtcReader over the whole signal, against a
//    bare pass that only copies and sums the samples, as % of one core.
//
//   sync_bench [--seconds S]   (300 by default)

#include "media/player_follow.hpp"
#include "media/video_player.hpp"
#include "sync/ltc_chase.hpp"
#include "sync/ltc_codec.hpp"
#include "video_fixtures.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::testmedia;

namespace {

constexpr int kRate = 48000;
constexpr int kFps = 25;
constexpr int kClipFrames = 250;
constexpr double kClipSeconds = kClipFrames / double(kFps);
constexpr double kDeskSpeed = 1.0005;
constexpr double kStep = 0.005;
constexpr double kBlock = 0.010;

struct Offsets {
    std::vector<double> all; // seconds, > 0: the picture is ahead
    double median() const
    {
        std::vector<double> v = all;
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    double worst() const
    {
        double w = 0.0;
        for (double x : all) w = std::max(w, std::abs(x));
        return w;
    }
};

double wrapped(double d)
{
    d = std::fmod(d, kClipSeconds);
    if (d > kClipSeconds / 2) d -= kClipSeconds;
    if (d < -kClipSeconds / 2) d += kClipSeconds;
    return d;
}

Offsets run(const std::string& clip, double seconds, bool chase, long& seeks)
{
    auto now = std::make_shared<std::atomic<double>>(100.0);
    VideoPlayer::Options options;
    options.clock = [now] { return now->load(); };
    VideoPlayer player(clip, nullptr, options);
    player.setLoop(true);
    player.waitBuffered(20'000);

    const Timecode start{1, 0, 0, 0};
    const double startSeconds = secondsOf(start, TimecodeRate::Fps25);
    // The desk's clock runs fast: its frames are shorter in the computer's samples.
    LtcWriter writer(TimecodeRate::Fps25, start, static_cast<int>(std::lround(kRate / kDeskSpeed)));
    LtcReader reader(kRate);
    LtcChase follow;
    follow.setOffset(startSeconds); // the clip's 0 is at 01:00:00:00
    std::vector<float> pending;
    std::int64_t fed = 0;
    const double t0 = 100.0;
    bool started = false;
    Offsets o;
    seeks = 0;
    double lastBlock = t0;
    for (double t = t0; t < t0 + seconds; t += kStep) {
        player.waitBuffered(20'000);
        now->store(t);
        if (t - lastBlock >= kBlock) {
            // A capture block arrives: the samples of the last 10 ms.
            lastBlock = t;
            const auto due = static_cast<std::int64_t>((t - t0) * kRate);
            while (static_cast<std::int64_t>(pending.size()) < due - fed) writer.writeFrame(pending);
            const auto n = static_cast<std::size_t>(due - fed);
            for (const LtcReading& r : reader.write({pending.data(), n})) {
                const double at = t0 + static_cast<double>(r.startSample) / kRate;
                follow.frameRead(r.timecode, r.rate, at);
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(n));
            fed = due;
        }
        const LtcChase::State s = follow.step(t);
        if (s.position) {
            if (!started) {
                player.seek(LtcChase::videoPosition(*s.position, kClipSeconds, true));
                player.setPlaying(true);
                started = true;
                ++seeks;
            } else if (chase && followPosition(player, *s.position, s.jumped, true, kFps, kStep)) {
                ++seeks;
            }
        }
        player.update();
        const auto frame = player.currentFrame();
        if (!started || !frame || t - t0 < 1.0) continue;
        const int index = frameIndex(*frame);
        if (index < 0) continue;
        // What the desk sends now, on the clip's timeline.
        const double sent = (t - t0) * kDeskSpeed;
        o.all.push_back(wrapped((index + 0.5) / kFps - sent));
    }
    return o;
}

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 300.0;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
    TempFolder folder;
    const std::string clip = folder.file("indexed25.mp4");
    if (!makeIndexedVideo(folder, clip, "-c:v libx264 -pix_fmt yuv420p -g 25", kClipFrames, kFps)) {
        std::fprintf(stderr, "sync_bench: the ffmpeg command could not make the clip\n");
        return 1;
    }
    std::printf("25 fps LTC from a desk 0.05 %% fast, %.0f s, 10 s looping clip, display frame every 5 ms\n", seconds);
    std::printf("offset = middle of the picture shown - timecode sent (one frame = 40 ms)\n");
    long chasedSeeks = 0, naiveSeeks = 0;
    const Offsets chased = run(clip, seconds, true, chasedSeeks);
    const Offsets naive = run(clip, seconds, false, naiveSeeks);
    for (const auto& [name, o, seeks] : {std::tuple{"  chasing the timecode ", &chased, chasedSeeks},
                                         std::tuple{"  started once, free   ", &naive, naiveSeeks}}) {
        std::printf("%s: median %+6.1f ms, worst |offset| %6.1f ms, %zu checks, %ld seeks\n", name, o->median() * 1e3,
                    o->worst() * 1e3, o->all.size(), seeks);
    }
    std::printf("  worst offset, free / chasing: %.1f\n", chased.worst() > 0 ? naive.worst() / chased.worst() : 0.0);

    // Decoder cost on the same length of signal.
    const std::vector<float> signal = makeLtcSignal(TimecodeRate::Fps25, {1, 0, 0, 0}, seconds, kRate);
    const std::size_t block = kRate / 100;
    double t = threadSeconds();
    LtcReader reader(kRate);
    std::size_t frames = 0;
    for (std::size_t at = 0; at < signal.size(); at += block)
        frames += reader.write({signal.data() + at, std::min(block, signal.size() - at)}).size();
    const double decode = threadSeconds() - t;
    t = threadSeconds();
    std::vector<float> copy(block);
    volatile float sink = 0.0f;
    for (std::size_t at = 0; at < signal.size(); at += block) {
        const std::size_t n = std::min(block, signal.size() - at);
        std::copy_n(signal.data() + at, n, copy.begin());
        float sum = 0.0f;
        for (std::size_t i = 0; i < n; ++i) sum += copy[i];
        sink = sink + sum;
    }
    const double bare = threadSeconds() - t;
    std::printf("LTC decoder: %.3f %% of a core (%.1f ms CPU for %.0f s of 48 kHz audio, %zu frames read)\n",
                decode / seconds * 100.0, decode * 1e3, seconds, frames);
    std::printf("bare pass (copy and sum): %.4f %% of a core; decoder / bare pass: %.1f\n", bare / seconds * 100.0,
                bare > 0 ? decode / bare : 0.0);
    return 0;
}
