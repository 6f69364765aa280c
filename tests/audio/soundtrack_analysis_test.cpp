/*
 * Checks how an analysis turns per-frame curves into levels, window reads, a spectrum history and
 * a beat. Most tests build flat curves at 30 frames per second, disturb one of them, move them
 * into the analysis and compare a read at a chosen time with a value worked out by hand. For the
 * history, a second and slower implementation computes each line from the raw spectrum and is
 * compared with the analysis on random data. Construction takes the curves by move, so a test that
 * needs them afterwards copies them first.
 */
#include "audio/soundtrack_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace velmora {
namespace {

// NaN fails every ordered comparison, so a plain std::clamp would pass it through. Value and
// window reads are expected to fall back to the first frame, the history to an empty record.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Curves written by hand: every band flat at `level`, the spectrum flat at
// `spectrum`, then adjusted by `edit`.
SoundtrackCurves flatCurves(std::size_t frames, double level = 0.2, float spectrum = 0.3f) {
    SoundtrackCurves c;
    c.duration = static_cast<double>(frames) / 30.0;
    c.bass.assign(frames, level);
    c.mid.assign(frames, level);
    c.treble.assign(frames, level);
    c.amplitude.assign(frames, level);
    c.kick.assign(frames, 0.0);
    // Each frame owns 64 waveform samples and 32 spectrum bins, stored frame after frame, so
    // sample s of frame f sits at f * 64 + s.
    c.waveform.assign(frames * 64, 0.0f);
    c.spectrum.assign(frames * 32, spectrum);
    return c;
}

TEST(SoundtrackAnalysis, RefusesCurvesOfDifferentLengths) {
    SoundtrackCurves c = flatCurves(10);
    // Kick now has 9 entries against 10 in the other curves; the constructor must throw rather
    // than leave a later read to run past the end.
    c.kick.pop_back();
    EXPECT_THROW(SoundtrackAnalysis{std::move(c)}, std::invalid_argument);
}

TEST(SoundtrackAnalysis, ValueAtInterpolatesAndClamps) {
    const std::vector<double> c{0.0, 10.0, 20.0};
    struct Case {
        double t;
        double expected;
    };
    // At 30 frames per second 0.05 s is position 1.5, halfway between 10 and 20, hence 15. Times
    // outside the curve take the nearest end, infinity included.
    const Case cases[] = {{-1.0, 0.0},        {0.0, 0.0},         {1.0 / 60, 5.0}, {1.0 / 30, 10.0},
                          {0.05, 15.0},       {2.0 / 30, 20.0},   {5.0, 20.0},     {kNaN, 0.0},
                          {std::numeric_limits<double>::infinity(), 20.0}};
    for (const auto& k : cases) EXPECT_NEAR(SoundtrackAnalysis::valueAt(c, 30.0, k.t), k.expected, 1e-9) << k.t;
    // One value leaves no neighbour to interpolate with, and an empty curve has nothing to clamp
    // to, so it reads 0.
    EXPECT_EQ(SoundtrackAnalysis::valueAt(std::vector<double>{7.0}, 30.0, 3.0), 7.0);
    EXPECT_EQ(SoundtrackAnalysis::valueAt(std::vector<double>{}, 30.0, 3.0), 0.0);
}

TEST(SoundtrackAnalysis, WindowsReadTheNearestFrameClamped) {
    SoundtrackCurves c = flatCurves(3);
    // The frame number goes into the first waveform sample and the last spectrum bin, so a wrong
    // stride or offset shows at either edge of a window.
    for (std::size_t f = 0; f < 3; ++f) {
        c.waveform[f * 64] = static_cast<float>(f);
        c.spectrum[f * 32 + 31] = static_cast<float>(f);
    }
    const SoundtrackAnalysis a(std::move(c));
    struct Case {
        double t;
        float frame;
    };
    // Halves round up: 1/60 s is position 0.5 and reads frame 1, a nanosecond less still reads
    // frame 0, and 0.05 s (position 1.5) reads frame 2.
    const Case cases[] = {{-3.0, 0}, {0.0, 0}, {1.0 / 60 - 1e-9, 0}, {1.0 / 60, 1}, {0.05, 2}, {10.0, 2}, {kNaN, 0}};
    for (const auto& k : cases) {
        EXPECT_EQ(a.waveformWindowAt(k.t)[0], k.frame) << k.t;
        EXPECT_EQ(a.spectrumWindowAt(k.t)[31], k.frame) << k.t;
    }
    // With no frames there is no nearest one, so the windows must come back as zeros.
    const SoundtrackAnalysis empty(flatCurves(0));
    for (float v : empty.waveformWindowAt(1.0)) EXPECT_EQ(v, 0.0f);
    for (float v : empty.spectrumWindowAt(1.0)) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(empty.featuresAt(1.0).kick, 0.0);
}

// The kick curve is read 0.04 s ahead: a hit at 2 s is full at 1.96 s.
TEST(SoundtrackAnalysis, KickShowsFortyMillisecondsEarly) {
    SoundtrackCurves c = flatCurves(120);
    c.kick[60] = 1.0;
    const SoundtrackAnalysis a(std::move(c));
    EXPECT_NEAR(a.featuresAt(2.0 - 0.04).kick, 1.0, 1e-9);
    EXPECT_NEAR(a.featuresAt(2.0 - 0.04 - 1.0 / 30).kick, 0.0, 1e-9);
    EXPECT_NEAR(a.featuresAt(2.0).kick, 0.0, 1e-9);  // 2.04 s lies past the hit's next frame
    // With the 0.04 s lead this reads position 59.5, halfway up the slope from frame 59 (0) to
    // frame 60 (1).
    EXPECT_NEAR(a.featuresAt(2.0 - 0.04 - 1.0 / 60).kick, 0.5, 1e-9);
}

// Swell against the mean and deviation of the last 90 frames, and rise over
// 0.066 s read ahead, both worked by hand.
TEST(SoundtrackAnalysis, SwellAttackAndRiseFormulas) {
    SoundtrackCurves c = flatCurves(200, 0.2);
    // Only mid steps. The kick curve stays at zero, so the kick level expected below comes from
    // the attack of mid alone.
    for (std::size_t f = 100; f < 200; ++f) c.mid[f] = 0.25;
    const SoundtrackAnalysis a(std::move(c));

    // At frame 100 (t = 10/3 s): window frames 10..100, one value of 0.25
    // among 91; the deviation stays at its 0.06 floor.
    const double t = 100.0 / 30.0;
    const double mean = (90 * 0.2 + 0.25) / 91;
    const SoundtrackLevels at = a.featuresAt(t);
    // The mean is about 0.20055, so the swell is 0.04945 / 0.09, about 0.549. The true deviation
    // is only about 0.005, which is why the 0.06 floor decides the divisor.
    EXPECT_NEAR(at.mid, (0.25 - mean - 0.000001) / (1.5 * 0.06), 1e-9);
    EXPECT_EQ(at.bass, 0.0);
    // The attack compares with 0.15 s before: 0.05 / 0.12.
    EXPECT_NEAR(at.kick, (0.05 - 0.000001) / (2 * 0.06), 1e-9);

    // The snare reads at u = t + 0.04 against u - 0.066; here u - 0.066 sits
    // 0.2 frame before frame 100.
    const double u = t + 0.066 - 0.2 / 30;
    // The argument is u - 0.04 because the read adds the 0.04 s lead itself. The earlier point is
    // then position 99.8, interpolated to 0.24, so the rise is 0.01 / 0.072, about 0.139.
    const SoundtrackLevels rise = a.featuresAt(u - 0.04);
    EXPECT_NEAR(rise.snare, (0.25 - (0.2 + 0.8 * 0.05) - 0.000001) / (1.2 * 0.06), 1e-6);
    EXPECT_EQ(rise.hat, 0.0);
}

TEST(SoundtrackAnalysis, FeaturesOutsideTheTrackReadItsEnds) {
    SoundtrackCurves c = flatCurves(60);
    // The ramp gives the two ends different bass values, so that the comparisons at the end can
    // tell one end from the other.
    for (std::size_t f = 0; f < 60; ++f) c.bass[f] = f / 60.0;
    const SoundtrackAnalysis a(std::move(c));
    for (double t : {-100.0, -0.01, kNaN, 1e9, std::numeric_limits<double>::infinity()}) {
        const SoundtrackLevels f = a.featuresAt(t);
        for (double v : {f.bass, f.mid, f.treble, f.kick, f.snare, f.hat}) {
            EXPECT_GE(v, 0.0) << t;
            EXPECT_LE(v, 1.0) << t;
        }
    }
    EXPECT_EQ(a.featuresAt(-5.0).bass, a.featuresAt(0.0).bass);
    EXPECT_EQ(a.featuresAt(100.0).bass, a.featuresAt(59.0 / 30).bass);
}

// Counts the history lines with at least one non-zero bin. It starts at the values index, so the
// labels stored in the same record don't count.
int nonZeroLines(const std::array<float, kSpectrumHistorySize>& record) {
    int count = 0;
    for (std::size_t line = 0; line < kHistoryLines; ++line) {
        bool any = false;
        for (std::size_t bin = 0; bin < kHistoryBins; ++bin) any |= record[kHistoryValuesIndex + line * kHistoryBins + bin] != 0.0f;
        count += any;
    }
    return count;
}

TEST(SoundtrackAnalysis, HistoryHoldsOnlyTheSlotsSinceTheStart) {
    // A flat spectrum of 0.3 still leaves 0.15 * 0.3 = 0.045 in a line that has a baseline, so
    // every slot already begun counts as non-zero.
    const SoundtrackAnalysis a(flatCurves(300));
    std::array<float, kSpectrumHistorySize> record{};
    SoundtrackAnalysis::historyAt(&a, record, 0.0, std::nullopt);
    EXPECT_EQ(nonZeroLines(record), 1);
    // 1.0 / 0.08 is 12.5: the whole part is the step, the fraction is the scroll, and slots 0 to
    // 12 make 13 lines.
    SoundtrackAnalysis::historyAt(&a, record, 1.0, std::nullopt);
    EXPECT_EQ(nonZeroLines(record), 13);  // slots 12 down to 0
    EXPECT_EQ(record[kHistoryStepIndex], 12.0f);
    EXPECT_NEAR(record[kHistoryScrollIndex], 0.5f, 1e-6);
    // 9.0 s lies in slot 112, so 113 slots have begun, but the record has room for only 48 lines.
    SoundtrackAnalysis::historyAt(&a, record, 9.0, std::nullopt);
    EXPECT_EQ(nonZeroLines(record), 48);
}

// Line 0 averages its whole 0.08 s slot, frames after the position included,
// and is judged against the 90 frames before the slot.
TEST(SoundtrackAnalysis, HistoryLineAgainstItsBaseline) {
    SoundtrackCurves c = flatCurves(300, 0.2, 0.2f);
    for (std::size_t f = 30; f < 300; ++f)
        for (std::size_t bin = 0; bin < 32; ++bin) c.spectrum[f * 32 + bin] = 0.23f;
    const SoundtrackAnalysis a(std::move(c));
    std::array<float, kSpectrumHistorySize> record{};
    // t = 0.97 s: slot 12 covers frames 28..30 (0.96 s to 1.04 s), and frame
    // 30 lies after the position. Baseline: frames 0..27, all 0.2.
    SoundtrackAnalysis::historyAt(&a, record, 0.97, std::nullopt);
    // q is 0.21. The baseline is constant, so its deviation rises to the 0.05 floor and the result
    // is 0.0315 + 0.1 = 0.1315.
    const double q = (0.2 + 0.2 + 0.23) / 3.0;
    const double expected = 0.15 * q + (q - 0.2) / (2 * 0.05);
    for (std::size_t bin = 0; bin < 32; ++bin) EXPECT_NEAR(record[kHistoryValuesIndex + bin], expected, 1e-5);
    // Line 12 is slot 0: frames 0..1, with no baseline, stored as is.
    EXPECT_NEAR(record[kHistoryValuesIndex + 12 * kHistoryBins], 0.2, 1e-6);
}

// The history, line by line, straight from its rules.
float referenceLine(const SoundtrackCurves& c, double t, std::size_t j, std::size_t bin) {
    const double frames = static_cast<double>(c.bass.size());
    const double n = std::floor(t / 0.08);
    // Line j shows the slot j steps before the current one; a negative start means the slot lies
    // before the track and stays empty.
    const double g = (n - static_cast<double>(j)) * 0.08;
    if (g < 0.0) return 0.0f;
    const double a = std::min(frames - 1, std::floor(g * 30));
    // The last frame is the one before the next slot's first. For t = 7.77 and j = 0 the slot
    // starts at 7.76 s and covers frames 232 to 234. Past the end both bounds stop at the last
    // frame, and b never falls below a, so the average has at least one frame.
    const double b = std::max(a, std::min(frames - 1, std::floor((g + 0.08) * 30) - 1));
    // The baseline is up to 90 frames and ends just before a, so the slot never weighs on its own
    // reference.
    const double z = std::max(0.0, a - 90);
    const auto at = [&](double f) { return static_cast<double>(c.spectrum[static_cast<std::size_t>(f) * 32 + bin]); };
    double q = 0.0;
    for (double f = a; f <= b; ++f) q += at(f);
    q /= b - a + 1;
    double value = q;
    if (a > z) {
        double sum = 0.0, squares = 0.0;
        for (double f = z; f < a; ++f) {
            sum += at(f);
            squares += at(f) * at(f);
        }
        const double m = sum / (a - z);
        // Rounding can push the variance slightly below zero, which would make the square root
        // NaN, hence the inner max.
        const double s = std::max(std::sqrt(std::max(0.0, squares / (a - z) - m * m)), 0.05);
        // A slot quieter than its baseline adds nothing, so the line keeps just 0.15 of its
        // average.
        value = 0.15 * q + std::max(0.0, (q - m) / (2 * s));
    }
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

TEST(SoundtrackAnalysis, HistoryMatchesItsRulesOnRandomSpectra) {
    SoundtrackCurves c = flatCurves(400);
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (std::size_t f = 0; f < 400; ++f) {
        const float loud = f % 40 < 5 ? 1.0f : 0.3f;  // bursts well above the baseline
        for (std::size_t bin = 0; bin < 32; ++bin) c.spectrum[f * 32 + bin] = loud * u(rng);
    }
    // The reference needs the raw spectrum, and the next line moves c away.
    const SoundtrackCurves copy = c;
    const SoundtrackAnalysis a(std::move(c));
    std::array<float, kSpectrumHistorySize> record{};
    // The times include the start, where lines are missing, both sides of a full 90-frame
    // baseline, the last slot of the 13.33 s track and positions beyond its end.
    for (double t : {0.0, 0.05, 0.97, 3.3, 7.77, 12.0, 13.31, 13.33, 20.0, 100.0}) {
        SoundtrackAnalysis::historyAt(&a, record, t, std::nullopt);
        for (std::size_t j = 0; j < kHistoryLines; ++j)
            for (std::size_t bin = 0; bin < 32; ++bin)
                ASSERT_NEAR(record[kHistoryValuesIndex + j * 32 + bin], referenceLine(copy, t, j, bin), 2e-6)
                    << "t " << t << " line " << j << " bin " << bin;
    }
}

TEST(SoundtrackAnalysis, HistoryWithoutAnalysisOrValidTimeIsOnlyLabelled) {
    const SoundtrackAnalysis a(flatCurves(60));
    std::array<float, kSpectrumHistorySize> record;
    for (double t : {-0.5, kNaN, std::numeric_limits<double>::infinity()}) {
        // Filling with 9 makes any field the call leaves untouched show up as a wrong value or a
        // non-zero line.
        record.fill(9.0f);
        SoundtrackAnalysis::historyAt(&a, record, t, BeatPosition{0.25, 3});
        EXPECT_EQ(record[kHistoryLinesIndex], 48.0f);
        EXPECT_EQ(record[kHistoryBinsIndex], 32.0f);
        EXPECT_EQ(record[kHistoryBeatPhaseIndex], 0.25f);
        EXPECT_EQ(record[kHistoryBeatIndexIndex], 3.0f);
        EXPECT_EQ(record[kHistoryBeatKnownIndex], 1.0f);
        EXPECT_EQ(record[kHistoryStepIndex], 0.0f);
        EXPECT_EQ(nonZeroLines(record), 0) << t;
    }
    record.fill(9.0f);
    SoundtrackAnalysis::historyAt(nullptr, record, 1.0, std::nullopt);
    EXPECT_EQ(nonZeroLines(record), 0);
    EXPECT_EQ(record[kHistoryBeatKnownIndex], 0.0f);
}

TEST(SoundtrackAnalysis, FillFeaturesWithABeatGrid) {
    SoundtrackCurves c = flatCurves(600);
    // A hit every 15 frames is one every 0.5 s, regular enough for a beat grid to be found.
    for (std::size_t f = 7; f < 600; f += 15) c.kick[f] = 1.0;
    c.waveform[40 * 64 + 5] = -0.5f;
    const SoundtrackAnalysis a(std::move(c));
    ASSERT_TRUE(a.beatGrid());
    AudioFeatures f;
    // Level and gate start with values that the call has to overwrite.
    f.level = 0.7;
    f.gated = true;
    a.fillFeatures(40.0 / 30.0, f);
    ASSERT_TRUE(f.beat);
    // The expected beat comes from beatAt at the same time, so this checks that fillFeatures
    // passes it on, not that the grid is right.
    const BeatPosition expected = *a.beatAt(40.0 / 30.0);
    EXPECT_EQ(*f.beat, expected.phase);
    EXPECT_EQ(*f.beatIndex, expected.index);
    EXPECT_EQ(f.spectrumHistory[kHistoryBeatKnownIndex], 1.0f);
    EXPECT_EQ(f.spectrumHistory[kHistoryBeatIndexIndex], static_cast<float>(expected.index));
    EXPECT_EQ(f.waveform[5], -0.5f);
    EXPECT_EQ(f.spectrum[0], 0.3f);
    EXPECT_EQ(f.level, 0.0);
    EXPECT_FALSE(f.gated);
}

} // namespace
} // namespace velmora
