// velmora-cli ltc: the WAV it writes reads back, frame by frame, as the
// timecode asked for; wrong arguments are refused with exit status 2.

#include "sync/ltc_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The arguments pass through a shell, so the caller must quote whatever the shell would interpret.
// Returns the exit status, or -1 when the child did not exit normally, for instance after a
// signal.
int runCli(const std::string& arguments)
{
    const int status = std::system((std::string(VELMORA_CLI) + " ltc " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes the samples as 16-bit mono starting at byte 44 without walking the chunks, so an extra
// chunk in the header would be read as sound. A short file or one without the RIFF and WAVE marks
// gives an empty vector and leaves rate untouched.
std::vector<float> readWav(const std::string& path, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
    std::uint32_t r = 0;
    // The sample rate sits at byte 24, little-endian; the plain copy needs a little-endian host,
    // as do the samples below.
    std::memcpy(&r, bytes.data() + 24, 4);
    rate = static_cast<int>(r);
    std::vector<float> out;
    // An odd byte at the end is dropped.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        out.push_back(static_cast<float>(v) / 32768.0f);
    }
    return out;
}

TEST(CliLtc, WritesTheTimecodeAskedForAtEachRate)
{
    // The process id keeps test processes running side by side from overwriting each other's file.
    const std::string path = (std::filesystem::temp_directory_path() / ("velmora-ltc-" + std::to_string(::getpid()) + ".wav")).string();
    const struct {
        const char* rate;
        TimecodeRate parsed;
        const char* start;
    } cases[] = {
        {"24", TimecodeRate::Fps24, "01:00:00:00"},
        {"25", TimecodeRate::Fps25, "10:20:30:24"},
        {"29.97", TimecodeRate::Fps2997Drop, "00:00:59;28"},
        {"30", TimecodeRate::Fps30, "00:00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // Without the single quotes the shell would end the command at the ";" of the drop-frame
        // label.
        ASSERT_EQ(runCli(std::string("--rate ") + c.rate + " --start '" + c.start + "' --seconds 2 --out " + path), 0);
        int rate = 0;
        const std::vector<float> samples = readWav(path, rate);
        ASSERT_EQ(rate, 48000);
        // 2 s at 48000 samples per second, one channel.
        EXPECT_EQ(samples.size(), 96000u);
        LtcReader reader(rate);
        const auto frames = reader.write(samples);
        ASSERT_GT(frames.size(), 40u);
        const std::int64_t first = frameNumber(*parseTimecode(c.start, c.parsed), c.parsed);
        for (const auto& f : frames) {
            EXPECT_EQ(f.rate, c.parsed);
            // The index comes from the frame's position, not its place in the list, so a first
            // frame the reader missed shifts nothing. At 25 per second a frame spans 1920 samples:
            // a start near 3840 rounds to 2.
            const auto index = std::llround(f.startSample * framesPerSecond(c.parsed) / rate);
            EXPECT_EQ(frameNumber(f.timecode, c.parsed), first + index) << formatTimecode(f.timecode, c.parsed);
        }
    }
    std::filesystem::remove(path);
}

TEST(CliLtc, RefusesWrongArguments)
{
    const char* bad[] = {
        "--rate 60 --start 00:00:00:00 --seconds 1 --out /tmp/x.wav",
        "--rate 25 --start 00:00:00:25 --seconds 1 --out /tmp/x.wav",
        "--rate 29.97 --start 00:01:00:00 --seconds 1 --out /tmp/x.wav", // a label drop frame skips
        "--rate 25 --start 00:00:00:00 --seconds 0 --out /tmp/x.wav",
        "--rate 25 --start 00:00:00:00 --seconds 2s --out /tmp/x.wav",
        "--rate 25 --start 00:00:00:00 --seconds 1",
        "--rate 25 --start 00:00:00:00 --seconds 1 --out /tmp/x.wav --loud",
    };
    for (const char* args : bad) EXPECT_EQ(runCli(args), 2) << args;
    // Well-formed arguments with a destination that cannot be opened give 1, not 2.
    EXPECT_EQ(runCli("--rate 25 --start 00:00:00:00 --seconds 1 --out /nonexistent-folder/x.wav"), 1);
}

} // namespace
} // namespace velmora
