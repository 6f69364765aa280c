#include "sync/ltc_chase.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

constexpr auto kRate = TimecodeRate::Fps25;
constexpr double kFrame = 1.0 / 25.0;

// Frames of a running timecode from `label`, the first starting at `at`.
void feed(LtcChase& chase, const char* label, double at, int count)
{
    const std::int64_t first = frameNumber(*parseTimecode(label, kRate), kRate);
    for (int i = 0; i < count; ++i) chase.frameRead(timecodeAt(first + i, kRate), kRate, at + i * kFrame);
}

TEST(LtcChase, PositionIsTheTimecodeLessTheOffset)
{
    LtcChase chase;
    chase.setOffset(3600.0);
    feed(chase, "01:00:10:00", 100.0, 5);
    const auto s = chase.step(100.0 + 5 * kFrame + 0.01);
    EXPECT_TRUE(s.reading);
    EXPECT_TRUE(s.playing);
    EXPECT_TRUE(s.jumped); // the first frame: everything goes there
    ASSERT_TRUE(s.position);
    EXPECT_NEAR(*s.position, 10.0 + 5 * kFrame + 0.01, 1e-9);
    EXPECT_EQ(s.rate, kRate);
    EXPECT_FALSE(chase.step(100.0 + 5 * kFrame + 0.02).jumped);
}

TEST(LtcChase, FreewheelsTenFramesThenPauses)
{
    LtcChase chase;
    feed(chase, "00:00:00:00", 0.0, 25);
    const double last = 24 * kFrame;
    // Within the freewheel the position runs on.
    auto s = chase.step(last + 10.5 * kFrame);
    EXPECT_TRUE(s.playing);
    EXPECT_NEAR(*s.position, last + 10.5 * kFrame, 1e-9);
    s = chase.step(last + 11.5 * kFrame);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.reading);
    // Paused where the freewheel ended, not where the wall clock is.
    EXPECT_NEAR(*s.position, last + 11 * kFrame, 1e-9);
    s = chase.step(last + 100.0);
    EXPECT_FALSE(s.reading);
    EXPECT_FALSE(s.position);
    // It starts again where the timecode resumes.
    feed(chase, "00:05:00:00", 200.0, 2);
    s = chase.step(200.0 + 2 * kFrame);
    EXPECT_TRUE(s.playing);
    EXPECT_TRUE(s.jumped);
    EXPECT_NEAR(*s.position, 300.0 + 2 * kFrame, 1e-9);
}

TEST(LtcChase, AJumpSeeksEverythingAndSteadyRunningDoesNot)
{
    LtcChase chase;
    feed(chase, "00:00:10:00", 0.0, 10);
    EXPECT_TRUE(chase.step(10 * kFrame).jumped);
    feed(chase, "00:00:10:10", 10 * kFrame, 10);
    EXPECT_FALSE(chase.step(20 * kFrame).jumped);
    // Half a frame of jitter on the start instant is no jump.
    chase.frameRead(*parseTimecode("00:00:10:20", kRate), kRate, 20 * kFrame + 0.4 * kFrame);
    EXPECT_FALSE(chase.step(21 * kFrame).jumped);
    // Backwards by a second, forwards by two frames: both jump.
    chase.frameRead(*parseTimecode("00:00:09:21", kRate), kRate, 21 * kFrame);
    EXPECT_TRUE(chase.step(22 * kFrame).jumped);
    chase.frameRead(*parseTimecode("00:00:09:24", kRate), kRate, 22 * kFrame);
    EXPECT_TRUE(chase.step(23 * kFrame).jumped);
}

TEST(LtcChase, SmallDifferencesSlewLargeOnesSeek)
{
    const double dt = 0.004;
    const struct {
        double target, actual;
        bool seeks;
        double slew;
    } cases[] = {
        {10.0, 10.0, false, 0.0},
        {10.0, 10.0 - 0.5 * kFrame, false, 0.05 * dt},  // behind: speeds up, by 5 % at most
        {10.0, 10.0 + 0.5 * kFrame, false, -0.05 * dt}, // ahead: slows down
        {10.0, 10.0 - 0.0001, false, 0.0001},           // nearly there: the rest at once
        {10.0, 10.0 - 1.9 * kFrame, false, 0.05 * dt},
        {10.0, 10.0 - 2.1 * kFrame, true, 0.0},
        {10.0, 10.0 + 2.1 * kFrame, true, 0.0},
    };
    for (const auto& c : cases) {
        const auto r = LtcChase::correct(c.target, c.actual, 25.0, dt);
        EXPECT_EQ(r.seekTo.has_value(), c.seeks) << c.actual;
        if (c.seeks) EXPECT_DOUBLE_EQ(*r.seekTo, c.target);
        else EXPECT_NEAR(r.slew, c.slew, 1e-12) << c.actual;
    }
}

TEST(LtcChase, LoopingVideosTakeThePositionModuloTheirLength)
{
    // Across the seam: just before the end and just after the start are
    // close, not a whole loop apart.
    const auto across = LtcChase::correct(0.01, 9.99, 25.0, 0.004, 10.0);
    EXPECT_FALSE(across.seekTo);
    EXPECT_GT(across.slew, 0.0);
    EXPECT_TRUE(LtcChase::correct(0.01, 9.99, 25.0, 0.004).seekTo) << "without loop it is far";
    EXPECT_FALSE(LtcChase::correct(9.99, 0.01, 25.0, 0.004, 10.0).seekTo);
    // A clock some passes on is still at the same place in the clip.
    EXPECT_FALSE(LtcChase::correct(0.01, 29.99, 25.0, 0.004, 10.0).seekTo);
    EXPECT_FALSE(LtcChase::correct(5.0, 45.0, 25.0, 0.004, 10.0).seekTo);
    EXPECT_DOUBLE_EQ(LtcChase::videoPosition(25.0, 10.0, true), 5.0);
    EXPECT_DOUBLE_EQ(LtcChase::videoPosition(-2.0, 10.0, true), 8.0); // before the offset
    EXPECT_DOUBLE_EQ(LtcChase::videoPosition(25.0, 10.0, false), 10.0);
    EXPECT_DOUBLE_EQ(LtcChase::videoPosition(-2.0, 10.0, false), 0.0);
    EXPECT_DOUBLE_EQ(LtcChase::videoPosition(3.0, 0.0, true), 3.0); // length not known yet
}

} // namespace
} // namespace velmora
