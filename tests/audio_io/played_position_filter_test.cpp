#include "audio/io/played_position_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace velmora {
namespace {

using Clock = PlayedPositionFilter::Clock;
constexpr int kRate = 48000;

Clock::time_point at(double seconds) {
    return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Reports the way Qt's PulseAudio sink gives them: in bursts of five pulls
// every 100 ms, each the true position plus an error that holds between the
// server's timing updates and changes at each one (within ±15 ms).
template <typename Truth, typename Visit>
void pulseLikeReports(PlayedPositionFilter& filter, double from, double to, Truth truth, Visit visit, unsigned seed = 3) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> error(-0.015, 0.015);
    std::uniform_real_distribution<double> hold(0.5, 1.5);
    double currentError = error(rng);
    double nextUpdate = from + hold(rng);
    for (double burst = from; burst < to; burst += 0.1) {
        if (burst >= nextUpdate) {
            currentError = error(rng);
            nextUpdate = burst + hold(rng);
        }
        for (int pull = 0; pull < 5; ++pull) {
            const double t = burst + pull * 0.00005;
            filter.report((truth(t) + currentError) * kRate, at(t));
            visit(t);
        }
    }
}

TEST(PlayedPositionFilter, FollowsAnEvenDeviceMoreSteadilyThanItsReports) {
    PlayedPositionFilter filter(kRate);
    const auto truth = [](double t) { return t - 0.2; };
    double low = 1e9;
    double high = -1e9;
    pulseLikeReports(filter, 0.0, 20.0, truth, [&](double t) {
        // It moves from the second burst on.
        ASSERT_TRUE(filter.advancing() || t < 0.1);
        if (!filter.advancing()) return;
        // Between two bursts the clock runs on its own: look at both ends.
        for (const double when : {t, t + 0.0999}) {
            const double offset = filter.playedFrames(at(when)) / kRate - truth(when);
            low = std::min(low, offset);
            high = std::max(high, offset);
        }
    });
    // The reports alone wander over nearly 30 ms.
    EXPECT_LT(high - low, 0.020);
    EXPECT_LT(std::max(high, -low), 0.016);
}

TEST(PlayedPositionFilter, StandsStillUntilTheDeviceMoves) {
    PlayedPositionFilter filter(kRate);
    // Start-up: the first blocks are queued, the server waits before it
    // starts playing them.
    for (int step = 0; step <= 15; ++step) {
        const double t = step * 0.1;
        filter.report(0.01 * kRate, at(t));
        EXPECT_FALSE(filter.advancing());
        EXPECT_DOUBLE_EQ(filter.playedFrames(at(t + 0.05)), 0.01 * kRate);
    }
    // It starts: the clock runs from the first report that moved.
    filter.report(0.03 * kRate, at(1.52));
    EXPECT_TRUE(filter.advancing());
    EXPECT_DOUBLE_EQ(filter.playedFrames(at(1.52)), 0.03 * kRate);
    EXPECT_DOUBLE_EQ(filter.playedFrames(at(1.62)), 0.13 * kRate);
    // A report that stands still for a pull (the server's figure stepped
    // back and Qt holds it) is not a stall.
    filter.report(0.13 * kRate, at(1.62));
    filter.report(0.135 * kRate, at(1.64));
    filter.report(0.16 * kRate, at(1.66));
    filter.report(0.26 * kRate, at(1.76));
    EXPECT_TRUE(filter.advancing());
    // The device stops: the position holds.
    for (const double t : {1.86, 1.96, 2.06}) filter.report(0.26 * kRate, at(t));
    EXPECT_FALSE(filter.advancing());
    EXPECT_DOUBLE_EQ(filter.playedFrames(at(2.5)), 0.26 * kRate);
}

TEST(PlayedPositionFilter, TakesAJumpAtOnce) {
    PlayedPositionFilter filter(kRate);
    for (double t = 0.0; t < 2.0; t += 0.02) filter.report(t * kRate, at(t));
    ASSERT_TRUE(filter.advancing());
    filter.report((2.0 + 0.3) * kRate, at(2.0));
    EXPECT_DOUBLE_EQ(filter.playedFrames(at(2.0)), 2.3 * kRate);
    // A small disagreement is only leaned toward.
    filter.report((2.02 + 0.3 + 0.02) * kRate, at(2.02));
    const double moved = filter.playedFrames(at(2.02)) / kRate - 2.32;
    EXPECT_GT(moved, 0.0);
    EXPECT_LT(moved, 0.001);
}

} // namespace
} // namespace velmora
