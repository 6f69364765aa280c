// The largest stall of the interface thread while a video surface is
// removed, for a surface whose file sits on a stalled medium (a FIFO whose
// writer sent the clip's first half second and then neither writes nor
// closes) beside the same for a surface on an ordinary file, in the same
// run. The removal goes
// through the output's playback host, as the window makes it; the interface
// thread meanwhile ticks every 4 ms with another video playing, and its
// slowest turn over the removal and the 300 ms after it is kept. As a
// reference, the naive way on the ordinary file: the player destroyed on
// this thread (its decoding thread joined here; on the stalled FIFO that
// way waited for ever before the reads were guarded). Needs the ffmpeg command (to make the clips).
//
//   media_stall_bench [--rounds N]

#include "audio/io/audio_output_mixer.hpp"
#include "media/media_teardown.hpp"
#include "media/video_player.hpp"
#include "render/compositor.hpp"
#include "scene/scene_factories.hpp"
#include "ui/playback_host.hpp"

#include <QGuiApplication>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

bool makeClip(const std::string& path, const char* format) {
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=640x360:rate=30 -t 10 "
                                "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 " +
                                std::string(format) + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// A FIFO fed the first twentieth of `clip` (half a second), then held open
// without a byte more.
class StalledFifo {
public:
    StalledFifo(const std::string& path, const std::string& clip) : path_(path) {
        ::unlink(path_.c_str());
        ::mkfifo(path_.c_str(), 0600);
        std::ifstream in(clip, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        bytes.resize(bytes.size() / 20);
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            const int fd = ::open(path_.c_str(), O_WRONLY);
            if (fd < 0) return;
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            std::unique_lock lock(mutex_);
            done_.wait(lock, [this] { return finished_; });
            ::close(fd);
        });
    }
    ~StalledFifo() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK); // a writer still waiting is let through
        writer_.join();
        if (fd >= 0) ::close(fd);
        ::unlink(path_.c_str());
    }

private:
    std::string path_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

Scene sceneOf(const std::vector<std::pair<std::string, std::string>>& videos) {
    Scene scene;
    for (const auto& [id, path] : videos) {
        Surface s = newSurface(id, id, true, fullFramePoints());
        s.source = std::make_shared<const SurfaceSource>(videoSource(path));
        scene.surfaces.push_back(std::make_shared<const Surface>(s));
    }
    return scene;
}

struct Stall {
    double removalMs = 0.0; // the removal call itself
    double slowestTurnMs = 0.0; // the slowest interface turn from the removal on
};

// Runs the interface thread's turns (events, then the host's tick, every
// 4 ms) for `ms`; the slowest turn.
double turns(PlaybackHost& host, double ms, const std::function<bool()>& until = {}) {
    const auto start = Clock::now();
    double slowest = 0.0;
    while (msSince(start) < ms && !(until && until())) {
        const auto turn = Clock::now();
        QCoreApplication::processEvents();
        host.tick();
        slowest = std::max(slowest, msSince(turn));
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return slowest;
}

// One surface on `victim` removed while `kept` plays on.
Stall removeOnce(PlaybackHost& host, const std::string& kept, const std::string& victim) {
    host.setScene(sceneOf({{"kept", kept}, {"victim", victim}}));
    host.setPlaying(true);
    turns(host, 5000, [&] { return host.naturalSize("victim").has_value(); });
    turns(host, 1000); // the victim has played what came and waits in a read
    Stall s;
    const auto before = Clock::now();
    host.setScene(sceneOf({{"kept", kept}}));
    s.removalMs = msSince(before);
    s.slowestTurnMs = std::max(s.removalMs, turns(host, 300));
    return s;
}

// The naive way: the player made and destroyed on this thread.
double naiveRemoval(const std::string& path) {
    auto player = std::make_unique<VideoPlayer>(path, nullptr);
    player->setPlaying(true);
    player->waitBuffered(5000);
    // Played for a second, as the show would: the FIFO's reader runs dry.
    for (const auto start = Clock::now(); msSince(start) < 1000;) {
        player->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    const auto before = Clock::now();
    player.reset();
    return msSince(before);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 10;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    const auto folder = std::filesystem::temp_directory_path();
    const std::string mp4 = (folder / "velmora-bench-stall-360p.mp4").string();
    const std::string ts = (folder / "velmora-bench-stall-360p.ts").string();
    if ((!std::filesystem::exists(mp4) && !makeClip(mp4, "")) || (!std::filesystem::exists(ts) && !makeClip(ts, "-f mpegts"))) {
        std::fprintf(stderr, "media_stall_bench: the ffmpeg command could not make the clips\n");
        return 1;
    }

    std::signal(SIGPIPE, SIG_IGN); // a FIFO's writer outlives its reader
    QGuiApplication app(argc, argv);
    Compositor compositor({[] {}, [] { return 0.0; }, {}});
    PictureRegistry pictures;
    PlaybackHost host(compositor, pictures, {});

    Stall fifoWorst, fileWorst;
    double fifoRemovalSum = 0.0, fileRemovalSum = 0.0;
    const std::string fifoPath = (folder / ("velmora-bench-stall-" + std::to_string(::getpid()) + ".ts")).string();
    for (int r = 0; r < rounds; ++r) {
        {
            StalledFifo fifo(fifoPath, ts);
            const Stall s = removeOnce(host, mp4, fifoPath);
            fifoWorst.removalMs = std::max(fifoWorst.removalMs, s.removalMs);
            fifoWorst.slowestTurnMs = std::max(fifoWorst.slowestTurnMs, s.slowestTurnMs);
            fifoRemovalSum += s.removalMs;
            // The worker joins the stalled reader before its writer goes.
            MediaTeardown::instance().drain(std::chrono::seconds(10));
        }
        const Stall s = removeOnce(host, mp4, ts);
        fileWorst.removalMs = std::max(fileWorst.removalMs, s.removalMs);
        fileWorst.slowestTurnMs = std::max(fileWorst.slowestTurnMs, s.slowestTurnMs);
        fileRemovalSum += s.removalMs;
    }
    double naiveWorst = 0.0;
    for (int r = 0; r < rounds; ++r) naiveWorst = std::max(naiveWorst, naiveRemoval(ts));

    std::printf("surface removed, %d rounds each (goal: largest stall under 16 ms)\n", rounds);
    std::printf("  on a stalled FIFO:     largest interface stall %6.2f ms, removal call %.2f ms at most, %.2f ms on average\n",
                fifoWorst.slowestTurnMs, fifoWorst.removalMs, fifoRemovalSum / rounds);
    std::printf("  on an ordinary file:   largest interface stall %6.2f ms, removal call %.2f ms at most, %.2f ms on average\n",
                fileWorst.slowestTurnMs, fileWorst.removalMs, fileRemovalSum / rounds);
    std::printf("  naive (joined here), ordinary file: removal %.2f ms at most\n", naiveWorst);
    std::printf("ratio stalled FIFO / ordinary file (largest stall): %.2f\n",
                fileWorst.slowestTurnMs > 0 ? fifoWorst.slowestTurnMs / fileWorst.slowestTurnMs : 0.0);
    return 0;
}
