/*
 * Checks the conversions between timecode text, label and frame number at each rate, and the
 * parsing of rates. A table of known pairs is run in both directions, then a walk through a whole
 * drop-frame day looks for labels that do not convert back or should not exist. Malformed and
 * out-of-range text must give no value.
 */
#include "sync/timecode.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct FrameCase {
    TimecodeRate rate;
    const char* label;
    // Counted from 0 at midnight. Drop frame skips labels, not frames: 00:02:00;02 would be 3602
    // at 30 labels a second, less two for each of the two minute starts passed, so 3598.
    std::int64_t frame;
};

// Around the places where counting goes wrong: minute starts with and
// without drop, the tenth minute, the last frame of the day.
const FrameCase kFrames[] = {
    {TimecodeRate::Fps24, "00:00:01:00", 24},
    {TimecodeRate::Fps24, "23:59:59:23", 24 * 86400 - 1},
    {TimecodeRate::Fps25, "01:00:00:00", 25 * 3600},
    {TimecodeRate::Fps30, "00:01:00:00", 1800},
    {TimecodeRate::Fps2997Drop, "00:00:59;29", 1799},
    {TimecodeRate::Fps2997Drop, "00:01:00;02", 1800},
    {TimecodeRate::Fps2997Drop, "00:02:00;02", 3598},
    {TimecodeRate::Fps2997Drop, "00:09:59;29", 17981},
    {TimecodeRate::Fps2997Drop, "00:10:00;00", 17982},
    {TimecodeRate::Fps2997Drop, "00:11:00;02", 17982 + 1800},
    {TimecodeRate::Fps2997Drop, "01:00:00;00", 6 * 17982},
    {TimecodeRate::Fps2997Drop, "23:59:59;29", 24 * 6 * 17982 - 1},
};

TEST(Timecode, LabelsAndFrameNumbersMatchBothWays)
{
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.label);
        const auto tc = parseTimecode(c.label, c.rate);
        ASSERT_TRUE(tc);
        EXPECT_EQ(frameNumber(*tc, c.rate), c.frame);
        EXPECT_EQ(timecodeAt(c.frame, c.rate), *tc);
        // The text must come back exactly, including the semicolon before the frames in drop
        // frame.
        EXPECT_EQ(formatTimecode(*tc, c.rate), c.label);
    }
}

TEST(Timecode, DropFrameCountsEveryFrameOfTheDayOnce)
{
    const auto rate = TimecodeRate::Fps2997Drop;
    // Steps of 7 keep the walk short. A ten-minute block has 17982 frames, not a multiple of 7, so
    // the frames tested shift from block to block and every position within a block is reached
    // over seven of them.
    for (std::int64_t f = 0; f < framesPerDay(rate); f += 7) {
        const Timecode tc = timecodeAt(f, rate);
        ASSERT_EQ(frameNumber(tc, rate), f) << formatTimecode(tc, rate);
        ASSERT_FALSE(tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0) << formatTimecode(tc, rate);
    }
    // The frame after the day's last wraps to midnight.
    EXPECT_EQ(timecodeAt(framesPerDay(rate), rate), Timecode{});
    // One hour of drop frame is one hour of the wall clock, to the frame.
    EXPECT_NEAR(secondsOf(*parseTimecode("01:00:00;00", rate), rate), 3600.0, 1.0 / 29.97);
}

TEST(Timecode, RejectsWhatNoTimecodeCarries)
{
    const struct {
        TimecodeRate rate;
        const char* text;
    } bad[] = {
        {TimecodeRate::Fps25, "00:00:00:25"}, {TimecodeRate::Fps24, "00:00:00:24"},
        {TimecodeRate::Fps30, "24:00:00:00"}, {TimecodeRate::Fps30, "00:60:00:00"},
        {TimecodeRate::Fps30, "00:00:60:00"}, {TimecodeRate::Fps2997Drop, "00:01:00;00"},
        {TimecodeRate::Fps2997Drop, "00:01:00;01"}, {TimecodeRate::Fps25, "0:00:00:00"},
        {TimecodeRate::Fps25, "00:00:00:00:"}, {TimecodeRate::Fps25, "00-00-00-00"},
        {TimecodeRate::Fps25, ""}, {TimecodeRate::Fps25, "aa:00:00:00"},
    };
    for (const auto& c : bad) EXPECT_FALSE(parseTimecode(c.text, c.rate)) << c.text;
    // Minute ten keeps its labels 00 and 01, and drop frame also parses with a colon before the
    // frames.
    EXPECT_TRUE(parseTimecode("00:10:00:00", TimecodeRate::Fps2997Drop));
}

TEST(Timecode, RatesReadAsTheCommandLineGivesThem)
{
    EXPECT_EQ(parseRate("24"), TimecodeRate::Fps24);
    EXPECT_EQ(parseRate("25"), TimecodeRate::Fps25);
    EXPECT_EQ(parseRate("29.97"), TimecodeRate::Fps2997Drop);
    EXPECT_EQ(parseRate("30"), TimecodeRate::Fps30);
    EXPECT_FALSE(parseRate("29"));
    EXPECT_FALSE(parseRate("60"));
    EXPECT_EQ(rateLabel(TimecodeRate::Fps2997Drop), "29.97 drop");
}

} // namespace
} // namespace velmora
