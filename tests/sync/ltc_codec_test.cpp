/*
 * Tests LTC decoding by round trip: a signal is made from known timecodes, read back in small
 * blocks, and each reading's label, rate and start sample are compared with what was written.
 * Noise, silence and a steady square wave must give no reading. A jump must show up one frame
 * late.
 */
#include "sync/ltc_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velmora {
namespace {

constexpr int kRate = 48000;

// The default block is 10 ms at 48 kHz, while a 25 fps frame lasts 1920 samples, so one frame
// spans several writes and the same reader has to serve the whole signal.
std::vector<LtcReading> readAll(const std::vector<float>& signal, std::size_t block = 480)
{
    LtcReader reader(kRate);
    std::vector<LtcReading> out;
    for (std::size_t at = 0; at < signal.size(); at += block) {
        const std::size_t n = std::min(block, signal.size() - at);
        for (auto& r : reader.write({signal.data() + at, n})) out.push_back(r);
    }
    return out;
}

TEST(LtcCodec, DecodedTimeIsExactAtEveryRate)
{
    const struct {
        TimecodeRate rate;
        const char* start;
    } cases[] = {
        {TimecodeRate::Fps24, "10:00:00:00"},
        {TimecodeRate::Fps25, "00:59:58:20"},
        // Crosses a dropped minute start and a kept tenth minute.
        {TimecodeRate::Fps2997Drop, "00:00:58;00"},
        {TimecodeRate::Fps2997Drop, "00:09:58;00"},
        {TimecodeRate::Fps30, "23:59:59:00"}, // wraps at midnight
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const Timecode start = *parseTimecode(c.start, c.rate);
        const auto signal = makeLtcSignal(c.rate, start, 4.0, kRate);
        const auto frames = readAll(signal);
        const double fps = framesPerSecond(c.rate);
        // Four seconds at 25 fps hold 100 frames, and more than 87 must be read; without this
        // floor an empty result would pass the loop below.
        ASSERT_GT(frames.size(), static_cast<std::size_t>(3.5 * fps));
        const std::int64_t first = frameNumber(start, c.rate);
        for (const auto& f : frames) {
            EXPECT_EQ(f.rate, c.rate);
            // Each frame's label is the one written at the sample it starts on.
            const auto index = static_cast<std::int64_t>(std::llround(f.startSample * fps / kRate));
            // The sum wraps with the day: 23:59:59:00 at 30 fps is frame 2591970, so index 30
            // gives 2592000, which becomes 0.
            ASSERT_EQ(frameNumber(f.timecode, c.rate), (first + index) % framesPerDay(c.rate))
                << formatTimecode(f.timecode, c.rate);
            EXPECT_NEAR(static_cast<double>(f.startSample), index * kRate / fps, 2.0);
        }
    }
}

TEST(LtcCodec, NoiseAndSilenceReadNothing)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-0.8f, 0.8f);
    std::vector<float> noise(kRate * 5);
    for (auto& s : noise) s = level(random);
    EXPECT_TRUE(readAll(noise).empty());
    EXPECT_TRUE(readAll(std::vector<float>(kRate * 2, 0.0f)).empty());
    // A hum: a square wave near LTC's bit rate, no frames in it.
    std::vector<float> hum(kRate * 2);
    // Each level lasts 20 samples, as long as one bit of an 80-bit frame at 30 fps.
    for (std::size_t i = 0; i < hum.size(); ++i) hum[i] = (i / 20) % 2 ? 0.5f : -0.5f;
    EXPECT_TRUE(readAll(hum).empty());
}

TEST(LtcCodec, AJumpIsReadFromItsSecondFrame)
{
    const auto rate = TimecodeRate::Fps25;
    LtcWriter writer(rate, *parseTimecode("01:00:00:00", rate), kRate);
    std::vector<float> signal;
    for (int i = 0; i < 25; ++i) writer.writeFrame(signal);
    writer.jumpTo(*parseTimecode("02:00:00:00", rate));
    for (int i = 0; i < 25; ++i) writer.writeFrame(signal);
    const auto frames = readAll(signal);
    ASSERT_FALSE(frames.empty());
    bool sawJump = false;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const auto step = frameNumber(frames[i].timecode, rate) - frameNumber(frames[i - 1].timecode, rate);
        // 01:00:00:24 is followed by 02:00:00:01, since the first frame after the jump is not
        // reported. A frame lost elsewhere would fail the label check too.
        if (step != 1) {
            sawJump = true;
            EXPECT_EQ(formatTimecode(frames[i].timecode, rate), "02:00:00:01");
        }
    }
    EXPECT_TRUE(sawJump);
}

} // namespace
} // namespace velmora
