/*
 * Tests LiveAnalyzer along two routes. Synthesised signals pass through a sliding sample window
 * and SpectrumAnalyser, which checks bands, gating and the swell of a tone as in real use; byte
 * spectra written by hand skip that stage, so beats, gain and the history record can be checked to
 * the exact frame. Either way process() gets frequency bytes, waveform bytes, a time and settings.
 * It carries envelopes, beat count and history from call to call, so the tests feed it frames in
 * rising time order and often need a lead-in before the part they measure.
 */
#include "audio/live_analyzer.hpp"

#include "audio/spectrum_analyser.hpp"
#include "signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace velmora {
namespace {

constexpr double kRate = 48000.0;
constexpr double kFrame = 1.0 / 60.0;

// A microphone as the program wires it: samples into a 1024-point analyser,
// read once per display frame, fed to the live analyser.
class LiveRig {
public:
    using Signal = std::function<float(double)>;

    const AudioFeatures& advance(double seconds, const Signal& signal, LiveAnalysisSettings settings = {}) {
        // The target is an absolute sample number, rounded to the nearest: one frame of 1/60 s at
        // 48 kHz is 800 samples.
        const auto target = static_cast<std::int64_t>((now_ + seconds) * kRate + 0.5);
        for (; sample_ < target; ++sample_) {
            // Drops the oldest sample and puts the new one last, so the window holds the latest
            // 1024 samples in time order.
            std::rotate(window_.begin(), window_.begin() + 1, window_.end());
            window_.back() = signal(static_cast<double>(sample_) / kRate);
        }
        // Taking the time back from the sample count keeps the clock and the signal together, and
        // rounding errors do not add up over many frames.
        now_ = static_cast<double>(sample_) / kRate;
        analyser_.frequencyBytes(window_, frequency_);
        SpectrumAnalyser::waveformBytes(window_, waveform_);
        return analyzer_.process(frequency_, waveform_, now_, settings);
    }

    // Display frames for `seconds`; returns the last frame.
    const AudioFeatures& run(double seconds, const Signal& signal, LiveAnalysisSettings settings = {}) {
        const AudioFeatures* f = nullptr;
        // The small margin keeps the summed 1/60 steps from adding an extra frame when t lands
        // just short of the end. `seconds` must be positive, since without a frame there is
        // nothing to return.
        for (double t = 0.0; t < seconds - 1e-9; t += kFrame) f = &advance(kFrame, signal, settings);
        return *f;
    }

    double now() const { return now_; }

private:
    // The sizes belong together: a 1024-point transform gives 512 frequency bins, which is the
    // count the live analyser is built for, while the waveform has one byte for each of the 1024
    // samples.
    SpectrumAnalyser analyser_{1024};
    LiveAnalyzer analyzer_{kRate, 512};
    std::vector<float> window_ = std::vector<float>(1024, 0.0f);
    std::vector<std::uint8_t> frequency_ = std::vector<std::uint8_t>(512);
    std::vector<std::uint8_t> waveform_ = std::vector<std::uint8_t>(1024);
    std::int64_t sample_ = 0;
    double now_ = 0.0;
};

float silence(double) { return 0.0f; }

struct BandCase {
    const char* name;
    std::vector<double> hz;  // a treble tone alone is too thin for its wide band
    double AudioFeatures::*band;
};

class ToneInBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(ToneInBand, LiftsThatBandOnly) {
    const BandCase c = GetParam();
    LiveRig rig;
    // The second of silence gives the analyser a quiet past to measure the tone against. The tone
    // fades in from t = 1.0, the moment this run ends, so the two times must change together.
    rig.run(1.0, silence);
    // Faded in: an abrupt start clicks across every band.
    const auto tone = [&](double t) {
        double v = 0.0;
        // Three treble tones at 0.3 add up to at most 0.9, so the sum stays within full scale.
        for (double hz : c.hz) v += testsignals::sine(hz, 0.3, t);
        return static_cast<float>(v * testsignals::fadeIn(1.0, 0.05, t));
    };
    double peak = 0.0;
    double others = 0.0;
    // Covers 0.25 s and keeps the highest values, because the swell passes: the tested band must
    // exceed 0.9 in some frame, while the others must stay under 0.1 in all of them.
    for (int i = 0; i < 15; ++i) {
        const AudioFeatures& f = rig.advance(kFrame, tone);
        peak = std::max(peak, f.*c.band);
        for (auto band : {&AudioFeatures::bass, &AudioFeatures::mid, &AudioFeatures::treble})
            if (band != c.band) others = std::max(others, f.*band);
    }
    EXPECT_GT(peak, 0.9);
    EXPECT_LT(others, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Bands, ToneInBand,
                         ::testing::Values(BandCase{"bass", {100.0}, &AudioFeatures::bass},
                                           BandCase{"mid", {1000.0}, &AudioFeatures::mid},
                                           BandCase{"treble", {3000.0, 5000.0, 7000.0}, &AudioFeatures::treble}),
                         [](const auto& info) { return std::string(info.param.name); });

// The swell marks the change: a steady tone sinks back as its mean catches up.
TEST(LiveAnalyzer, SteadyToneSwellsThenSinks) {
    LiveRig rig;
    rig.run(1.0, silence);
    const auto tone = [](double t) { return static_cast<float>(testsignals::sine(100.0, 0.3, t) * testsignals::fadeIn(1.0, 0.05, t)); };
    // The runs continue on the same rig, so the second value is taken 6.2 s after the tone began.
    const double onset = rig.run(0.2, tone).bass;
    const double later = rig.run(6.0, tone).bass;
    EXPECT_GT(onset, 0.9);
    EXPECT_LT(later, 0.5 * onset);
}

// Noise below the default threshold (0.08) is gated: every output decays to 0
// and the waveform shows nothing.
TEST(LiveAnalyzer, SilenceUnderThresholdIsGatedToZero) {
    LiveRig rig;
    const LiveAnalysisSettings settings;
    const auto drums = [](double t) { return testsignals::kicks(0.5, 0.0, t) + testsignals::sine(3000.0, 0.2, t); };
    // The drums raise the envelopes first; without them the low values at the end would prove
    // nothing about decay.
    rig.run(2.0, drums, settings);
    testsignals::Noise noise(0.001);
    const AudioFeatures& f = rig.run(3.0, [&](double) { return noise.next(); }, settings);
    EXPECT_TRUE(f.gated);
    // A level above 0 shows that the noise did reach the analyser, so the gate closed because of
    // the threshold and not for lack of input.
    EXPECT_GT(f.level, 0.0);
    EXPECT_LE(f.level, 0.08);
    for (float w : f.waveform) EXPECT_EQ(w, 0.0f);
    for (float s : f.spectrum) EXPECT_EQ(s, 0.0f);
    // The envelopes fall exponentially and are only near 0 after 3 s, unlike the waveform and
    // spectrum, which must be exactly 0.
    for (double v : {f.bass, f.mid, f.treble, f.kick, f.snare, f.hat}) EXPECT_LT(v, 0.01);
}

// Frequency and waveform bytes written by hand, for exact timing of the hits.
class ByteFrames : public ::testing::Test {
protected:
    const AudioFeatures& frame(double t, bool kick, LiveAnalysisSettings settings = {}) {
        std::fill(frequency_.begin(), frequency_.end(), 0);
        // These six bins are the whole bass range at 48 kHz with 512 bins, both ends included, so
        // a kick frame jumps from 0 to 230 / 255 there and leaves the rest silent.
        if (kick) std::fill(frequency_.begin(), frequency_.begin() + 6, 230);  // bass bins 0..5
        return analyzer_.process(frequency_, waveform_, t, settings);
    }
    // 60 frames per second from `from` to `to`, kicks at the listed instants.
    const AudioFeatures& play(double from, double to, std::vector<double> kicksAt) {
        const AudioFeatures* f = nullptr;
        // The end is exclusive, so a call that ends at x + 1/60 still plays x, and the next call
        // can start at x + 1/60 without repeating or losing a frame. Counting in whole frames
        // avoids drift. `from` must lie before `to`, or no frame is returned.
        for (int i = static_cast<int>(std::llround(from * 60)); i < std::llround(to * 60); ++i) {
            const double t = i / 60.0;
            // A kick matches only if its time falls on the 1/60 s grid, as 0.5 (frame 30) and 1.25
            // (frame 75) do; one between frames would be silently left out.
            const bool kick = std::any_of(kicksAt.begin(), kicksAt.end(), [&](double k) { return std::abs(k - t) < 1e-9; });
            f = &frame(t, kick);
        }
        return *f;
    }

    LiveAnalyzer analyzer_{kRate, 512};
    std::vector<std::uint8_t> frequency_ = std::vector<std::uint8_t>(512, 0);
    // 128 is the zero line of the waveform bytes, so this is a flat signal.
    std::vector<std::uint8_t> waveform_ = std::vector<std::uint8_t>(1024, 128);
};

TEST_F(ByteFrames, KicksEveryHalfSecondGiveTheBeatFromTheSecondKick) {
    const AudioFeatures& first = play(0.0, 1.0 / 60, {0.0});
    EXPECT_FALSE(first.beat);
    play(1.0 / 60, 0.5, {});
    EXPECT_FALSE(analyzer_.frame().beat);

    const AudioFeatures& second = frame(0.5, true);
    ASSERT_TRUE(second.beat);
    EXPECT_EQ(*second.beat, 0.0);
    // The first kick was counted although no beat was reported then: it takes a second one to know
    // an interval. Hence the index starts at 2.
    EXPECT_EQ(*second.beatIndex, 2);
    EXPECT_EQ(second.spectrumHistory[kHistoryBeatKnownIndex], 1.0f);

    const AudioFeatures& mid = play(0.5 + 1.0 / 60, 0.75 + 1.0 / 60, {});
    EXPECT_NEAR(*mid.beat, 0.5, 1e-9);  // t = 0.75: half of the 0.5 s interval
    const AudioFeatures& late = play(0.75 + 1.0 / 60, 1.0, {});
    // The last frame played is 59, at t = 0.983: 0.483 / 0.5 = 0.967.
    EXPECT_GT(*late.beat, 0.95);
    EXPECT_LT(*late.beat, 1.0);
    EXPECT_EQ(*late.beatIndex, 2);

    const AudioFeatures& third = frame(1.0, true);
    EXPECT_EQ(*third.beat, 0.0);
    EXPECT_EQ(*third.beatIndex, 3);
}

TEST_F(ByteFrames, KicksCloserThan280msAfterABeatAreNotCounted) {
    play(0.0, 1.0 + 1.0 / 60, {0.0, 0.5, 1.0});
    EXPECT_EQ(*analyzer_.frame().beatIndex, 3);
    // 1.25 is 0.25 s after the beat at 1.0, so this kick leaves both count and phase alone. It
    // must not become the new reference either: the kick at 1.5 would then also be only 0.25 s
    // away and be refused.
    const AudioFeatures& early = play(1.0 + 1.0 / 60, 1.25 + 1.0 / 60, {1.25});
    EXPECT_EQ(*early.beatIndex, 3);
    EXPECT_NEAR(*early.beat, 0.5, 1e-9);
    const AudioFeatures& next = play(1.25 + 1.0 / 60, 1.5 + 1.0 / 60, {1.5});
    EXPECT_EQ(*next.beatIndex, 4);
}

// A gap of 1 s or more is counted but does not change the interval.
TEST_F(ByteFrames, LongGapsCountButKeepTheInterval) {
    play(0.0, 0.5 + 1.0 / 60, {0.0, 0.5});
    // The kick at 1.5 comes exactly 1 s after the one at 0.5. Had the interval become 1 s, the
    // phase at t = 1.75 would be 0.25 instead of 0.5.
    const AudioFeatures& after = play(0.5 + 1.0 / 60, 1.75 + 1.0 / 60, {1.5});
    EXPECT_EQ(*after.beatIndex, 3);
    EXPECT_NEAR(*after.beat, 0.5, 1e-9);  // 0.25 s into a 0.5 s interval
}

// Without kicks the beat lapses after 2 x interval + 0.5 s; the count goes on.
TEST_F(ByteFrames, TheBeatLapsesAndTheCountCarriesOn) {
    play(0.0, 1.0 + 1.0 / 60, {0.0, 0.5, 1.0});
    // The end rounds to frame 149, which is exclusive, so the last frame here is 148 at t = 2.467.
    // The limit is 1.0 + 2 * 0.5 + 0.5 = 2.5, and the next frame hits it exactly: the limit itself
    // already counts as lapsed.
    const AudioFeatures& before = play(1.0 + 1.0 / 60, 2.5 - 1.0 / 60 + 1e-6, {});
    EXPECT_TRUE(before.beat);
    const AudioFeatures& lapsed = frame(2.5, false);
    EXPECT_FALSE(lapsed.beat);
    EXPECT_FALSE(lapsed.beatIndex);
    EXPECT_EQ(lapsed.spectrumHistory[kHistoryBeatKnownIndex], 0.0f);
    EXPECT_EQ(lapsed.spectrumHistory[kHistoryBeatIndexIndex], 0.0f);
    // One kick is enough to bring the beat back, unlike at the start, and it continues from 3 to 4
    // instead of starting over.
    const AudioFeatures& again = play(2.5 + 1.0 / 60, 3.0 + 1.0 / 60, {3.0});
    ASSERT_TRUE(again.beatIndex);
    EXPECT_EQ(*again.beatIndex, 4);
}

// A frame 0.3 s after the previous one steps the envelopes by 0.25 s only and
// writes a single history line.
TEST(LiveAnalyzer, LateFrameCountsAsAQuarterSecondAndOneLine) {
    const auto drums = [](double t) { return testsignals::kicks(0.5, 0.0, t) + testsignals::sine(1000.0, 0.1, t); };
    SpectrumAnalyser analyser(1024);
    const std::vector<float> loud = testsignals::render(kRate, 1024 / kRate, [](double t) { return testsignals::sine(300.0, 0.5, t); });
    std::vector<std::uint8_t> frequency(512), waveform(1024);
    // Both analysers see the same bytes at the same times until the last frame, where only the
    // time differs. Any difference in the envelopes must then come from the length of that step.
    LiveAnalyzer a(kRate, 512), b(kRate, 512);
    std::vector<float> window(1024);
    for (int i = 0; i < 60; ++i) {
        // The window ends one sample before the frame time i / 60, as it would with live input.
        for (int k = 0; k < 1024; ++k) window[k] = drums(i / 60.0 + (k - 1024) / kRate);
        analyser.frequencyBytes(window, frequency);
        SpectrumAnalyser::waveformBytes(window, waveform);
        a.process(frequency, waveform, i / 60.0, {});
        b.process(frequency, waveform, i / 60.0, {});
    }
    // A copy, because the history lines from before the late frame are compared with the new ones
    // below.
    const AudioFeatures before = a.frame();
    analyser.frequencyBytes(loud, frequency);
    SpectrumAnalyser::waveformBytes(loud, waveform);
    // With history slots of 0.08 s, 0.983 falls in slot 12 and 1.283 in slot 16, which gives the
    // step of 4 expected below.
    const double last = 59 / 60.0;
    const AudioFeatures& late = a.process(frequency, waveform, last + 0.3, {});
    const AudioFeatures& capped = b.process(frequency, waveform, last + 0.25, {});
    EXPECT_DOUBLE_EQ(late.bass, capped.bass);
    EXPECT_DOUBLE_EQ(late.mid, capped.mid);
    EXPECT_DOUBLE_EQ(late.snare, capped.snare);
    EXPECT_DOUBLE_EQ(late.hat, capped.hat);

    // Four slots passed, yet the ring moved by one line.
    EXPECT_EQ(late.spectrumHistory[kHistoryStepIndex], before.spectrumHistory[kHistoryStepIndex] + 4);
    for (std::size_t line = 1; line < kHistoryLines; ++line)
        for (std::size_t bin = 0; bin < kHistoryBins; ++bin)
            ASSERT_EQ(late.spectrumHistory[kHistoryValuesIndex + line * kHistoryBins + bin],
                      before.spectrumHistory[kHistoryValuesIndex + (line - 1) * kHistoryBins + bin]);
}

TEST(LiveAnalyzer, GainEightSaturatesLevelAndCapsWaveformAtSix) {
    LiveAnalyzer analyzer(kRate, 512);
    std::vector<std::uint8_t> frequency(512, 0);
    // Bins 5 to 43 are the mid range. 32 / 255 * 8 = 1.004, just enough to reach the cap of 1.
    std::fill(frequency.begin() + 5, frequency.begin() + 44, 32);  // mid band at 32/255, just over 0.125
    std::vector<std::uint8_t> waveform(1024, 138);                 // +10/128
    const AudioFeatures& f = analyzer.process(frequency, waveform, 0.0, {8.0, 0.05});
    EXPECT_EQ(f.level, 1.0);
    EXPECT_FALSE(f.gated);
    // With the full gain of 8 the waveform would be 0.625; the cap of 6 gives 0.469.
    for (float w : f.waveform) EXPECT_FLOAT_EQ(w, 10.0f / 128.0f * 6.0f);
}

TEST(LiveAnalyzer, HistoryRecordLayout) {
    LiveAnalyzer analyzer(kRate, 512);
    std::vector<std::uint8_t> frequency(512, 120), waveform(1024, 128);
    // The very first frame already writes a history line, although no slot boundary has been
    // crossed since an earlier frame.
    const AudioFeatures& f = analyzer.process(frequency, waveform, 1.0, {});
    EXPECT_EQ(f.spectrumHistory[kHistoryLinesIndex], 48.0f);
    EXPECT_EQ(f.spectrumHistory[kHistoryBinsIndex], 32.0f);
    EXPECT_EQ(f.spectrumHistory[kHistoryStepIndex], 12.0f);                // floor(1 / 0.08)
    EXPECT_NEAR(f.spectrumHistory[kHistoryScrollIndex], 0.5f, 1e-6);       // 12.5 - 12
    // The first line is written with the statistics primed on itself.
    EXPECT_NEAR(f.spectrumHistory[kHistoryValuesIndex], 0.15f * f.spectrum[0], 1e-6);
    // Starts after the first line and stops before the beat fields, so it covers the lines that
    // have not been written yet.
    for (std::size_t i = kHistoryValuesIndex + kHistoryBins; i < kHistoryBeatPhaseIndex; ++i)
        ASSERT_EQ(f.spectrumHistory[i], 0.0f);
}

} // namespace
} // namespace velmora
