/*
 * Checks the conversion of samples to frequency and waveform bytes against their formulas. A
 * direct transform in double precision yields the unrounded level of each bin, and the analyser's
 * bytes must equal its floor, clamped to 0..255. The decibel lookup is swept separately over a
 * range wider than the scale. Where a level lies almost on a whole number, one byte of difference
 * is allowed, since rounding may tip it either way.
 */
#include "audio/spectrum_analyser.hpp"

#include "signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace velmora {
namespace {

// The analyser's byte of one bin, straight from the definition: Blackman
// window, transform scaled by 1/N, 20 log10, -100..-30 dB onto 0..255.
std::vector<double> referenceLevels(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by n, not n - 1, gives the periodic form of the window; the symmetric form
        // would shift the levels slightly.
        const double a = static_cast<double>(i) / static_cast<double>(n);
        windowed[i] = x[i] * (0.42 - 0.5 * std::cos(2 * std::numbers::pi * a) + 0.08 * std::cos(4 * std::numbers::pi * a));
    }
    std::vector<double> levels(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        std::complex<double> sum;
        // The phase repeats every n steps, so k * i is reduced modulo n, which keeps the angle
        // within one turn and the sum precise. The cost grows with the square of n.
        for (std::size_t i = 0; i < n; ++i)
            sum += windowed[i] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * i % n) / static_cast<double>(n));
        const double db = 20.0 * std::log10(std::abs(sum) / static_cast<double>(n));
        // -100 dB gives 0, -65 dB gives 127.5 and -30 dB gives 255. The fraction is kept so the
        // test can see how close a level is to a byte boundary.
        levels[k] = 255.0 / 70.0 * (db + 100.0);  // before flooring and clamping
    }
    return levels;
}

// The parameter is the transform size in samples.
class FrequencyBytes : public ::testing::TestWithParam<std::size_t> {};

// Random noise over a few tones, at levels that cross the whole byte range.
TEST_P(FrequencyBytes, MatchTheDefinitionBinForBin) {
    const std::size_t n = GetParam();
    testsignals::Noise noise(0.002, 11);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        // The window and the split into two mirrored halves scale a tone by about 0.21: 0.3 peaks
        // near -24 dB and saturates, while 0.01 lands near -54 dB, inside the scale.
        x[i] = noise.next() + testsignals::sine(440.0, 0.3, t) + testsignals::sine(3000.0, 0.01, t) +
               testsignals::sine(9000.0, 0.0004, t);
    }
    SpectrumAnalyser analyser(n);
    ASSERT_EQ(analyser.binCount(), n / 2);
    std::vector<std::uint8_t> bytes(n / 2);
    analyser.frequencyBytes(x, bytes);
    const std::vector<double> levels = referenceLevels(x);

    int saturated = 0, floored = 0;
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double expected = std::clamp(std::floor(levels[k]), 0.0, 255.0);
        // Float arithmetic may land on the other side of a byte boundary.
        const bool nearBoundary = std::abs(levels[k] - std::round(levels[k])) < 0.02;
        if (nearBoundary)
            EXPECT_NEAR(bytes[k], expected, 1.0) << "bin " << k;
        else
            EXPECT_EQ(bytes[k], expected) << "bin " << k << " level " << levels[k];
        saturated += bytes[k] == 255;
        floored += bytes[k] == 0;
    }
    EXPECT_GT(saturated, 0);  // the 440 Hz tone is above -30 dB
    EXPECT_LT(floored, static_cast<int>(n / 2));
}

// These instances run under the name Sizes/FrequencyBytes, so a filter on FrequencyBytes.* selects
// only the plain tests below.
INSTANTIATE_TEST_SUITE_P(Sizes, FrequencyBytes, ::testing::Values(std::size_t{1024}, std::size_t{2048}));

TEST(FrequencyBytes, SilenceIsAllZero) {
    SpectrumAnalyser analyser(1024);
    std::vector<float> x(1024, 0.0f);
    // Starting at 99 shows that zeros are really written. Silence has no finite decibel value and
    // must still end at 0.
    std::vector<std::uint8_t> bytes(512, 99);
    analyser.frequencyBytes(x, bytes);
    for (auto b : bytes) EXPECT_EQ(b, 0);
}

TEST(FrequencyBytes, RefusesWrongSizes) {
    EXPECT_THROW(SpectrumAnalyser(1000), std::invalid_argument);
    SpectrumAnalyser analyser(1024);
    // The output has the right size, so only the short input can cause the exception.
    std::vector<float> x(512);
    std::vector<std::uint8_t> bytes(512);
    EXPECT_THROW(analyser.frequencyBytes(x, bytes), std::invalid_argument);
}

// The fast lookup must give the byte of the formula over the whole range.
TEST(DecibelByte, FollowsTheFormulaAcrossTheRange) {
    // Steps of 0.005 dB from -120 to -20 dB; one byte spans about 0.27 dB, so each is hit some 55
    // times and both clamped ends are crossed.
    for (int i = 0; i <= 20000; ++i) {
        const double db = -120.0 + 100.0 * i / 20000.0;
        const auto power = static_cast<float>(std::pow(10.0, db / 10.0));
        // The level is computed from the float that is passed in, not from db, so the rounding of
        // the cast isn't counted as an error of the lookup. Power takes a factor of 10 where
        // amplitude takes 20.
        const double level = 255.0 / 70.0 * (10.0 * std::log10(static_cast<double>(power)) + 100.0);
        const double expected = std::clamp(std::floor(level), 0.0, 255.0);
        const std::uint8_t got = SpectrumAnalyser::decibelByte(power);
        if (std::abs(level - std::round(level)) < 1e-4)
            EXPECT_NEAR(got, expected, 1.0) << db;
        else
            ASSERT_EQ(got, expected) << db << " dB";
    }
    EXPECT_EQ(SpectrumAnalyser::decibelByte(0.0f), 0);
    EXPECT_EQ(SpectrumAnalyser::decibelByte(1.0f), 255);
    EXPECT_EQ(SpectrumAnalyser::decibelByte(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(WaveformByte, ScaleAndClamp) {
    struct Case {
        float sample;
        int byte;
    };
    // The bytes follow floor(128 * (1 + sample)): -1/256 gives 127.5 and so 127, and 1.0 gives
    // 256, which clamps to 255.
    const Case cases[] = {
        {-2.0f, 0},   {-1.0f, 0},    {-0.5f, 64},   {-1.0f / 256, 127}, {0.0f, 128},
        {0.5f, 192},  {0.99f, 254},  {1.0f, 255},   {3.0f, 255},        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SpectrumAnalyser::waveformByte(c.sample), c.byte) << c.sample;
}

} // namespace
} // namespace velmora
