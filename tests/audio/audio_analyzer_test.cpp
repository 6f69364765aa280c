/*
 * Checks the offline soundtrack analysis from samples to curves, mostly on synthetic signals whose
 * right answer can be worked out by hand. Most tests render a signal, send it through `analyse` in
 * chunks and compare the finished curves, frame count or beat grid. The frame instants and the
 * curve follower are tested directly as static functions, with exact numbers.
 */
#include "audio/audio_analyzer.hpp"

#include "audio/spectrum_analyser.hpp"
#include "signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {
namespace {

// Pushes the samples in order, the last chunk being whatever is left, then finishes. With no
// samples nothing is pushed, and finish must still give a result.
std::shared_ptr<const SoundtrackAnalysis> analyse(const std::vector<float>& samples, double rate, std::size_t chunk = 4096) {
    AudioAnalyzer analyzer(rate);
    for (std::size_t i = 0; i < samples.size(); i += chunk)
        analyzer.push(std::span<const float>(samples.data() + i, std::min(chunk, samples.size() - i)));
    return analyzer.finish();
}

struct LengthCase {
    std::size_t samples;
    std::size_t frames;
};

// F = max(1, ceil(D x 30)); a file shorter than 1/30 s still has one frame.
TEST(AudioAnalyzer, FrameCountFollowsTheDuration) {
    // 1470 samples at 44100 Hz are exactly 1/30 s and give one frame; a single sample more starts
    // a second one. The same step shows between 44100 and 44101.
    const LengthCase cases[] = {{0, 1}, {100, 1}, {1470, 1}, {1471, 2}, {44100, 30}, {44101, 31}};
    for (const auto& c : cases) {
        const auto a = analyse(std::vector<float>(c.samples, 0.25f), 44100.0);
        EXPECT_EQ(a->frameCount(), c.frames) << c.samples;
        EXPECT_DOUBLE_EQ(a->duration(), static_cast<double>(c.samples) / 44100.0);
        EXPECT_EQ(a->frameRate(), 30.0);
        // Frames lie one after the other in flat arrays, 64 waveform points and 32 spectrum bands
        // for each.
        EXPECT_EQ(a->curves().waveform.size(), c.frames * 64);
        EXPECT_EQ(a->curves().spectrum.size(), c.frames * 32);
    }
}

TEST(AudioAnalyzer, FrameInstantsSitOnProcessingBlocks) {
    EXPECT_EQ(AudioAnalyzer::frameInstant(0, 30, 8000, 10), 0);
    EXPECT_EQ(AudioAnalyzer::frameInstant(1, 30, 8000, 10), 256);     // 266.7 rounded down to 2 x 128
    // 44100 / 128 is 344.5, and 344 × 128 = 44032.
    EXPECT_EQ(AudioAnalyzer::frameInstant(30, 30, 44100, 10), 44032);  // 1 s
    // Near the end the instant is pulled back to D - 0.0001 s.
    EXPECT_EQ(AudioAnalyzer::frameInstant(60, 30, 48000, 96001 / 48000.0), 95872);
    // The track ends at about 2.0042 s, so the instant at 2 s is not pulled back, and 96000 is
    // exactly 750 × 128.
    EXPECT_EQ(AudioAnalyzer::frameInstant(60, 30, 48000, 96200 / 48000.0), 96000);
}

// Every frame's waveform is the window of 2048 samples before its instant: a
// signal whose bytes tell the sample position shows any misplaced window.
TEST(AudioAnalyzer, FramesReadTheWindowBeforeTheirInstant) {
    // Both lengths run just past 2 s, which gives a frame 60 close to the end. At 48000 Hz its
    // instant is pulled back, at 8000 Hz it is not.
    for (const auto& [rate, count] : {std::pair{8000.0, std::size_t{16003}}, std::pair{48000.0, std::size_t{96001}}}) {
        SCOPED_TRACE(rate);
        std::vector<float> x(count);
        // 7 shares no factor with 256, so the values go through all 256 steps before repeating.
        // The added half keeps each sample in the middle of its step, away from rounding edges.
        for (std::size_t n = 0; n < count; ++n)
            x[n] = (static_cast<float>((n * 7) % 256) - 128.0f + 0.5f) / 128.0f;
        const auto a = analyse(x, rate, 1000);
        const double duration = static_cast<double>(count) / rate;
        for (std::size_t f = 0; f < a->frameCount(); ++f) {
            const std::int64_t instant = AudioAnalyzer::frameInstant(static_cast<std::int64_t>(f), 30, rate, duration);
            for (std::size_t i = 0; i < 64; ++i) {
                // 64 points, 32 samples apart, span the 2048 samples that end at the instant.
                const std::int64_t at = instant - 2048 + static_cast<std::int64_t>(i * 32);
                // Before the start of the track the window holds silence; for frame 0 that is the
                // whole window.
                const float sample = at < 0 ? 0.0f : x[static_cast<std::size_t>(at)];
                // The expected value takes the same way through a byte and back, which is why the
                // comparison can be exact.
                const float expected = (static_cast<float>(SpectrumAnalyser::waveformByte(sample)) - 128.0f) / 128.0f;
                ASSERT_EQ(a->curves().waveform[f * 64 + i], expected) << "frame " << f << " sample " << i;
            }
        }
    }
}

// Kicks, a tone that climbs 110 Hz every second and noise, so that the curves keep changing. The
// noise moves on with every call: a comparison needs one rendered vector used twice, not two
// renderings.
std::vector<float> music(double rate, double seconds) {
    testsignals::Noise noise(0.02, 3);
    return testsignals::render(rate, seconds, [&](double t) {
        return testsignals::kicks(0.5, 0.1, t) + testsignals::sine(440.0 + 110.0 * std::floor(t), 0.1, t) + noise.next();
    });
}

// Whatever the chunk sizes, the same curves; and the analyser never holds
// more than a window's worth of samples beyond its compaction slack.
TEST(AudioAnalyzer, ChunkingDoesNotChangeTheResult) {
    const std::vector<float> x = music(44100.0, 8.0);
    // The reference gets the whole track in a single push.
    const auto whole = analyse(x, 44100.0, x.size());
    // 1 and 7 cut across the 128-sample blocks, and 70000 is more than 65536 samples in one push.
    // The curves must be equal to the last bit, not just close.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{70000}}) {
        SCOPED_TRACE(chunk);
        const auto a = analyse(x, 44100.0, chunk);
        EXPECT_EQ(a->curves().bass, whole->curves().bass);
        EXPECT_EQ(a->curves().mid, whole->curves().mid);
        EXPECT_EQ(a->curves().treble, whole->curves().treble);
        EXPECT_EQ(a->curves().amplitude, whole->curves().amplitude);
        EXPECT_EQ(a->curves().kick, whole->curves().kick);
        EXPECT_EQ(a->curves().waveform, whole->curves().waveform);
        EXPECT_EQ(a->curves().spectrum, whole->curves().spectrum);
    }
}

// Pushes one second of sound 60 times, over 2.6 million samples, while the bound is 77824: what is
// held must not grow with the length of the track.
TEST(AudioAnalyzer, HoldsOnlyAFewThousandSamples) {
    AudioAnalyzer analyzer(44100.0);
    const std::vector<float> x = music(44100.0, 1.0);
    std::size_t most = 0;
    for (int second = 0; second < 60; ++second) {
        for (std::size_t i = 0; i < x.size(); i += 4096) {
            analyzer.push(std::span<const float>(x.data() + i, std::min<std::size_t>(4096, x.size() - i)));
            // Read after each push, so the peak is that between pushes.
            most = std::max(most, analyzer.samplesHeld());
        }
    }
    EXPECT_LT(most, std::size_t{(1 << 16) + 3 * 4096});
    // 60 s at 30 frames a second: dropping old samples must not lose any frames.
    EXPECT_EQ(analyzer.finish()->frameCount(), 1800u);
}

struct BandCase {
    const char* name;
    std::vector<double> hz;
    SoundtrackCurve curve;
};

class OfflineToneInBand : public ::testing::TestWithParam<BandCase> {};

// Over a steady noise floor, a tone lifts its own band's curve only.
TEST_P(OfflineToneInBand, LiftsThatCurve) {
    const BandCase c = GetParam();
    testsignals::Noise noise(0.002, 5);
    const auto x = testsignals::render(44100.0, 4.0, [&](double t) {
        // The tone sounds from about 2 s to about 3 s, so the same track holds its own quiet
        // stretch to compare with.
        const double envelope = testsignals::fadeIn(2.0, 0.05, t) * (1.0 - testsignals::fadeIn(3.0, 0.05, t));
        double tone = 0.0;
        for (double hz : c.hz) tone += testsignals::sine(hz, 0.3, t);
        return static_cast<float>(noise.next() + envelope * tone);
    });
    const auto a = analyse(x, 44100.0);
    // Curves are normalised to their own maximum: compare the same band before
    // and during the tone, averaged over half a second.
    const auto mean = [&](SoundtrackCurve band, std::size_t from) {
        double sum = 0.0;
        // 15 frames are half a second.
        for (std::size_t f = from; f < from + 15; ++f) sum += a->curve(band)[f];
        return sum / 15.0;
    };
    for (SoundtrackCurve band : {SoundtrackCurve::Bass, SoundtrackCurve::Mid, SoundtrackCurve::Treble}) {
        const double before = mean(band, 40);  // 1.33 s to 1.83 s
        const double during = mean(band, 70);  // 2.33 s to 2.83 s
        // A band that holds only noise is scaled up to its own maximum too and may read high
        // throughout. Only the change between the two stretches tells whether the tone reached it.
        if (band == c.curve) {
            EXPECT_GT(during, before + 0.4);
        } else {
            EXPECT_LT(during, before + 0.1) << static_cast<int>(band);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, OfflineToneInBand,
                         ::testing::Values(BandCase{"bass", {100.0}, SoundtrackCurve::Bass},
                                           BandCase{"mid", {1000.0}, SoundtrackCurve::Mid},
                                           BandCase{"treble", {3000.0, 5000.0, 7000.0}, SoundtrackCurve::Treble}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioAnalyzer, SmoothingFollowsUpFastAndDownSlowly) {
    std::vector<double> c{0.0, 2.0, 2.0, 0.0, 0.0};
    AudioAnalyzer::normaliseAndFollow(c, 0.85, 0.42);
    // Divided by the maximum 2, the input is 0, 1, 1, 0, 0. Rising closes 0.85 of the gap, giving
    // 0.85 then 0.9775; falling closes 0.42 of it, giving 0.567 then 0.329.
    const double expected[] = {0.0, 0.85, 0.85 + 0.15 * 0.85, (0.85 + 0.15 * 0.85) * 0.58, (0.85 + 0.15 * 0.85) * 0.58 * 0.58};
    for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], expected[i], 1e-12) << i;

    // The maximum is 0 here, and dividing by it would fill the curve with NaN.
    std::vector<double> silent(10, 0.0);
    AudioAnalyzer::normaliseAndFollow(silent, 0.85, 0.42);
    for (double v : silent) EXPECT_EQ(v, 0.0);

    std::vector<double> startsHigh{1.0, 0.0};
    AudioAnalyzer::normaliseAndFollow(startsHigh, 0.85, 0.42);
    EXPECT_EQ(startsHigh[0], 1.0);  // the follower starts on the first value
    EXPECT_DOUBLE_EQ(startsHigh[1], 0.58);
}

// The kick curve is the bass curve's rise: 0 on the first frame, highest at
// the hit, followed 0.97 up and 0.55 down.
TEST(AudioAnalyzer, KickCurvePeaksOnTheHit) {
    const auto x = testsignals::render(44100.0, 3.0, [](double t) { return testsignals::kickAt(1.5, t); });
    const auto a = analyse(x, 44100.0);
    const auto& kick = a->curves().kick;
    EXPECT_EQ(kick[0], 0.0);
    // The first of equal maxima counts. The hit at 1.5 s falls on frame 45.
    const auto peak = static_cast<std::size_t>(std::max_element(kick.begin(), kick.end()) - kick.begin());
    EXPECT_GE(peak, 45u);  // the frame at 1.5 s reads samples before the hit
    EXPECT_LE(peak, 47u);
    EXPECT_GT(kick[peak], 0.95);
    // Falling by 0.55 leaves 0.45 a frame, about 0.09 after three frames once the bass stops
    // rising.
    EXPECT_LT(kick[peak + 3], 0.5 * kick[peak]);
}

// A steady 120 BPM kick: bpm 120, 15 frames per beat, and the beat count
// goes up by one every half second.
TEST(AudioAnalyzer, SteadyKickAt120BpmGivesItsGrid) {
    const auto x = testsignals::render(44100.0, 20.0, [](double t) { return testsignals::kicks(0.5, 0.25, t); });
    const auto a = analyse(x, 44100.0);
    const auto& grid = a->beatGrid();
    ASSERT_TRUE(grid);
    // 120 BPM is a beat every 0.5 s, which is 15 frames at 30 a second.
    EXPECT_EQ(grid->bpm, 120.0);
    EXPECT_EQ(grid->periodFrames, 15.0);
    // The offset is kept within one period, so one grid has one description.
    EXPECT_GE(grid->offsetFrames, 0.0);
    EXPECT_LT(grid->offsetFrames, 15.0);
    // Read 0.1 s after a kick, clear of the moment the count changes. Later beats are compared
    // with this one, so the number the count starts from does not matter.
    const std::int64_t first = a->beatAt(3.1)->index;
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(a->beatAt(3.1 + 0.5 * k)->index, first + k);
}

struct NoGridCase {
    const char* name;
    double seconds;
    bool silent;
};

TEST(AudioAnalyzer, ShortOrSilentTracksHaveNoGrid) {
    const NoGridCase cases[] = {{"5.9 s of kicks", 5.9, false}, {"20 s of silence", 20.0, true}};
    for (const auto& c : cases) {
        const auto x = testsignals::render(22050.0, c.seconds, [&](double t) { return c.silent ? 0.0f : testsignals::kicks(0.5, 0.0, t); });
        const auto a = analyse(x, 22050.0);
        EXPECT_FALSE(a->beatGrid()) << c.name;
        AudioFeatures f;
        // Left-over beat values, as from an earlier track: fillFeatures has to clear them, not
        // merely leave them unset.
        f.beat = 0.3;
        f.beatIndex = 4;
        a->fillFeatures(1.0, f);
        EXPECT_FALSE(f.beat) << c.name;
        EXPECT_FALSE(f.beatIndex) << c.name;
        EXPECT_EQ(f.spectrumHistory[kHistoryBeatKnownIndex], 0.0f) << c.name;
    }
}

} // namespace
} // namespace velmora
