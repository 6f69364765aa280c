// velmora-cli analyse, run in-process with its output captured.

#include "cli_commands.hpp"

#include "media/soundtrack_loader.hpp"
#include "media_files.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>

namespace velmora {
namespace {

using namespace testmedia;

struct CommandRun {
    int code;
    std::string out;
    std::string err;
};

CommandRun analyseCommand(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldErr = std::cerr.rdbuf(err.rdbuf());
    const int code = runAnalyseCommand(args);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {code, out.str(), err.str()};
}

TEST(CliAnalyse, PrintsTheSummary) {
    const CommandRun run = analyseCommand({fixture("kicks.mp3")});
    EXPECT_EQ(run.code, 0) << run.err;
    // Only a progress line (when run from a terminal), which ends in no newline.
    EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex("duration: 8(\\.[0-9]+)? s\n"
                                                     "frames: 24[01]\n"
                                                     "frameRate: 30\n"
                                                     "beatGrid: bpm 120, periodFrames 15, offsetFrames [0-9.]+\n")))
        << run.out;
}

TEST(CliAnalyse, PrintsOneJsonObject) {
    const CommandRun json = analyseCommand({"--json", fixture("kicks.mp3")});
    EXPECT_EQ(json.code, 0);
    EXPECT_TRUE(std::regex_match(json.out, std::regex("\\{\"duration\":8(\\.[0-9]+)?,\"frameRate\":30,\"frames\":24[01],"
                                                      "\"beatGrid\":\\{\"bpm\":120,\"periodFrames\":15,\"offsetFrames\":[0-9.]+\\}\\}\n")))
        << json.out;

    const CommandRun none = analyseCommand({fixture("tone.flac"), "--json"});
    EXPECT_EQ(none.code, 0);
    EXPECT_TRUE(std::regex_match(none.out, std::regex("\\{\"duration\":0\\.5,\"frameRate\":30,\"frames\":15,\"beatGrid\":null\\}\n")))
        << none.out;
    const CommandRun text = analyseCommand({fixture("tone.flac")});
    EXPECT_NE(text.out.find("beatGrid: none\n"), std::string::npos) << text.out;
}

TEST(CliAnalyse, FailureGivesTheMessageAndCode1) {
    const CommandRun run = analyseCommand({fixture("video-only.mp4"), "--json"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(run.err.rfind("Aucun audio exploitable dans ce fichier.", 0), 0u) << run.err;
    EXPECT_EQ(analyseCommand({"/nonexistent/track.mp3"}).err, "Média illisible.\n");
}

TEST(CliAnalyse, WrongArgumentsGiveCode2) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--json"}, {"a.mp3", "b.mp3"}, {"a.mp3", "--loud"}}) {
        const CommandRun run = analyseCommand(args);
        EXPECT_EQ(run.code, 2);
        EXPECT_FALSE(run.err.empty());
        EXPECT_TRUE(run.out.empty());
    }
}

} // namespace
} // namespace velmora
