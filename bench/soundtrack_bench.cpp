// A 20-minute stereo mp3 analysed as the program does it (probe, streaming
// decode, analysis, beat grid), against two references on the same file:
//   (a) ffmpeg decoding it to mono float: ffmpeg -i FILE -ac 1 -f f32le -y /dev/null
//   (b) aubio's beat tracker: aubio tempo FILE (Debian package aubio-tools)
// and (c) the peak memory of a process that runs the analysis.
// Goals on the 2-core reference machine: (a) at most 1.5, (b) below 0.5,
// (c) under 100 MB.
//
// Usage: soundtrack_bench [FILE.mp3]. Without a file, one is generated once
// with ffmpeg in the temporary folder (about half a minute) and kept.

#include "media/media_probe.hpp"
#include "media/soundtrack_loader.hpp"
#include "soundtrack_track.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace velmora;
using benchtrack::quoted;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto t = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6; };
    return t(usage.ru_utime) + t(usage.ru_stime);
}

struct Timing {
    double wall = std::numeric_limits<double>::quiet_NaN();
    double cpu = std::numeric_limits<double>::quiet_NaN();
};

// Best wall time of `runs` runs of a shell command, with that run's CPU time.
Timing timeCommand(const std::string& command, int runs) {
    Timing best;
    for (int i = 0; i < runs; ++i) {
        const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) return {};
        const double wall = seconds(start);
        if (!(wall >= best.wall)) best = {wall, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
    }
    return best;
}

// Peak resident memory, in MB, of a child process running `work`.
template <typename Work>
double peakMegabytesOf(Work work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string file = benchtrack::trackFromArguments(argc, argv);
    if (file.empty()) return 1;
    const auto info = probeMedia(file);
    std::printf("file: %s (%.1f s)\n", file.c_str(), info ? info->duration : 0.0);

    const int runs = 3;
    const Timing ffmpegTime = timeCommand("ffmpeg -hide_banner -v error -nostdin -i " + quoted(file) + " -ac 1 -f f32le -y /dev/null", runs);
    const bool haveAubio = std::system("command -v aubio > /dev/null 2>&1") == 0;
    const Timing aubioTime = haveAubio ? timeCommand("aubio tempo " + quoted(file) + " > /dev/null 2>&1", 2) : Timing{};

    const auto analyse = [&] {
        const SoundtrackOutcome out = analyseSoundtrack(file);
        if (!out.analysis) {
            std::fprintf(stderr, "analysis failed: %s\n", out.error.value_or("cancelled").c_str());
            return false;
        }
        out.analysis->beatGrid();
        return true;
    };
    // Memory first, in children, while this process has no threads of its own.
    const double restMegabytes = peakMegabytesOf([&] { return probeMedia(file).has_value(); });
    const double peakMegabytes = peakMegabytesOf(analyse);

    Timing ours;
    for (int i = 0; i < runs; ++i) {
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        if (!analyse()) return 1;
        const double wall = seconds(start);
        if (!(wall >= ours.wall)) ours = {wall, cpuSeconds(RUSAGE_SELF) - cpuBefore};
    }

    // The analysis decodes on one thread and analyses on another: on a busy
    // machine the wall time approaches the CPU time.
    std::printf("                                         wall      CPU   (best of %d by wall time)\n", runs);
    std::printf("analysis (probe, decode, analyse, grid): %6.3f s %6.3f s\n", ours.wall, ours.cpu);
    std::printf("ffmpeg -i FILE -ac 1 -f f32le:           %6.3f s %6.3f s\n", ffmpegTime.wall, ffmpegTime.cpu);
    if (haveAubio)
        std::printf("aubio tempo FILE:                        %6.3f s %6.3f s\n", aubioTime.wall, aubioTime.cpu);
    else
        std::printf("aubio tempo FILE: not installed (apt-get install aubio-tools)\n");
    std::printf("(a) analysis / ffmpeg decode: %.2f wall, %.2f CPU   (goal: at most 1.5)\n", ours.wall / ffmpegTime.wall,
                ours.cpu / ffmpegTime.cpu);
    if (haveAubio)
        std::printf("(b) analysis / aubio tempo:   %.2f wall, %.2f CPU   (goal: below 0.5)\n", ours.wall / aubioTime.wall,
                    ours.cpu / aubioTime.cpu);
    std::printf("(c) peak memory of an analysing process: %.1f MB (goal: under 100 MB); the same process at rest: %.1f MB\n",
                peakMegabytes, restMegabytes);
    return 0;
}
