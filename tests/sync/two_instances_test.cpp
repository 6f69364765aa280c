// The multi-machine show on loopback: two processes, each with the
// program's timecode input, chase and video player, capture the same LTC
// from one private sound server and must show the same picture (one frame of
// tolerance) at every check over two minutes (SYNC_TWO_INSTANCES_SECONDS).

#include "pipe_ltc_feeder.hpp"
#include "private_sound_server.hpp"
#include "video_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct Shown {
    double at;
    int index;
};

std::vector<Shown> readLines(const std::string& path)
{
    std::vector<Shown> out;
    std::ifstream in(path);
    Shown s{};
    while (in >> s.at >> s.index) out.push_back(s);
    return out;
}

TEST(TwoInstances, ShowTheSameFrameThroughout)
{
    testaudio::PrivateSoundServer server;
    server.addPipeSource("ltc");
    if (!server.start()) GTEST_SKIP() << "No sound server could start here: " << server.why();
    testmedia::TempFolder folder;
    const std::string clip = folder.file("indexed25.mp4");
    ASSERT_TRUE(testmedia::makeIndexedVideo(folder, clip, "-c:v libx264 -pix_fmt yuv420p -g 25", 250, 25));
    testaudio::PipeLtcFeeder feeder(server.pipePath());
    ASSERT_TRUE(feeder.start());
    feeder.send(TimecodeRate::Fps25, Timecode{10, 0, 0, 0});

    const char* given = std::getenv("SYNC_TWO_INSTANCES_SECONDS");
    const double seconds = given ? std::atof(given) : 120.0;
    const std::string env = "PULSE_SERVER=unix:" + server.socketPath() + " XDG_RUNTIME_DIR=" + server.runtimeFolder() +
                            " PULSE_RUNTIME_PATH=" + server.runtimeFolder() + "/pulse";
    std::vector<std::string> outputs{folder.file("a.txt"), folder.file("b.txt")};
    std::string command;
    for (const auto& out : outputs)
        command += env + " " + VELMORA_LTC_CHASER + " ltc '" + clip + "' " + std::to_string(seconds) + " > '" + out + "' 2>/dev/null & ";
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    feeder.stop();

    const auto a = readLines(outputs[0]);
    const auto b = readLines(outputs[1]);
    ASSERT_GT(a.size(), static_cast<std::size_t>(seconds * 20)) << "the first instance showed too little";
    ASSERT_GT(b.size(), static_cast<std::size_t>(seconds * 20)) << "the second instance showed too little";
    // Each check of one instance against the other's picture at the same
    // instant (its latest line before it, at most 25 ms older), after both
    // had a second to catch the timecode.
    const double from = std::max(a.front().at, b.front().at) + 1.0;
    int checks = 0, worst = 0;
    std::size_t j = 0;
    for (const Shown& s : a) {
        if (s.at < from) continue;
        while (j + 1 < b.size() && b[j + 1].at <= s.at) ++j;
        if (b[j].at > s.at || s.at - b[j].at > 0.025) continue;
        int d = std::abs(s.index - b[j].index);
        d = std::min(d, 250 - d);
        worst = std::max(worst, d);
        ++checks;
    }
    std::printf("%d checks over %.0f s, worst difference %d frame(s)\n", checks, seconds, worst);
    EXPECT_GT(checks, static_cast<int>(seconds * 10));
    EXPECT_LE(worst, 1);
}

} // namespace
} // namespace velmora
