#include "audio/onset_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

constexpr double kStep = 1.0 / 60.0;

TEST(OnsetTracker, SteadyValueNeitherSwellsNorAttacks) {
    OnsetTracker tracker;
    OnsetTracker::Result r;
    for (int i = 0; i < 300; ++i) r = tracker.update(0.7, i * kStep, kStep);
    EXPECT_EQ(r.swell, 0.0);
    EXPECT_EQ(r.attack, 0.0);
}

// The attack compares with the newest value at least 0.15 s old: it holds for
// 0.15 s after a step, then the step itself becomes the reference.
TEST(OnsetTracker, AttackMeasuresAgainstTheValueOfAtLeast150msAgo) {
    OnsetTracker tracker;
    int i = 0;
    for (; i * kStep < 1.0; ++i) tracker.update(0.0, i * kStep, kStep);
    const int stepFrame = i;
    OnsetTracker::Result atStep = tracker.update(1.0, i * kStep, kStep);
    EXPECT_EQ(atStep.attack, 1.0);  // 1 / (2 x 0.06) clamps to 1
    OnsetTracker::Result r;
    for (++i; (i - stepFrame) * kStep < 0.14; ++i) {
        r = tracker.update(1.0, i * kStep, kStep);
        EXPECT_GT(r.attack, 0.5) << "frame " << i - stepFrame;
    }
    for (; (i - stepFrame) * kStep < 0.17; ++i) r = tracker.update(1.0, i * kStep, kStep);
    EXPECT_EQ(r.attack, 0.0);
}

// A step lifts the swell, which then sinks as the 3 s running mean catches up.
TEST(OnsetTracker, SwellFadesAsTheMeanCatchesUp) {
    OnsetTracker tracker;
    int i = 0;
    for (; i < 60; ++i) tracker.update(0.1, i * kStep, kStep);
    const double atOnset = tracker.update(0.6, i * kStep, kStep).swell;
    double later = 0.0;
    for (int k = 1; k <= 600; ++k) later = tracker.update(0.6, (i + k) * kStep, kStep).swell;
    EXPECT_EQ(atOnset, 1.0);
    EXPECT_LT(later, 0.6);
}

// Calls far faster than display frames must not overflow the sample list.
TEST(OnsetTracker, ManyCallsWithinTheWindowStayBounded) {
    OnsetTracker tracker;
    OnsetTracker::Result r;
    for (int k = 0; k < 5000; ++k) r = tracker.update(k % 2 ? 0.2 : 0.4, 1.0 + k * 1e-5, 0.001);
    EXPECT_GE(r.swell, 0.0);
    EXPECT_LE(r.attack, 1.0);
}

} // namespace
} // namespace velmora
