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

// Calls far faster than display frames fill the sample list many times over
// within the window: the oldest samples go first, and the tracker comes out
// of such a burst measuring against the right samples again.
TEST(OnsetTracker, BurstOfCallsWithinTheWindowDropsTheOldestSamples) {
    OnsetTracker tracker;
    constexpr int kBurst = 5000;
    constexpr int kKept = 512; // the sample list's size
    // A rising ramp, so that each sample tells its age by its value.
    const auto ramp = [](int k) { return double(k) / kBurst; };
    for (int k = 0; k < kBurst; ++k) tracker.update(ramp(k), 1.0 + k * 1e-5, 0.001);
    double t = 1.0 + kBurst * 1e-5;
    // No sample is 0.15 s old yet: the reference is the oldest one kept, the
    // 511th before this call. A value just above it attacks; measured
    // against any newer sample it would not.
    const double justAbove = (ramp(kBurst - kKept + 1) + ramp(kBurst - kKept + 80)) / 2;
    EXPECT_GT(tracker.update(justAbove, t, kStep).attack, 0.0);
    t += kStep;
    // A steady value above the whole burst, at display rate: once its own
    // samples are 0.15 s old, nothing rises against them.
    for (int i = 1; i < 30; ++i, t += kStep) {
        const OnsetTracker::Result r = tracker.update(1.2, t, kStep);
        if (i * kStep > 0.2) {
            EXPECT_EQ(r.attack, 0.0) << "frame " << i;
        }
    }
    // A step then attacks, and the attack ends 0.15 s later as usual.
    EXPECT_GT(tracker.update(2.2, t, kStep).attack, 0.5);
    t += kStep;
    OnsetTracker::Result r;
    for (int i = 1; i * kStep < 0.17; ++i, t += kStep) r = tracker.update(2.2, t, kStep);
    EXPECT_EQ(r.attack, 0.0);
}

} // namespace
} // namespace velmora
