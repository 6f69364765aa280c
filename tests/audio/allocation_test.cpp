// The per-display-frame steps allocate nothing: every operator new of this
// test program is counted while a step runs.

#include "audio/feature_shaper.hpp"
#include "audio/live_analyzer.hpp"
#include "audio/soundtrack_analysis.hpp"
#include "audio/spectrum_analyser.hpp"

#include "allocation_counter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using velmora::testing::allocationsOf;

// The buffers and the three objects are made before counting starts, and the same buffers serve
// all 300 steps.
TEST(AllocationFree, LiveStepAnalyserAndShaper) {
    SpectrumAnalyser analyser(1024);
    LiveAnalyzer analyzer(48000.0, 512);
    FeatureShaper shaper;
    std::vector<float> window(1024);
    std::vector<std::uint8_t> frequency(512), waveform(1024);
    const long count = allocationsOf([&] {
        for (int i = 0; i < 300; ++i) {
            // Three loud windows in every 30 make two bursts a second at 60 steps a second, so the
            // steps meet both sound and silence.
            for (std::size_t k = 0; k < window.size(); ++k) window[k] = (i % 30 < 3) ? 0.5f * static_cast<float>(k % 40) / 40 : 0.0f;
            analyser.frequencyBytes(window, frequency);
            SpectrumAnalyser::waveformBytes(window, waveform);
            const AudioFeatures& raw = analyzer.process(frequency, waveform, i / 60.0, {2.0, 0.05});
            // Steps 99, 199 and 299 pass null, which puts the shaper's path without features under
            // the count too.
            shaper.shape(i % 100 == 99 ? nullptr : &raw, i / 60.0);
        }
    });
    EXPECT_EQ(count, 0);
}

TEST(AllocationFree, SoundtrackFeaturesOnceTheGridIsKnown) {
    SoundtrackCurves c;
    const std::size_t frames = 900;
    c.duration = frames / 30.0;
    for (auto* curve : {&c.bass, &c.mid, &c.treble, &c.amplitude, &c.kick}) {
        curve->resize(frames);
        // A peak every 15 frames at 30 frames a second is a steady 120 BPM.
        for (std::size_t f = 0; f < frames; ++f) (*curve)[f] = f % 15 == 0 ? 1.0 : 0.1;
    }
    c.waveform.assign(frames * 64, 0.1f);
    c.spectrum.assign(frames * 32, 0.2f);
    const SoundtrackAnalysis analysis(std::move(c));
    // Without a grid the count below would miss the beat part, so the test stops here.
    ASSERT_TRUE(analysis.beatGrid());
    AudioFeatures out;
    const long count = allocationsOf([&] {
        // The last instant is 199 × 0.15 = 29.85 s, still inside the 30 s track.
        for (int i = 0; i < 200; ++i) analysis.fillFeatures(i * 0.15, out);
    });
    EXPECT_EQ(count, 0);
}

} // namespace
} // namespace velmora
