// The audio work done on the interface thread once per display frame: the
// live analysis step (budget: 20 us), the soundtrack features of an instant
// with its spectrum history, and the per-surface shaping; plus the analyser
// transforms and the beat-grid search of a 20-minute track.

#include "audio/audio_analyzer.hpp"
#include "audio/beat_grid.hpp"
#include "audio/feature_shaper.hpp"
#include "audio/live_analyzer.hpp"
#include "audio/soundtrack_analysis.hpp"
#include "audio/spectrum_analyser.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace velmora;

// Times the audio code on generated input, so no sound file or decoder takes part. music() makes
// samples, LiveFrames cuts them into the byte frames a live input would give, and twentyMinutes()
// fills ready-made curves. The random seeds are fixed, which keeps the data the same from run to
// run. Input is built outside the timed loops, the larger sets in static locals, because the
// library may call a benchmark function several times while it settles the iteration count.
constexpr double kRate = 48000.0;

// Music-like samples: a kick every half second, a tone, a little noise.
std::vector<float> music(double rate, double seconds) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> x(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Seconds since the last kick, from 0 up to 0.5. The envelope exp(-12 * beat) starts at 1
        // and is down to about 0.0025 when the next kick comes. The parts add up to at most 0.6 +
        // 0.15 + 0.05 = 0.8, so samples stay within -1..1.
        const double beat = std::fmod(t, 0.5);
        x[i] = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * 55 * t) * std::exp(-beat * 12) +
                                  0.15 * std::sin(2 * std::numbers::pi * 440 * t)) +
               noise(rng);
    }
    return x;
}

// Byte frames of two seconds of music at 60 frames per second.
struct LiveFrames {
    std::vector<std::vector<std::uint8_t>> frequency, waveform;
    LiveFrames() {
        // The last window ends at sample 120 * 800 + 1024 = 97024, more than two seconds hold
        // (96000); 2.1 s gives about 100800.
        const std::vector<float> x = music(kRate, 2.1);
        SpectrumAnalyser analyser(1024);
        for (int f = 0; f < 120; ++f) {
            // Each frame moves on 800 samples (48000 / 60), so neighbouring 1024-sample windows
            // overlap by 224. Frame 0 covers samples 800 to 1823.
            const auto end = static_cast<std::size_t>((f + 1) * kRate / 60) + 1024;
            std::span<const float> window(x.data() + end - 1024, 1024);
            frequency.emplace_back(512);
            waveform.emplace_back(1024);
            analyser.frequencyBytes(window, frequency.back());
            SpectrumAnalyser::waveformBytes(window, waveform.back());
        }
    }
};

void BM_LiveAnalyzerProcess(benchmark::State& state) {
    static const LiveFrames frames;
    LiveAnalyzer analyzer(kRate, 512);
    std::size_t f = 0;
    double t = 0.0;
    for (auto _ : state) {
        const AudioFeatures& out = analyzer.process(frames.frequency[f], frames.waveform[f], t, {1.0, 0.08});
        benchmark::DoNotOptimize(&out);
        // The wrap after 120 frames is two seconds, a whole number of kicks and of cycles of both
        // tones, so only the noise jumps. The time t keeps growing and never goes back.
        f = (f + 1) % frames.frequency.size();
        t += 1.0 / 60.0;
    }
}

void BM_FrequencyBytes(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    // 0.1 s is 4800 samples, enough for the largest size registered below (2048). A larger Arg
    // needs a longer signal, since the span takes its length from the argument.
    const std::vector<float> x = music(kRate, 0.1);
    SpectrumAnalyser analyser(size);
    std::vector<std::uint8_t> bytes(size / 2);
    for (auto _ : state) {
        analyser.frequencyBytes(std::span<const float>(x.data(), size), bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// A 20-minute analysis built from generated curves (the queries only read).
std::shared_ptr<const SoundtrackAnalysis> twentyMinutes() {
    // 36000 frames at 30 per second make 1200 s.
    const std::size_t frames = 36000;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    SoundtrackCurves c;
    c.duration = frames / 30.0;
    for (auto* curve : {&c.bass, &c.mid, &c.treble, &c.amplitude, &c.kick}) {
        curve->resize(frames);
        // A full peak every 15 frames is one every half second, or 120 a minute; the values
        // between stay at 0.3 or below.
        for (std::size_t f = 0; f < frames; ++f) (*curve)[f] = f % 15 == 0 ? 1.0 : 0.3 * u(rng);
    }
    c.waveform.resize(frames * 64);
    for (float& v : c.waveform) v = 2 * u(rng) - 1;
    c.spectrum.resize(frames * 32);
    for (float& v : c.spectrum) v = u(rng);
    return std::make_shared<const SoundtrackAnalysis>(std::move(c));
}

void BM_SoundtrackFeaturesRecord(benchmark::State& state) {
    static const auto analysis = twentyMinutes();
    // Called ahead of the loop so that any work the grid needs on first use is not counted in the
    // queries.
    analysis->beatGrid();
    AudioFeatures out;
    double t = 300.0;
    for (auto _ : state) {
        analysis->fillFeatures(t, out);
        benchmark::DoNotOptimize(&out);
        // Steps of a display frame: at 30 curve frames per second, about two queries fall on each.
        t += 1.0 / 60.0;
    }
}

void BM_FeatureShaper(benchmark::State& state) {
    static const LiveFrames frames;
    LiveAnalyzer analyzer(kRate, 512);
    // One set of features is kept and shaped again and again; only the time changes between
    // iterations.
    const AudioFeatures raw = analyzer.process(frames.frequency[10], frames.waveform[10], 0.0, {});
    FeatureShaper shaper;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shaper.shape(&raw, t));
        t += 1.0 / 60.0;
    }
}

void BM_BeatGridTwentyMinutes(benchmark::State& state) {
    static const auto analysis = twentyMinutes();
    for (auto _ : state) {
        // Calls the search directly on the kick curve, so each iteration does the full work; 30.0
        // is the frame rate the curves were built with.
        auto grid = computeBeatGrid(analysis->curves().kick, 30.0);
        benchmark::DoNotOptimize(grid);
    }
}

// The offline analysis alone (no decoding) of one minute of samples.
void BM_OfflineAnalysisPerMinute(benchmark::State& state) {
    static const std::vector<float> x = music(44100.0, 60.0);
    for (auto _ : state) {
        // A new analyser per iteration, so each one starts from nothing; its construction is part
        // of the time.
        AudioAnalyzer analyzer(44100.0);
        // 2,646,000 samples go in as 80 full blocks and a last one of 24,560, which the std::min
        // keeps inside the vector.
        for (std::size_t i = 0; i < x.size(); i += 32768)
            analyzer.push(std::span<const float>(x.data() + i, std::min<std::size_t>(32768, x.size() - i)));
        benchmark::DoNotOptimize(analyzer.finish());
    }
}

BENCHMARK(BM_LiveAnalyzerProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrequencyBytes)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoundtrackFeaturesRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FeatureShaper)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BeatGridTwentyMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfflineAnalysisPerMinute)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
