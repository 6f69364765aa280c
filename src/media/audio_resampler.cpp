/*
 * Each frame passes through one libswresample context that is kept from frame to frame. convert()
 * compares the frame with the input the context was built for; on a change it first drains the old
 * context into the output buffer, then builds a new one and appends the frame's own samples. The
 * returned span points into that buffer, which a later call may overwrite or move. Frames of 1, 4
 * or 6 channels get an explicit mixing matrix when their speakers fit, other frames the library's
 * own.
 */
#include "media/audio_resampler.hpp"

#include "media/ffmpeg_util.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <vector>

namespace velmora {

namespace {

struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

constexpr int kOut = 2;

// The channel's side in a stereo down-mix, by Web Audio's speaker rules (the
// soundtrack analysis mixes down to mono by the same rules):
//   mono: the one channel on both sides;
//   quad: L = (L + SL) / 2, R = (R + SR) / 2;
//   5.1:  L = L + sqrt(1/2) (C + SL), R = R + sqrt(1/2) (C + SR), LFE dropped.
// Other layouts keep libswresample's own matrix. False when the layout is
// not one of these.
bool webAudioMatrix(const AVChannelLayout& layout, std::vector<double>& matrix) {
    // The matrix holds one row of n weights for each output side. In 5.1, the side right channel
    // at index 5 feeds the right output, so its weight lands at 1 * 6 + 5 = 11.
    const int n = layout.nb_channels;
    matrix.assign(static_cast<std::size_t>(kOut * n), 0.0);
    const auto set = [&](int out, int in, double w) { matrix[static_cast<std::size_t>(out * n + in)] = w; };
    if (n == 1) {
        set(0, 0, 1.0);
        set(1, 0, 1.0);
        return true;
    }
    // Stereo leaves here too. On false the caller ignores the matrix, so it may be left zeroed or
    // partly filled.
    if (n != 4 && n != 6) return false;
    const double surround = n == 4 ? 0.5 : std::sqrt(0.5);
    const double front = n == 4 ? 0.5 : 1.0;
    for (int i = 0; i < n; ++i) {
        AVChannel c = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i));
        if (c == AV_CHAN_NONE || c == AV_CHAN_UNKNOWN) {
            // Unnamed channels in Web Audio's order: L, R, (C, LFE,) SL, SR.
            static constexpr AVChannel quad[] = {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_SIDE_LEFT, AV_CHAN_SIDE_RIGHT};
            static constexpr AVChannel five1[] = {AV_CHAN_FRONT_LEFT,     AV_CHAN_FRONT_RIGHT, AV_CHAN_FRONT_CENTER,
                                                  AV_CHAN_LOW_FREQUENCY, AV_CHAN_SIDE_LEFT,   AV_CHAN_SIDE_RIGHT};
            c = n == 4 ? quad[i] : five1[i];
        }
        switch (c) {
        case AV_CHAN_FRONT_LEFT: set(0, i, front); break;
        case AV_CHAN_FRONT_RIGHT: set(1, i, front); break;
        case AV_CHAN_FRONT_CENTER:
            // A centre speaker among four channels means the layout is not quad, so the quad
            // weights would not fit it.
            if (n != 6) return false;
            set(0, i, std::sqrt(0.5));
            set(1, i, std::sqrt(0.5));
            break;
        case AV_CHAN_LOW_FREQUENCY:
            if (n != 6) return false;
            // Nothing is set, so the channel's column stays at zero and it is dropped from both
            // sides.
            break;
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_BACK_LEFT: set(0, i, surround); break;
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_BACK_RIGHT: set(1, i, surround); break;
        default: return false;
        }
    }
    return true;
}

} // namespace

struct AudioResampler::Impl {
    SwrPtr swr;
    AVChannelLayout inLayout{};
    int inFormat = -1;
    int inRate = 0;
    bool failed = false;  // the current input cannot be converted
    std::vector<float> out;

    // A layout in custom order owns an allocated channel map, which has to be released explicitly.
    ~Impl() { av_channel_layout_uninit(&inLayout); }

    // A failed input counts as known, so a run of unconvertible frames does not rebuild the
    // context each time. With neither a context nor a failure, as at the start or after reset(),
    // no frame matches and convert() configures.
    bool sameInput(const AVFrame& frame) const {
        return (swr || failed) && frame.format == inFormat && frame.sample_rate == inRate &&
               av_channel_layout_compare(&frame.ch_layout, &inLayout) == 0;
    }

    // Converts what the old context holds back before it goes.
    void drainInto(std::size_t& produced) {
        if (!swr) return;
        // With no new input this is an upper bound on what the context can still give, counted per
        // channel, as `produced` is; hence the factor kOut for floats.
        const int pending = swr_get_out_samples(swr.get(), 0);
        if (pending <= 0) return;
        out.resize((produced + static_cast<std::size_t>(pending)) * kOut);
        auto* dst = reinterpret_cast<std::uint8_t*>(out.data() + produced * kOut);
        // Null input makes libswresample flush the samples its filter was keeping for later input.
        const int n = swr_convert(swr.get(), &dst, pending, nullptr, 0);
        if (n > 0) produced += static_cast<std::size_t>(n);
    }

    void configure(const AVFrame& frame, int outputRate) {
        swr.reset();
        // Set before the first early return, so that a return part-way leaves the input marked as
        // failed; only the last line clears it.
        failed = true;
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_copy(&inLayout, &frame.ch_layout);
        inFormat = frame.format;
        inRate = frame.sample_rate;
        if (inRate <= 0 || frame.ch_layout.nb_channels <= 0 || frame.format < 0) return;

        // Frames without a speaker layout take the usual one for their count.
        AVChannelLayout layout{};
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame.ch_layout);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* raw = nullptr;
        const int code = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, outputRate, &layout,
                                             static_cast<AVSampleFormat>(frame.format), inRate, 0, nullptr);
        SwrPtr context(raw);
        std::vector<double> matrix;
        const bool custom = code >= 0 && webAudioMatrix(layout, matrix);
        av_channel_layout_uninit(&layout);
        if (code < 0) return;
        // The matrix has to be in place before swr_init(). The stride is the input channel count,
        // matching the rows webAudioMatrix() fills.
        if (custom && swr_set_matrix(context.get(), matrix.data(), frame.ch_layout.nb_channels) < 0) return;
        if (swr_init(context.get()) < 0) return;
        swr = std::move(context);
        failed = false;
    }
};

AudioResampler::AudioResampler(int outputRate) : outputRate_(outputRate), impl_(std::make_unique<Impl>()) {
    ffmpeg::silenceLogs();
}

AudioResampler::~AudioResampler() = default;

std::span<const float> AudioResampler::convert(const AVFrame& frame) {
    Impl& d = *impl_;
    std::size_t produced = 0;
    if (!d.sameInput(frame)) {
        // Draining comes first because configure() destroys the old context along with the samples
        // it holds.
        d.drainInto(produced);
        d.configure(frame, outputRate_);
    }
    // Samples drained from the old context are still returned when the new input cannot be
    // converted.
    if (!d.swr || frame.nb_samples <= 0) return {d.out.data(), produced * kOut};
    const int room = swr_get_out_samples(d.swr.get(), frame.nb_samples);
    if (room <= 0) return {d.out.data(), produced * kOut};
    // `room` is an upper bound, so the buffer may be longer than the result. With 10 samples
    // drained, room for 1100 and 1024 converted, it has 2220 floats and the span covers 2068.
    d.out.resize((produced + static_cast<std::size_t>(room)) * kOut);
    // Taken after the resize, which may move the buffer.
    auto* dst = reinterpret_cast<std::uint8_t*>(d.out.data() + produced * kOut);
    const int n = swr_convert(d.swr.get(), &dst, room, const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (n > 0) produced += static_cast<std::size_t>(n);
    return {d.out.data(), produced * kOut};
}

void AudioResampler::reset() {
    Impl& d = *impl_;
    // Dropped without draining, since the held samples belong to the position before the seek. The
    // next convert() builds a fresh context.
    d.swr.reset();
    d.failed = false;
    d.inFormat = -1;
    d.inRate = 0;
    av_channel_layout_uninit(&d.inLayout);
}

} // namespace velmora
