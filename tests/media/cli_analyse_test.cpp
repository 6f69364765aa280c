// velmora-cli analyse, run in-process with its output captured.

#include "cli_commands.hpp"

#include "host/app_info.hpp"
#include "media/soundtrack_disk_cache.hpp"
#include "media/soundtrack_loader.hpp"
#include "media_files.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <iostream>
#include <sstream>

namespace velmora {
namespace {

using namespace testmedia;

// What one in-process run left behind. The two streams stay apart so that a test can check that a
// failure writes nothing to out and a result stays out of err.
struct CommandRun {
    int code;
    std::string out;
    std::string err;
};

// Swaps the buffers of std::cout and std::cerr for string buffers during the call, so only text
// written through those two streams is caught. The old buffers go back before `out` and `err` die,
// since the global streams would otherwise point at destroyed buffers.
CommandRun analyseCommand(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldErr = std::cerr.rdbuf(err.rdbuf());
    const int code = runAnalyseCommand(args);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {code, out.str(), err.str()};
}

// A final newline adds no empty line: "a\nb\n" gives two lines, as does "a\nb", and empty text
// gives none. Tests that care about the last newline check it on the raw text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// never scanned.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The command keeps its analyses in the per-user data folder: each test gets
// a private one, so no run touches the real folder or sees another's entries.
class CliAnalyse : public ::testing::Test {
protected:
    void SetUp() override {
        // qgetenv returns an empty array both for an unset variable and for an empty one, so
        // whether it was set is noted separately for TearDown.
        hadFolder_ = qEnvironmentVariableIsSet("LOCALAPPDATA");
        oldFolder_ = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", QByteArray::fromStdString(data_.file("")));
    }
    void TearDown() override {
        if (hadFolder_)
            qputenv("LOCALAPPDATA", oldFolder_);
        else
            qunsetenv("LOCALAPPDATA");
    }

    // Must name the same folder the command derives from LOCALAPPDATA, because the cache test
    // looks there for what the command wrote and plants its own entry there.
    std::filesystem::path cacheFolder() const {
        return std::filesystem::path(data_.file(std::string(appInfo.identifier))) / "cache" / "soundtracks";
    }

private:
    // Belongs to the fixture object, which GoogleTest builds anew for each test and destroys after
    // TearDown, when the variable no longer points here.
    TempFolder data_;
    bool hadFolder_ = false;
    QByteArray oldFolder_;
};

// kicks.mp3 holds 8 s of kicks at 120 BPM (a frame more when the decoder
// keeps a few padding samples).
TEST_F(CliAnalyse, PrintsTheSummary) {
    const CommandRun run = analyseCommand({fixture("kicks.mp3")});
    EXPECT_EQ(run.code, 0) << run.err;
    // Only a progress line (when run from a terminal), which ends in no newline.
    EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    // Only the leading 8 is fixed, because extra padding samples may add decimals. At 30 frames
    // per second, 8 s make the 240 frames expected below, or 241 with the padding.
    EXPECT_TRUE(startsWith(lines[0], "duration: 8") && lines[0].ends_with(" s")) << lines[0];
    EXPECT_TRUE(lines[1] == "frames: 240" || lines[1] == "frames: 241") << lines[1];
    EXPECT_EQ(lines[2], "frameRate: 30");
    // At 120 BPM a beat lasts 0.5 s, which is 15 frames at 30 per second. The offset depends on
    // where the first kick is detected, so its value is left open.
    EXPECT_TRUE(startsWith(lines[3], "beatGrid: bpm 120, periodFrames 15, offsetFrames ")) << lines[3];
    EXPECT_TRUE(run.out.ends_with("\n"));
}

TEST_F(CliAnalyse, PrintsOneJsonObject) {
    const CommandRun json = analyseCommand({"--json", fixture("kicks.mp3")});
    EXPECT_EQ(json.code, 0);
    EXPECT_TRUE(startsWith(json.out, "{\"duration\":8")) << json.out;
    // The number is cut after 24 on purpose, so that both 240 and 241 match.
    EXPECT_NE(json.out.find(",\"frameRate\":30,\"frames\":24"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(",\"beatGrid\":{\"bpm\":120,\"periodFrames\":15,\"offsetFrames\":"), std::string::npos) << json.out;
    // The two braces close the beat grid and then the whole object, so nothing may follow the
    // grid.
    EXPECT_TRUE(json.out.ends_with("}}\n")) << json.out;
    EXPECT_EQ(linesOf(json.out).size(), 1u);

    // Here the option comes after the file, so both orders are covered. The 0.5 s tone gives 15
    // frames and no beat, which is null in JSON and "none" in text.
    const CommandRun none = analyseCommand({fixture("tone.flac"), "--json"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "{\"duration\":0.5,\"frameRate\":30,\"frames\":15,\"beatGrid\":null}\n");
    const CommandRun text = analyseCommand({fixture("tone.flac")});
    EXPECT_EQ(text.out, "duration: 0.5 s\nframes: 15\nframeRate: 30\nbeatGrid: none\n");
}

TEST_F(CliAnalyse, FailureGivesTheMessageAndCode1) {
    const CommandRun run = analyseCommand({fixture("video-only.mp4"), "--json"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.empty());
    // Only the start of err is compared here, while the missing file below must match in full,
    // newline included. Even with --json the error is plain text on err, and out stays empty.
    EXPECT_EQ(run.err.rfind("Aucun audio exploitable dans ce fichier.", 0), 0u) << run.err;
    EXPECT_EQ(analyseCommand({"/nonexistent/track.mp3"}).err, "Fichier introuvable : « /nonexistent/track.mp3 ».\n");
}

TEST_F(CliAnalyse, WrongArgumentsGiveCode2) {
    // In turn: no argument, options without a file, two files, and an unknown option. Code 2 tells
    // these from a failed analysis, which gives 1.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--json"}, {"--no-cache"}, {"a.mp3", "b.mp3"}, {"a.mp3", "--loud"}}) {
        const CommandRun run = analyseCommand(args);
        EXPECT_EQ(run.code, 2);
        EXPECT_FALSE(run.err.empty());
        EXPECT_TRUE(run.out.empty());
    }
}

// The command shares the program's cache: it reads an entry (a doctored one
// here, to tell it from an analysis), fills it when missing, and with
// --no-cache does neither.
TEST_F(CliAnalyse, UsesTheProgramCacheUnlessToldNot) {
    const std::string track = fixture("tone.flac");
    const std::string analysed = "duration: 0.5 s\nframes: 15\nframeRate: 30\nbeatGrid: none\n";
    const std::optional<SoundtrackFileKey> key = soundtrackFileKey(track);
    ASSERT_TRUE(key);
    const SoundtrackDiskCache cache(cacheFolder());

    // This has to run first: the folder's absence proves that --no-cache wrote nothing only while
    // no other run has filled the cache.
    EXPECT_EQ(analyseCommand({track, "--no-cache"}).out, analysed);
    EXPECT_FALSE(std::filesystem::exists(cacheFolder()));

    EXPECT_EQ(analyseCommand({track}).out, analysed);
    const std::optional<SoundtrackCurves> filled = cache.load(*key);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->bass.size(), 15u);

    // Three frames in 0.25 s fit neither the track nor the 30 frames per second rate, so this
    // output can only come from the cache. All the curves get the same frame count, and the
    // waveform and spectrum hold their fixed number of values per frame.
    SoundtrackCurves doctored;
    doctored.duration = 0.25;
    doctored.bass = doctored.mid = doctored.treble = doctored.amplitude = doctored.kick = std::vector<double>(3, 0.0);
    doctored.waveform.assign(3 * WAVEFORM_SAMPLES_PER_FRAME, 0.0f);
    doctored.spectrum.assign(3 * SPECTRUM_BINS_PER_FRAME, 0.0f);
    ASSERT_TRUE(cache.store(*key, doctored));
    EXPECT_EQ(analyseCommand({track}).out, "duration: 0.25 s\nframes: 3\nframeRate: 30\nbeatGrid: none\n");
    EXPECT_EQ(analyseCommand({"--no-cache", track}).out, analysed);
    ASSERT_TRUE(cache.load(*key));
    EXPECT_EQ(cache.load(*key)->bass.size(), 3u);  // --no-cache wrote nothing over it
}

} // namespace
} // namespace velmora
