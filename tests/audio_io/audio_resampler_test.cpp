/*
 * Checks that AudioResampler turns audio frames of differing formats, rates and layouts into
 * interleaved stereo floats at 48000 Hz. Each test fills in FFmpeg frames, passes them to
 * convert() and compares the returned samples with values worked out beforehand. Filter state
 * carries over between calls, so the level checks read well past the start of a stream, where the
 * filter has settled.
 */
#include "media/audio_resampler.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace velmora {
namespace {

struct FrameFreer {
    // av_frame_free wants the address of a pointer, which it sets to null; the by-value parameter
    // serves as that pointer.
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// A planar float frame; `sample(channel, i)` gives the i-th sample.
FramePtr planarFrame(const AVChannelLayout& layout, int rate, int samples, const std::function<float(int, int)>& sample) {
    FramePtr f(av_frame_alloc());
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = rate;
    f->nb_samples = samples;
    av_channel_layout_copy(&f->ch_layout, &layout);
    // The planes are sized from the format, sample count and channel layout, so all three must be
    // set before this call. On failure the frame is freed and the caller gets null.
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    for (int c = 0; c < layout.nb_channels; ++c) {
        // extended_data reaches every plane, whereas data holds only the first eight.
        auto* data = reinterpret_cast<float*>(f->extended_data[c]);
        for (int i = 0; i < samples; ++i) data[i] = sample(c, i);
    }
    return f;
}

FramePtr interleavedS16(int rate, int samples, std::int16_t left, std::int16_t right) {
    FramePtr f(av_frame_alloc());
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = rate;
    f->nb_samples = samples;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&f->ch_layout, &stereo);
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    // This format is packed: both channels share plane 0, left at even indices and right at odd
    // ones.
    auto* data = reinterpret_cast<std::int16_t*>(f->data[0]);
    for (int i = 0; i < samples; ++i) {
        data[2 * i] = left;
        data[2 * i + 1] = right;
    }
    return f;
}

TEST(AudioResampler, MonoAt44100BecomesStereoAt48000WithItsLengthAndLevel) {
    AudioResampler resampler(48000);
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    constexpr int kChunk = 1024;
    constexpr int kTotal = 44100 * 2;  // two seconds
    std::vector<float> out;
    for (int start = 0; start < kTotal; start += kChunk) {
        const int n = std::min(kChunk, kTotal - start);
        // The phase follows start + i, so the sine runs unbroken across chunks: 86 full ones, then
        // a last one of 136 samples.
        const FramePtr f = planarFrame(mono, 44100, n, [&](int, int i) {
            return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * (start + i) / 44100.0));
        });
        ASSERT_TRUE(f);
        const std::span<const float> converted = resampler.convert(*f);
        out.insert(out.end(), converted.begin(), converted.end());
    }
    const std::size_t frames = out.size() / 2;
    // Two seconds at the new rate, less the few frames the filter holds back.
    EXPECT_LE(frames, 96000u);
    EXPECT_GE(frames, 96000u - 64u);
    double peak = 0.0;
    double energy = 0.0;
    // The first 1000 frames are left out, as the filter's start from silence would disturb the
    // peak and the energy.
    for (std::size_t i = 1000; i < frames; ++i) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]) << i;
        peak = std::max(peak, static_cast<double>(std::abs(out[2 * i])));
        energy += static_cast<double>(out[2 * i]) * out[2 * i];
    }
    EXPECT_NEAR(peak, 0.5, 0.01);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(frames - 1000)), 0.5 / std::sqrt(2.0), 0.005);
}

// The expected gains from one speaker to each output side.
struct DownMixCase {
    const char* name;
    AVChannel speaker;
    float left;
    float right;
};

// 5.1 to stereo as Web Audio mixes it: each speaker alone, at a constant 0.4.
TEST(AudioResampler, FivePointOneIsDownMixedBySpeaker) {
    const float h = static_cast<float>(std::sqrt(0.5));
    const DownMixCase cases[] = {
        {"front left", AV_CHAN_FRONT_LEFT, 1.0f, 0.0f},
        {"front right", AV_CHAN_FRONT_RIGHT, 0.0f, 1.0f},
        {"centre", AV_CHAN_FRONT_CENTER, h, h},
        {"low frequency", AV_CHAN_LOW_FREQUENCY, 0.0f, 0.0f},
        {"surround left", AV_CHAN_SIDE_LEFT, h, 0.0f},
        {"surround right", AV_CHAN_SIDE_RIGHT, 0.0f, h},
    };
    const AVChannelLayout layout = AV_CHANNEL_LAYOUT_5POINT1;
    for (const DownMixCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new resampler for each speaker, so nothing of the previous one lingers in the filter.
        AudioResampler resampler(48000);
        // The plane is looked up from the layout, so the test assumes no channel order.
        const int index = av_channel_layout_index_from_channel(&layout, c.speaker);
        ASSERT_GE(index, 0);
        const FramePtr f = planarFrame(layout, 48000, 4800, [&](int channel, int) { return channel == index ? 0.4f : 0.0f; });
        ASSERT_TRUE(f);
        const std::span<const float> out = resampler.convert(*f);
        ASSERT_GE(out.size(), 2u * 4000u);
        for (std::size_t i = 1000; i < 4000; ++i) {
            // For the centre, 0.4 times 0.707 gives about 0.283 on both sides.
            ASSERT_NEAR(out[2 * i], 0.4f * c.left, 1e-4f) << i;
            ASSERT_NEAR(out[2 * i + 1], 0.4f * c.right, 1e-4f) << i;
        }
    }
}

TEST(AudioResampler, FollowsAChangeOfInputAndStartsAfreshAfterReset) {
    AudioResampler resampler(48000);
    std::vector<float> out;
    const auto feed = [&](const FramePtr& f) {
        ASSERT_TRUE(f);
        const std::span<const float> s = resampler.convert(*f);
        out.assign(s.begin(), s.end());
    };
    feed(interleavedS16(48000, 4800, 16384, -8192));
    ASSERT_GE(out.size(), 2u * 4000u);
    // 16-bit samples are scaled by 32768: 16384 becomes 0.5 and -8192 becomes -0.25.
    EXPECT_NEAR(out[2 * 2000], 0.5f, 1e-3f);
    EXPECT_NEAR(out[2 * 2000 + 1], -0.25f, 1e-3f);

    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // Format, rate and channel count all change at once; 2400 samples at 24000 Hz last 0.1 s, or
    // about 4800 output frames.
    feed(planarFrame(mono, 24000, 2400, [](int, int) { return -0.75f; }));
    ASSERT_GE(out.size(), 2u * 4000u);
    EXPECT_NEAR(out.back(), -0.75f, 1e-3f);
    EXPECT_NEAR(out[out.size() - 2], -0.75f, 1e-3f);

    resampler.reset();
    // The input format is the same as before, so only the reset parts this signal from the last
    // one.
    feed(planarFrame(mono, 24000, 2400, [](int, int) { return 0.25f; }));
    EXPECT_NEAR(out[2 * 3000], 0.25f, 1e-3f);
}

TEST(AudioResampler, AFrameItCannotConvertGivesNothing) {
    AudioResampler resampler(48000);
    FramePtr f(av_frame_alloc());
    f->format = AV_SAMPLE_FMT_FLT;
    // A rate of zero gives no conversion ratio, and the frame has neither a channel layout nor a
    // buffer.
    f->sample_rate = 0;
    f->nb_samples = 10;
    EXPECT_TRUE(resampler.convert(*f).empty());
}

} // namespace
} // namespace velmora
