/*
 * Decodes one audio stream of a file or memory block to mono float samples with FFmpeg. Both
 * constructors open the input and leave the rest to open(), which picks the stream, opens its
 * codec and throws when any of that fails. read() then alternates between taking frames from the
 * codec and feeding it packets, and Impl::mix() folds each frame to mono with weights cached per
 * channel layout. Samples keep the codec's rate, and nothing here locks, so one thread at a time
 * may use a decoder.
 */
#include "media/audio_file_decoder.hpp"

#include "media/ffmpeg_util.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

// Gives one gain per channel, chosen by channel count. Mono, stereo and four-channel gains add up
// to 1. The six-channel gains add up to about 3.41 (0.707 + 0.707 + 1 + 0.5 + 0.5), so a loud
// surround frame can exceed the range -1 to 1; no clipping is done here.
std::vector<float> monoMixWeights(std::span<const MonoChannel> channels) {
    std::vector<float> w(channels.size(), 0.0f);
    if (channels.empty()) return w;
    const auto find = [&](MonoChannel c) -> int {
        const auto it = std::find(channels.begin(), channels.end(), c);
        return it == channels.end() ? -1 : static_cast<int>(it - channels.begin());
    };
    switch (channels.size()) {
    case 1: w[0] = 1.0f; return w;
    case 2: w[0] = w[1] = 0.5f; return w;
    case 4: std::fill(w.begin(), w.end(), 0.25f); return w;
    case 6: {
        // By speaker position when the file names them, else in 5.1 order
        // (L, R, C, LFE, SL, SR), as Web Audio takes any six channels.
        int l = find(MonoChannel::FrontLeft), r = find(MonoChannel::FrontRight), c = find(MonoChannel::FrontCentre),
            sl = find(MonoChannel::SurroundLeft), sr = find(MonoChannel::SurroundRight);
        // One missing position is enough to drop all the names and use the fixed order. Either way
        // the sixth channel, normally the LFE, keeps the zero gain it was initialised with.
        if (l < 0 || r < 0 || c < 0 || sl < 0 || sr < 0) {
            l = 0;
            r = 1;
            c = 2;
            sl = 4;
            sr = 5;
        }
        const auto half = static_cast<float>(std::sqrt(0.5));
        w[l] = w[r] = half;
        w[c] = 1.0f;
        w[sl] = w[sr] = 0.5f;
        return w;
    }
    default: break;
    }
    w[0] = 1.0f;  // layouts Web Audio does not know: the first channel alone
    return w;
}

namespace {

// Side and back speakers both count as surround, so the two common forms of 5.1 get the same
// gains.
MonoChannel speakerOf(AVChannel c) {
    switch (c) {
    case AV_CHAN_FRONT_LEFT: return MonoChannel::FrontLeft;
    case AV_CHAN_FRONT_RIGHT: return MonoChannel::FrontRight;
    case AV_CHAN_FRONT_CENTER: return MonoChannel::FrontCentre;
    case AV_CHAN_LOW_FREQUENCY: return MonoChannel::LowFrequency;
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_BACK_LEFT: return MonoChannel::SurroundLeft;
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_BACK_RIGHT: return MonoChannel::SurroundRight;
    default: return MonoChannel::Other;
    }
}

// Positions of a frame's channels. Without a layout, the channels are taken in
// Web Audio's own order (L, R, C, LFE, SL, SR).
std::vector<MonoChannel> speakersOf(const AVChannelLayout& layout) {
    const int n = layout.nb_channels;
    std::vector<MonoChannel> out(static_cast<std::size_t>(std::max(n, 0)), MonoChannel::Other);
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        static constexpr MonoChannel order[] = {MonoChannel::FrontLeft,    MonoChannel::FrontRight,
                                                MonoChannel::FrontCentre,  MonoChannel::LowFrequency,
                                                MonoChannel::SurroundLeft, MonoChannel::SurroundRight};
        // Channels past the sixth stay Other.
        for (int i = 0; i < n && i < 6; ++i) out[static_cast<std::size_t>(i)] = order[i];
        return out;
    }
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = speakerOf(av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i)));
    return out;
}

// Scales integer samples to the range -1 to 1. Unsigned 8-bit is centred on 128, so 0 gives -1 and
// 128 gives 0; a 16-bit 16384 gives 0.5. The 32-bit and 64-bit types are scaled in double, because
// a float holds only 24 significant bits. Floating-point input is passed on unscaled.
template <typename T>
float toFloat(T v) {
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else if constexpr (std::is_same_v<T, double>) {
        return static_cast<float>(v);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return (static_cast<float>(v) - 128.0f) * (1.0f / 128.0f);
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        return static_cast<float>(v) * (1.0f / 32768.0f);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
    } else {
        return static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0));
    }
}

// Adds the weighted channels onto out, which must therefore hold nb_samples zeros beforehand.
// weights needs one entry per channel of the frame.
template <typename T>
void mixInto(const AVFrame& frame, bool planar, std::span<const float> weights, float* out) {
    const int n = frame.nb_samples;
    const int channels = frame.ch_layout.nb_channels;
    for (int c = 0; c < channels; ++c) {
        const float w = weights[static_cast<std::size_t>(c)];
        if (w == 0.0f) continue;
        if (planar) {
            // extended_data reaches every plane, whereas data holds only the first eight.
            const T* in = reinterpret_cast<const T*>(frame.extended_data[c]);
            for (int i = 0; i < n; ++i) out[i] += w * toFloat(in[i]);
        } else {
            // Interleaved samples of channel c sit at i * channels + c: in stereo, sample 2 of
            // channel 1 is at index 5.
            const T* in = reinterpret_cast<const T*>(frame.extended_data[0]) + c;
            for (int i = 0; i < n; ++i) out[i] += w * toFloat(in[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels)]);
        }
    }
}

} // namespace

struct AudioFileDecoder::Impl {
    ffmpeg::FormatPtr format;
    ffmpeg::CodecPtr codec;
    ffmpeg::PacketPtr packet;
    ffmpeg::FramePtr frame;
    int stream = -1;
    bool draining = false;
    bool ended = false;
    std::int64_t samples = 0;
    double duration = std::numeric_limits<double>::infinity();
    std::int64_t fileSize = -1;

    // The layout that weights was computed for. It is a deep copy, since a custom layout owns
    // allocated memory, and is released in the destructor.
    AVChannelLayout weightsLayout{};
    std::vector<float> weights;

    ~Impl() { av_channel_layout_uninit(&weightsLayout); }

    const std::vector<float>& weightsFor(const AVChannelLayout& layout) {
        // Empty weights mean that no frame has been mixed yet. Later frames recompute them only
        // when the layout changes, which can happen in mid-stream.
        if (weights.empty() || av_channel_layout_compare(&layout, &weightsLayout) != 0) {
            av_channel_layout_uninit(&weightsLayout);
            av_channel_layout_copy(&weightsLayout, &layout);
            const std::vector<MonoChannel> speakers = speakersOf(layout);
            weights = monoMixWeights(speakers);
        }
        return weights;
    }

    // False for sample formats no decoder should produce.
    bool mix(const AVFrame& f, std::vector<float>& out) {
        const auto n = static_cast<std::size_t>(f.nb_samples);
        if (n == 0 || f.ch_layout.nb_channels <= 0) return true;
        const std::vector<float>& w = weightsFor(f.ch_layout);
        const std::size_t start = out.size();
        // Appends n zeros for mixInto() to add onto.
        out.resize(start + n, 0.0f);
        float* dst = out.data() + start;
        const auto format = static_cast<AVSampleFormat>(f.format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        // The packed equivalent of a planar format names the same sample type, so one case serves
        // both arrangements.
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8: mixInto<std::uint8_t>(f, planar, w, dst); break;
        case AV_SAMPLE_FMT_S16: mixInto<std::int16_t>(f, planar, w, dst); break;
        case AV_SAMPLE_FMT_S32: mixInto<std::int32_t>(f, planar, w, dst); break;
        case AV_SAMPLE_FMT_S64: mixInto<std::int64_t>(f, planar, w, dst); break;
        case AV_SAMPLE_FMT_FLT: mixInto<float>(f, planar, w, dst); break;
        case AV_SAMPLE_FMT_DBL: mixInto<double>(f, planar, w, dst); break;
        // Takes back the zeros added above, so that out holds only real samples; read() then sees
        // it still empty and goes on to the next frame.
        default: out.resize(start); return false;
        }
        samples += static_cast<std::int64_t>(n);
        return true;
    }
};

AudioFileDecoder::AudioFileDecoder(const std::string& path) : impl_(std::make_unique<Impl>()) {
    int code = 0;
    impl_->format = ffmpeg::openInput(path, &code);
    open(code);
}

AudioFileDecoder::AudioFileDecoder(std::span<const std::uint8_t> bytes) : impl_(std::make_unique<Impl>()) {
    int code = 0;
    impl_->format = ffmpeg::openInput(bytes, &code);
    open(code);
}

void AudioFileDecoder::open(int code) {
    Impl& d = *impl_;
    // code matters only here, when the input could not be opened; it is reused for the codec calls
    // below.
    if (!d.format) throw AudioDecodeError("ouverture impossible : " + ffmpeg::errorText(code));
    const AVCodec* decoder = nullptr;
    d.stream = av_find_best_stream(d.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d.stream == AVERROR_STREAM_NOT_FOUND) throw AudioDecodeError("aucune piste audio");
    if (d.stream < 0 || !decoder) throw AudioDecodeError("aucun décodeur pour la piste audio");
    // Lets the demuxer drop packets of the other streams, such as cover art or video, instead of
    // returning them.
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (static_cast<int>(i) != d.stream) d.format->streams[i]->discard = AVDISCARD_ALL;

    const AVStream* stream = d.format->streams[d.stream];
    d.codec.reset(avcodec_alloc_context3(decoder));
    if (!d.codec) throw std::bad_alloc();
    code = avcodec_parameters_to_context(d.codec.get(), stream->codecpar);
    if (code >= 0) code = avcodec_open2(d.codec.get(), decoder, nullptr);
    if (code < 0) throw AudioDecodeError("décodeur audio indisponible : " + ffmpeg::errorText(code));
    // progress() divides by this rate, and callers receive it from sampleRate().
    if (d.codec->sample_rate <= 0) throw AudioDecodeError("fréquence d'échantillonnage inconnue");

    d.packet.reset(av_packet_alloc());
    d.frame.reset(av_frame_alloc());
    if (!d.packet || !d.frame) throw std::bad_alloc();
    // The stream's own duration is preferred and converted from ticks to seconds: 441000 ticks of
    // 1/44100 s make 10 s. Otherwise the container's duration is used.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        d.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else
        d.duration = ffmpeg::containerDuration(*d.format);
    // A negative result means the size is unknown; progress() then falls back on the duration.
    if (d.format->pb) d.fileSize = avio_size(d.format->pb);
}

AudioFileDecoder::~AudioFileDecoder() = default;

int AudioFileDecoder::sampleRate() const { return impl_->codec->sample_rate; }
int AudioFileDecoder::channelCount() const { return impl_->codec->ch_layout.nb_channels; }
double AudioFileDecoder::durationHint() const { return impl_->duration; }
std::int64_t AudioFileDecoder::samplesDecoded() const { return impl_->samples; }

// Estimates the decoded share from the byte position in the file, or failing that from the samples
// produced: 441000 samples at 44100 Hz of a 20 s track give 0.5. With neither size nor duration it
// stays 0 until the end, then becomes 1. The clamp covers a duration that was too short.
double AudioFileDecoder::progress() const {
    const Impl& d = *impl_;
    if (d.ended) return 1.0;
    double p = 0.0;
    if (d.fileSize > 0 && d.format->pb) {
        p = static_cast<double>(avio_tell(d.format->pb)) / static_cast<double>(d.fileSize);
    } else if (std::isfinite(d.duration) && d.duration > 0.0) {
        p = static_cast<double>(d.samples) / (d.duration * d.codec->sample_rate);
    }
    return std::clamp(p, 0.0, 1.0);
}

// Replaces out with the samples of the next frame that yields some. Frames without samples are
// passed over, so true always comes with a non-empty out. Once the end is reached, each further
// call clears out and returns false.
bool AudioFileDecoder::read(std::vector<float>& out) {
    Impl& d = *impl_;
    out.clear();
    while (out.empty()) {
        if (d.ended) return false;
        const int received = avcodec_receive_frame(d.codec.get(), d.frame.get());
        if (received >= 0) {
            d.mix(*d.frame, out);
            av_frame_unref(d.frame.get());
            continue;
        }
        // While draining, any error other than EAGAIN ends the stream too, since no further packet
        // could get the codec past it.
        if (received == AVERROR_EOF || (d.draining && received != AVERROR(EAGAIN))) {
            d.ended = true;
            return false;
        }
        // The decoder wants input (or skipped a damaged frame): feed it.
        if (d.draining) {
            // Reached when a draining codec still asks for input: there is none left, and going on
            // would loop forever.
            d.ended = true;
            return false;
        }
        const int read = av_read_frame(d.format.get(), d.packet.get());
        if (read < 0) {
            // End of file, or a read failure such as a truncated file: decode
            // what has arrived.
            d.draining = true;
            // A null packet starts the drain, so frames the codec still holds come out of the
            // following receive calls.
            avcodec_send_packet(d.codec.get(), nullptr);
            continue;
        }
        // The send result is not checked: after a damaged packet the loop simply asks for a frame
        // again and reads on.
        if (d.packet->stream_index == d.stream) avcodec_send_packet(d.codec.get(), d.packet.get());
        av_packet_unref(d.packet.get());
    }
    return true;
}

} // namespace velmora
