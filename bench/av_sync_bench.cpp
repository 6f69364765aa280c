// How far a looping video's picture is from its sound after ten minutes.
//
// A 2 s clip flashes white and beeps at the same instants; the real
// VideoPlayer decodes it (H.264 and AAC, looping) into a real MixerSource,
// which a simulated sound device pulls block by block and reports played
// positions from, as the output mixer does with a sound card: the device's
// clock runs 0.5 % fast (or slow) and plays each frame 100 ms after taking it.
// The test's clock drives the player, the device and the display frames (one
// every 5 ms) faster than real time, so ten minutes take seconds; the
// decoding thread, the sound queue and the player's clock are the program's
// own. Each beep is noted when the device plays it, each flash when the
// display frame shows it.
//
// Side by side: the same run with the device's reports withheld, so that the
// picture keeps the steady clock alone (the naive way).
//
//   av_sync_bench [--minutes M]

#include "audio/mixer_source.hpp"
#include "flash_beep_fixtures.hpp"
#include "media/video_player.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::testmedia;

namespace {

struct Offsets {
    std::vector<double> firstMinute;
    std::vector<double> lastMinute;
    double worst = 0.0;
    long beeps = 0;
    long late = 0;
};

double mean(const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

Offsets run(const std::string& clip, double minutes, double deviceSpeed, bool followDevice) {
    auto now = std::make_shared<std::atomic<double>>(100.0);
    auto sound = std::make_shared<MixerSource>(2 * kBeepRate, kBeepRate);
    sound->attachToDevice();
    VideoPlayer::Options options;
    options.clock = [now] { return now->load(); };
    options.audio = sound;
    options.audioRate = kBeepRate;
    VideoPlayer player(clip, nullptr, options);
    player.setLoop(true);
    player.setMuted(false);
    player.waitBuffered(20'000);
    FakeDevice device(*sound, now->load(), deviceSpeed);
    // The naive way: the device plays, but nobody hears of its position.
    device.reports = followDevice;
    std::vector<double> flashes;
    bool lit = false;
    player.setPlaying(true);
    const double end = 100.0 + minutes * 60.0;
    for (double t = 100.0; t < end; t += 0.005) {
        player.waitBuffered(20'000);
        now->store(t);
        device.runTo(t);
        const VideoPlayer::Update u = player.update();
        if (u.newFrame && player.currentFrame()) {
            const bool flash = isFlash(*player.currentFrame());
            if (flash && !lit) flashes.push_back(t);
            lit = flash;
        }
    }
    Offsets o;
    std::size_t next = 0;
    for (double beep : device.heardBeeps) {
        while (next + 1 < flashes.size() && std::abs(flashes[next + 1] - beep) < std::abs(flashes[next] - beep)) ++next;
        if (flashes.empty()) break;
        const double offset = flashes[next] - beep; // > 0: the picture comes after its sound
        ++o.beeps;
        o.worst = std::max(o.worst, std::abs(offset));
        if (beep < 160.0) o.firstMinute.push_back(offset);
        if (beep >= end - 60.0) o.lastMinute.push_back(offset);
    }
    o.late = player.lateFrames();
    return o;
}

} // namespace

int main(int argc, char** argv) {
    double minutes = 10.0;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--minutes") minutes = std::atof(argv[i + 1]);
    TempFolder folder;
    const std::string clip = folder.file("flash-beep.mp4");
    if (!makeFlashBeepClip(folder, clip, {})) {
        std::fprintf(stderr, "av_sync_bench: the ffmpeg command could not make the clip\n");
        return 1;
    }
    std::printf("A 2 s looping clip with sound, %.0f min on a simulated device (100 ms latency), display frame every 5 ms\n",
                minutes);
    std::printf("offset = flash shown - beep heard (> 0: the picture is late)\n");
    for (const double speed : {1.005, 0.995}) {
        const Offsets followed = run(clip, minutes, speed, true);
        const Offsets naive = run(clip, minutes, speed, false);
        std::printf("device clock %+.1f %%:\n", (speed - 1.0) * 100.0);
        for (const auto& [name, o] : {std::pair{"  following the device", &followed}, std::pair{"  steady clock alone  ", &naive}}) {
            std::printf("%s: first minute %+7.1f ms, last minute %+7.1f ms (drift %+7.1f ms), worst |offset| %6.1f ms, "
                        "%ld beeps, %ld late pictures\n",
                        name, mean(o->firstMinute) * 1e3, mean(o->lastMinute) * 1e3,
                        (mean(o->lastMinute) - mean(o->firstMinute)) * 1e3, o->worst * 1e3, o->beeps, o->late);
        }
        std::printf("  worst offset, steady clock alone / following the device: %.1f\n",
                    followed.worst > 0 ? naive.worst / followed.worst : 0.0);
    }
    return 0;
}
