/*
 * Checks how makeFrequencyBands maps bands to ranges of transform bins for a given sample rate and
 * bin count, first against fixed numbers for two setups and then as general rules over many rates
 * and sizes. The ranges include both ends, which meanByteLevel relies on when it averages the
 * bytes of a range.
 */
#include "audio/frequency_bands.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

TEST(FrequencyBands, LiveInputAt48k) {
    const FrequencyBands b = makeFrequencyBands(48000.0, 512);
    // The bins divide half the sample rate: 24000 / 512 = 46.875 Hz each. Neighbouring bands share
    // their edge bin, so bin 5 counts for both bass and mid.
    EXPECT_DOUBLE_EQ(b.binSpan, 46.875);
    EXPECT_EQ(b.bass, (BinRange{0, 5}));
    EXPECT_EQ(b.mid, (BinRange{5, 43}));
    EXPECT_EQ(b.treble, (BinRange{43, 171}));
    // The two lowest logarithmic bands both read bin 0 alone.
    EXPECT_EQ(b.spectrum[0], (BinRange{0, 0}));
    EXPECT_EQ(b.spectrum[1], (BinRange{0, 0}));
    EXPECT_EQ(b.spectrum[31].last, 511u);
}

TEST(FrequencyBands, SoundtrackAt44k) {
    const FrequencyBands b = makeFrequencyBands(44100.0, 1024);
    EXPECT_EQ(b.bass, (BinRange{1, 12}));
    EXPECT_EQ(b.mid, (BinRange{12, 93}));
    EXPECT_EQ(b.treble, (BinRange{93, 372}));
    EXPECT_EQ(b.spectrum[0].first, 1u);  // 30 Hz / 21.5 Hz
    EXPECT_EQ(b.spectrum[31].last, 1023u);
}

// Bands stay inside the transform and in order, whatever the rate.
TEST(FrequencyBands, StayInsideTheBinsAtAnyRate) {
    for (double rate : {100.0, 8000.0, 22050.0, 44100.0, 96000.0, 192000.0}) {
        // The extremes force clamping. With a single bin each range has to collapse to {0, 0}, and
        // at a rate of 100 Hz the whole transform covers only 50 Hz.
        for (std::size_t bins : {std::size_t{1}, std::size_t{16}, std::size_t{512}, std::size_t{1024}}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << bins << " bins");
            const FrequencyBands b = makeFrequencyBands(rate, bins);
            for (const BinRange& r : {b.bass, b.mid, b.treble}) {
                EXPECT_LE(r.first, r.last);
                EXPECT_LT(r.last, bins);
            }
            for (std::size_t k = 0; k < b.spectrum.size(); ++k) {
                EXPECT_LE(b.spectrum[k].first, b.spectrum[k].last);
                EXPECT_LT(b.spectrum[k].last, bins);
                if (k > 0) {
                    // Starts may repeat, as low bands can share a bin, but must not go backwards.
                    EXPECT_LE(b.spectrum[k - 1].first, b.spectrum[k].first);
                }
            }
        }
    }
    // Above Nyquist the treble band ends on the last bin.
    EXPECT_EQ(makeFrequencyBands(8000.0, 512).treble.last, 511u);
}

TEST(FrequencyBands, MeanByteLevelIncludesBothEnds) {
    const std::vector<std::uint8_t> bytes{0, 255, 0, 51, 0};
    // Bins 1 to 3 hold 255, 0 and 51: 306 / 3 = 102, and 102 / 255 = 0.4. A range with equal ends
    // still holds one bin, so the divisor is 1 there, not 0.
    EXPECT_DOUBLE_EQ(meanByteLevel(bytes, {1, 3}), (255.0 + 51.0) / 3.0 / 255.0);
    EXPECT_DOUBLE_EQ(meanByteLevel(bytes, {1, 1}), 1.0);
}

} // namespace
} // namespace velmora
