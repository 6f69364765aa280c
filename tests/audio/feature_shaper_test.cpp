/*
 * Drives FeatureShaper with hand-made features at chosen times and compares the result with the
 * exponential curves it should follow. The shaper carries levels, peaks and the time of the last
 * call from one shape() to the next, so each test starts with its own instance and the order and
 * times of its calls decide the outcome. Levels rise and fall with separate time constants, are
 * measured against a remembered peak, and step by a time held between 1 ms and 0.25 s.
 */
#include "audio/feature_shaper.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

// One display frame. It is also the step the shaper assumes when it has no earlier call to measure
// from.
constexpr double kFrame = 1.0 / 60.0;

TEST(FeatureShaper, NullInNullOut) {
    FeatureShaper shaper;
    EXPECT_EQ(shaper.shape(nullptr, 0.0), nullptr);
}

// A kick from 0 to 1: about 0.94 after one frame (rise 6 ms), then towards 1.
TEST(FeatureShaper, RiseIsAlmostInstant) {
    FeatureShaper shaper;
    AudioFeatures raw;
    raw.kick = 1.0;
    // The time 10.0 has no effect on the first step, which counts as 1/60 s: 1 - exp(-16.67 / 6) =
    // 0.938. After a second frame the remainder is 0.062 squared, so the level is about 0.996.
    const AudioFeatures* out = shaper.shape(&raw, 10.0);
    EXPECT_NEAR(out->kick, 1.0 - std::exp(-kFrame / 0.006), 1e-12);
    EXPECT_NEAR(out->kick, 0.94, 0.005);
    out = shaper.shape(&raw, 10.0 + kFrame);
    EXPECT_GT(out->kick, 0.99);
}

struct ReleaseCase {
    const char* name;
    // A pointer to member lets one test body set and read whichever feature the case names.
    double AudioFeatures::*feature;
    double release;
};

class Release : public ::testing::TestWithParam<ReleaseCase> {};

// From 1 to 0 each feature falls to 1/e after its release time.
TEST_P(Release, FallsToAThirdAfterItsTimeConstant) {
    const ReleaseCase c = GetParam();
    FeatureShaper shaper;
    AudioFeatures raw;
    raw.*c.feature = 1.0;
    double t = 0.0;
    // The last call of this loop is at t - kFrame, because t is advanced once more after it. The
    // calls below count from that instant.
    for (int i = 0; i < 30; ++i, t += kFrame) shaper.shape(&raw, t);
    raw.*c.feature = 0.0;
    const double start = shaper.shape(&raw, t - kFrame)->*c.feature;  // same instant: dt is the 1 ms floor
    // The step is now exactly the release time, so the level should fall by a factor of e. This
    // works only for release times under the 0.25 s cap on a step; the longest here is 0.16 s.
    const AudioFeatures* out = shaper.shape(&raw, t - kFrame + c.release);
    EXPECT_NEAR(out->*c.feature, start * std::exp(-1.0), 0.002);
}

INSTANTIATE_TEST_SUITE_P(Features, Release,
                         ::testing::Values(ReleaseCase{"bass", &AudioFeatures::bass, 0.16},
                                           ReleaseCase{"mid", &AudioFeatures::mid, 0.12},
                                           ReleaseCase{"treble", &AudioFeatures::treble, 0.10},
                                           ReleaseCase{"kick", &AudioFeatures::kick, 0.09},
                                           ReleaseCase{"snare", &AudioFeatures::snare, 0.09},
                                           ReleaseCase{"hat", &AudioFeatures::hat, 0.07}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FeatureShaper, KickFallsToAbout37PercentAfter90ms) {
    FeatureShaper shaper;
    AudioFeatures raw;
    raw.kick = 1.0;
    for (int i = 0; i < 60; ++i) shaper.shape(&raw, i * kFrame);
    // The fall is measured as a ratio to this held level, one frame after the loop's last call, so
    // it does not depend on the level having reached exactly 1.
    const double held = shaper.shape(&raw, 60 * kFrame)->kick;
    raw.kick = 0.0;
    const double fallen = shaper.shape(&raw, 60 * kFrame + 0.09)->kick;
    EXPECT_NEAR(fallen / held, 0.37, 0.005);
}

// A level under the 0.4 floor is scaled by 1/0.4.
TEST(FeatureShaper, ConstantLowBassSettlesAtHalf) {
    FeatureShaper shaper;
    AudioFeatures raw;
    raw.bass = 0.2;
    const AudioFeatures* out = nullptr;
    for (int i = 0; i < 120; ++i) out = shaper.shape(&raw, i * kFrame);
    EXPECT_NEAR(out->bass, 0.5, 1e-9);
}

// Losing the features resets levels and clock, not the peaks.
TEST(FeatureShaper, NullResetsLevelsButKeepsPeaks) {
    FeatureShaper shaper;
    AudioFeatures raw;
    raw.bass = 1.0;
    for (int i = 0; i < 60; ++i) shaper.shape(&raw, i * kFrame);
    EXPECT_EQ(shaper.shape(nullptr, 1.0), nullptr);

    raw.bass = 0.5;
    const double back = shaper.shape(&raw, 100.0)->bass;  // first step after the gap: dt = 1/60
    FeatureShaper fresh;
    const double fromScratch = fresh.shape(&raw, 100.0)->bass;
    // Both rise over one frame; the returning source is measured against its old peak of 1.
    const double rise = 1.0 - std::exp(-kFrame / 0.006);
    // The old peak of 1 fades with a 4 s time constant to 0.9958 over the one frame, so the level
    // aims at 0.5 / 0.9958 = 0.502 and reaches about 0.471. The fresh shaper takes 0.5 as its
    // peak, aims at 1 and reaches about 0.938.
    EXPECT_NEAR(back, 0.5 / std::exp(-kFrame / 4.0) * rise, 1e-9);
    EXPECT_NEAR(fromScratch, 1.0 * rise, 1e-12);
}

TEST(FeatureShaper, LongGapsCountAsAQuarterSecond) {
    FeatureShaper a, b;
    AudioFeatures raw;
    raw.hat = 1.0;
    a.shape(&raw, 0.0);
    b.shape(&raw, 0.0);
    raw.hat = 0.0;
    // Exact equality holds because 0.25 and 0.0 have exact binary values, so both shapers take the
    // same step.
    EXPECT_EQ(a.shape(&raw, 30.0)->hat, b.shape(&raw, 0.25)->hat);
}

TEST(FeatureShaper, PassesTheRestThroughUnchanged) {
    FeatureShaper shaper;
    AudioFeatures raw;
    raw.waveform[3] = -0.5f;
    raw.spectrum[31] = 0.25f;
    raw.beat = 0.4;
    raw.beatIndex = 17;
    raw.spectrumHistory[kHistoryBeatKnownIndex] = 1.0f;
    raw.spectrumHistory[100] = 0.75f;
    const AudioFeatures* out = shaper.shape(&raw, 0.0);
    EXPECT_EQ(out->waveform, raw.waveform);
    EXPECT_EQ(out->spectrum, raw.spectrum);
    EXPECT_EQ(out->beat, raw.beat);
    EXPECT_EQ(out->beatIndex, raw.beatIndex);
    EXPECT_EQ(out->spectrumHistory, raw.spectrumHistory);
}

} // namespace
} // namespace velmora
