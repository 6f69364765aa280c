/*
 * Feeds synthetic pulse trains to computeBeatGrid and checks the tempo, period and offset it
 * finds, then the inputs for which it gives no grid. The last test builds a BeatGrid by hand, so
 * positionAt is checked without relying on the detection.
 */
#include "audio/beat_grid.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

// A kick curve as the analysis makes it: a jump on each hit, then a decay.
std::vector<double> pulses(std::size_t frames, double period, double offset) {
    std::vector<double> k(frames, 0.0);
    for (double p = offset; p < static_cast<double>(frames); p += period) {
        const auto at = static_cast<std::size_t>(p);
        double v = 1.0;
        // The hit decays over six frames (1, 0.45, 0.2025, ...) and is cut off at the end of the
        // curve. The maximum keeps the higher value should a decay run into another hit.
        for (std::size_t f = at; f < frames && f < at + 6; ++f, v *= 0.45) k[f] = std::max(k[f], v);
    }
    return k;
}

struct TempoCase {
    double period;
    double offset;
    double bpm;
};

TEST(BeatGrid, FindsTheTempoAndPhaseOfAPulseTrain) {
    // At 30 frames per second the tempo is 60 * 30 / period: 1800 / 15 = 120, 1800 / 12 = 150.
    // Offsets stay below the period, since the test expects them back unchanged.
    const TempoCase cases[] = {{15, 0, 120}, {15, 7, 120}, {20, 3, 90}, {12, 5, 150}, {24, 10, 75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " offset " << c.offset);
        const auto grid = computeBeatGrid(pulses(600, c.period, c.offset), 30.0);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->bpm, c.bpm);
        EXPECT_DOUBLE_EQ(grid->periodFrames, c.period);
        EXPECT_DOUBLE_EQ(grid->offsetFrames, c.offset);
        EXPECT_EQ(grid->frameRate, 30.0);
    }
}

TEST(BeatGrid, NoGridForShortSilentOrFlatCurves) {
    EXPECT_FALSE(computeBeatGrid(pulses(179, 15, 0), 30.0));  // under six seconds
    EXPECT_TRUE(computeBeatGrid(pulses(180, 15, 0), 30.0));
    EXPECT_FALSE(computeBeatGrid(std::vector<double>(600, 0.0), 30.0));
    EXPECT_FALSE(computeBeatGrid(std::vector<double>(600, 0.00009), 30.0));  // mean at most 0.0001
    EXPECT_FALSE(computeBeatGrid(std::vector<double>(600, 0.5), 30.0));      // nothing periodic
    EXPECT_FALSE(computeBeatGrid(std::vector<double>{}, 30.0));
}

TEST(BeatGrid, CountAndPhaseAtTime) {
    const BeatGrid grid{120.0, 15.0, 7.0, 30.0};
    struct Case {
        double t;
        std::int64_t index;
        double phase;
    };
    // Index and phase are the floor and the remainder of (t * 30 - 7) / 15. At t = -1 that is -37
    // / 15 = -2.47, so index -3 and phase 8/15; rounding towards zero would give -2.
    const Case cases[] = {
        {7.0 / 30, 0, 0.0},         {7.0 / 30 + 0.25, 0, 0.5}, {7.0 / 30 + 0.5, 1, 0.0},
        {0.0, -1, 8.0 / 15},        {-1.0, -3, 1.0 - 7.0 / 15 + 2.0 - 2.0},
        {100.0 + 7.0 / 30, 200, 0.0},
    };
    for (const auto& c : cases) {
        const BeatPosition p = grid.positionAt(c.t);
        EXPECT_EQ(p.index, c.index) << c.t;
        EXPECT_NEAR(p.phase, c.phase, 1e-9) << c.t;
        // The tolerance above would accept a phase just below 0 or exactly 1, so the half-open
        // range is checked separately.
        EXPECT_GE(p.phase, 0.0);
        EXPECT_LT(p.phase, 1.0);
    }
}

} // namespace
} // namespace velmora
