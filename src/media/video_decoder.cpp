/*
 * Turns a file, bytes in memory or a live address into timed pictures, and hands the sound met on
 * the way to a sink. The constructors differ in how they obtain a demuxer, then share open(),
 * which picks the streams, opens the codecs and fixes a common time origin. next() and seekExact()
 * both pull through receive(), which reads packets and sends picture data either to the codec and
 * finish() or to the HAP block reader. A seek flushes the codecs and clears the end flags, so
 * decoding can resume after the end. Nothing here takes a lock, so calls on one decoder must not
 * overlap.
 */
#include "media/video_decoder.hpp"

#include "media/audio_resampler.hpp"
#include "media/ffmpeg_util.hpp"
#include "media/frame_orientation.hpp"
#include "media/hap_block_reader.hpp"
#include "media/live_input.hpp"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>

namespace velmora {

namespace {

// Pixel formats the surface program takes as they are.
bool isPlanarYuv8(int format) {
    // The YUVJ formats have the same layout as their YUV namesakes but full-range values;
    // conversion() makes the difference.
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P: return true;
    default: return false;
    }
}

// Past this many packets without a single picture the file is taken as
// undecodable rather than damaged in places.
constexpr int kMaxPacketsWithoutPicture = 600;
// One successful read sets the count back to zero, so only an unbroken run of errors ends the
// stream.
constexpr int kMaxReadErrorsInARow = 1000;

struct SwsFreer {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
// Gives up one reference only: the codec context holds another, taken with av_buffer_ref.
struct BufferUnref {
    void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};
// Buffers still held by frames keep the pool alive until they are released, so it can be replaced
// while pictures are in use.
struct PoolFreer {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};

AVPixelFormat pickHardwareFormat(AVCodecContext* context, const AVPixelFormat* formats);

} // namespace

struct VideoDecoder::Impl {
    Options options;
    std::shared_ptr<InputGuard> guard; // outlives `format`, which polls it
    std::unique_ptr<ffmpeg::LiveWatch> liveWatch; // the same, for a live input
    ffmpeg::FormatPtr format;
    int videoIndex = -1;
    int audioIndex = -1;
    const AVCodec* videoCodec = nullptr;
    ffmpeg::CodecPtr video;
    ffmpeg::CodecPtr audio;
    std::unique_ptr<AVBufferRef, BufferUnref> hwDevice;
    AVPixelFormat hwFormat = AV_PIX_FMT_NONE;
    bool hardware = false;
    ffmpeg::PacketPtr packet{av_packet_alloc()};
    ffmpeg::FramePtr decoded{av_frame_alloc()};
    ffmpeg::FramePtr downloaded{av_frame_alloc()};
    ffmpeg::FramePtr audioFrame{av_frame_alloc()};
    std::unique_ptr<SwsContext, SwsFreer> sws;
    std::unique_ptr<AVBufferPool, PoolFreer> convertedPool;
    // The buffer size `convertedPool` was made for; another size needs another pool.
    int convertedSize = 0;
    double timeBase = 0.0;
    PictureOrientation orientation;
    double sampleAspect = 0.0;
    // The common origin in the picture stream's own units, taken off each time stamp before it
    // becomes seconds.
    std::int64_t startPts = 0;
    // Seconds per picture, used where the stream gives no duration or time stamp. It stays at a
    // thirtieth of a second when no frame rate is known.
    double frameStep = 1.0 / 30.0;
    // The codec has been sent its final null packet: nothing more is read until flushCodecs().
    bool draining = false;
    bool ended = false;
    // Counts from the opening on and is not reset by a seek. Zero means that nothing has been
    // decoded yet, which permits the fallback to software and the undecodable error.
    long picturesDecoded = 0;
    int packetsWithoutPicture = 0;
    int readErrorsInARow = 0;

    // HAP streams that may skip FFmpeg's decoder (see HapRoute).
    std::optional<HapBlockReader> hap;

    std::unique_ptr<AudioResampler> resampler;
    AudioSink audioSink;
    bool audioEnabled = false;
    double audioTimeBase = 0.0;
    std::int64_t audioStartPts = 0;

    void openVideoCodec(bool withHardware);
    // Asked again for each picture packet, so in Auto the route can change in the middle of a
    // stream.
    bool hapBlocksWanted() const {
        if (!hap) return false;
        return options.hap == HapRoute::Blocks || (options.hap == HapRoute::Auto && compressedTexturesAvailable());
    }
    std::unique_ptr<VideoFrame> readHapBlocks();
    std::unique_ptr<VideoFrame> receive();
    std::unique_ptr<VideoFrame> finish(AVFrame* picture);
    void feedAudio(const AVPacket& packet);
    bool seekTo(double seconds);
    void flushCodecs();
    // Throws VideoStallError once a read gave up.
    void checkStall() const {
        // Called after a failed read, to tell a stalled medium from damage or the end of the file.
        if (guard->timedOut()) throw VideoStallError();
    }
    void openFile(const std::string& path);
};

// Only a timeout throws here. Any other failure leaves `format` null, which open() reports as an
// unreadable file.
void VideoDecoder::Impl::openFile(const std::string& path) {
    int code = 0;
    format = ffmpeg::openInput(path, &code, guard.get());
    if (!format && code == AVERROR(ETIMEDOUT)) throw VideoStallError();
}

namespace {

// Called by FFmpeg with the formats it offers, ended by AV_PIX_FMT_NONE. It is a plain function,
// so the wanted format travels in the context's opaque pointer. Offered VAAPI then YUV420P with
// VAAPI wanted, it takes VAAPI; if VAAPI is not offered, it takes YUV420P.
AVPixelFormat pickHardwareFormat(AVCodecContext* context, const AVPixelFormat* formats) {
    const auto wanted = static_cast<AVPixelFormat>(reinterpret_cast<std::intptr_t>(context->opaque));
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == wanted) return *f;
    }
    // The hardware cannot take this stream: the first software format.
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
        if (d && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
    }
    return AV_PIX_FMT_NONE;
}

} // namespace

// Replaces the whole codec context, so receive() can also use it in mid-stream to leave the
// hardware. It reads `videoCodec` and `hap`, which must be settled before.
void VideoDecoder::Impl::openVideoCodec(bool withHardware) {
    video.reset(avcodec_alloc_context3(videoCodec));
    if (!video) throw VideoDecodeError("mémoire insuffisante");
    const AVStream* stream = format->streams[videoIndex];
    if (avcodec_parameters_to_context(video.get(), stream->codecpar) < 0) throw VideoDecodeError("paramètres du flux illisibles");
    // Without an explicit count, one to four threads: 16 cores give 4, and an unknown count,
    // reported as 0, gives 1.
    video->thread_count = options.threads > 0 ? options.threads : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    // HAP pictures switch between FFmpeg's decoder and the block reader
    // packet by packet (every one is a key frame): no picture may be held
    // back in frame threads at a switch.
    video->thread_type = hap ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
    video->pkt_timebase = stream->time_base;
    if (options.lowDelay) {
        video->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // Unparsed packets (see openLive) may carry part of a picture; the
        // decoder then finds where pictures end itself.
        video->flags2 |= AV_CODEC_FLAG2_CHUNKS;
        video->thread_type = FF_THREAD_SLICE;
    }
    // Cleared first, so that a second call without hardware leaves no trace of the device tried
    // before.
    hardware = false;
    hwDevice.reset();
    if (withHardware) {
        for (int i = 0;; ++i) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(videoCodec, i);
            if (!config) break;
            if (!(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)) continue;
            // VA-API and CUDA only: VDPAU's loader prints to stderr on every
            // machine without its driver, and the others need set-up of their own.
            if (config->device_type != AV_HWDEVICE_TYPE_VAAPI && config->device_type != AV_HWDEVICE_TYPE_CUDA) continue;
            AVBufferRef* device = nullptr;
            // A device that cannot be created is no error: the next configuration is tried, and
            // without any the codec is opened in software.
            if (av_hwdevice_ctx_create(&device, config->device_type, nullptr, nullptr, 0) < 0) continue;
            hwDevice.reset(device);
            hwFormat = config->pix_fmt;
            // The context gets a reference of its own and releases it itself; `hwDevice` keeps the
            // other.
            video->hw_device_ctx = av_buffer_ref(device);
            video->opaque = reinterpret_cast<void*>(static_cast<std::intptr_t>(hwFormat));
            video->get_format = pickHardwareFormat;
            hardware = true;
            break;
        }
    }
    if (avcodec_open2(video.get(), videoCodec, nullptr) < 0) {
        // One retry at most: the second call leaves `hardware` false, so its failure is thrown.
        if (hardware) return openVideoCodec(false);
        throw VideoDecodeError("décodeur indisponible");
    }
}

VideoDecoder::VideoDecoder(const std::string& path, Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->guard = options.guard ? options.guard : std::make_shared<InputGuard>();
    impl_->openFile(path);
    open();
}

VideoDecoder::VideoDecoder(std::span<const std::uint8_t> bytes, Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->guard = options.guard ? options.guard : std::make_shared<InputGuard>();
    impl_->format = ffmpeg::openInput(bytes, nullptr, impl_->guard.get());
    open();
}

VideoDecoder::VideoDecoder(const LiveAddress& address, Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->guard = options.guard ? options.guard : std::make_shared<InputGuard>();
    // Made before the connection is opened, since openLive() already needs it.
    impl_->liveWatch = std::make_unique<ffmpeg::LiveWatch>(*impl_->guard, options.signalLossSeconds);
    std::string error;
    impl_->format = ffmpeg::openLive(address, *impl_->liveWatch, &error);
    // No format and no message means that the signal was lost; a message means an error worth
    // showing. Both are settled here, before open() would call it an unreadable file.
    if (!impl_->format && error.empty()) throw VideoSignalLost();
    if (!impl_->format) throw VideoDecodeError(error);
    open();
}

bool VideoDecoder::signalLost() const { return impl_->liveWatch && impl_->liveWatch->lost; }

// The order matters: the codec is chosen first, then the orientation, then the HAP route that
// depends on it, and only then is the codec opened. Sound comes last because its origin may derive
// from the picture's.
void VideoDecoder::open() {
    Impl& d = *impl_;
    if (!d.format) throw VideoDecodeError("fichier illisible");
    // Cover art is a "video" stream too; it is not a moving picture.
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        if (d.format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) d.format->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVCodec* codec = nullptr;
    d.videoIndex = av_find_best_stream(d.format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // The search can still settle on cover art when there is no other picture stream, so the
    // disposition is tested again.
    if (d.videoIndex < 0 || !codec || (d.format->streams[d.videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        throw VideoDecodeError("aucune image décodable");
    const AVStream* stream = d.format->streams[d.videoIndex];
    // FFmpeg's own VP8 and VP9 decoders leave out the alpha a WebM file
    // carries beside the picture; libvpx's keep it.
    if (const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
        alpha && std::string_view(alpha->value) == "1") {
        const char* withAlpha = codec->id == AV_CODEC_ID_VP9 ? "libvpx-vp9" : codec->id == AV_CODEC_ID_VP8 ? "libvpx" : nullptr;
        // Where FFmpeg was built without libvpx the first choice stays, and the picture decodes
        // without its alpha.
        if (const AVCodec* vpx = withAlpha ? avcodec_find_decoder_by_name(withAlpha) : nullptr) codec = vpx;
    }
    d.videoCodec = codec;
    if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0) throw VideoDecodeError("taille d'image inconnue");
    // A phone's portrait clip is stored sideways, with a display matrix.
    if (const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        d.orientation = PictureOrientation::fromDisplayMatrix(reinterpret_cast<const std::int32_t*>(matrix));
    // Blocks cannot be turned on the way: a HAP stream stored sideways (and
    // the variants the block reader does not take) decodes to pixels.
    HapTextureFormat hapFormat;
    // Must come before openVideoCodec(), which chooses its threading by whether `hap` is set.
    if (stream->codecpar->codec_id == AV_CODEC_ID_HAP && d.orientation.identity() &&
        hapFormatOfTag(stream->codecpar->codec_tag, hapFormat))
        d.hap.emplace(stream->codecpar->width, stream->codecpar->height);
    d.openVideoCodec(d.options.tryHardware);
    d.timeBase = av_q2d(stream->time_base);
    const AVRational sar = av_guess_sample_aspect_ratio(d.format.get(), const_cast<AVStream*>(stream), nullptr);
    // Left at 0 when the file states no pixel shape.
    if (sar.num > 0 && sar.den > 0) d.sampleAspect = av_q2d(sar);
    // Picture and sound count from one origin, the container's start: a track
    // that begins later than the other keeps its offset.
    const std::int64_t origin = d.format->start_time;
    // Expresses the origin in a stream's own units: a container that starts at 1.4 s gives 126000
    // for a time base of 1/90000. A sound track whose first stamp is 130500 then begins at 0.05 s.
    // Without a container start, the stream's own start is used.
    const auto originIn = [&](const AVStream* s) -> std::int64_t {
        if (origin != AV_NOPTS_VALUE) return av_rescale_q(origin, AV_TIME_BASE_Q, s->time_base);
        return s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    };
    d.startPts = originIn(stream);
    // The average rate comes first, then FFmpeg's guess: 30000/1001 pictures a second make a step
    // of about 0.0334 s.
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) d.frameStep = av_q2d(av_inv_q(rate));

    const AVCodec* audioCodec = nullptr;
    d.audioIndex = av_find_best_stream(d.format.get(), AVMEDIA_TYPE_AUDIO, -1, d.videoIndex, &audioCodec, 0);
    if (d.audioIndex >= 0 && audioCodec) {
        d.audio.reset(avcodec_alloc_context3(audioCodec));
        const AVStream* a = d.format->streams[d.audioIndex];
        if (!d.audio || avcodec_parameters_to_context(d.audio.get(), a->codecpar) < 0 ||
            avcodec_open2(d.audio.get(), audioCodec, nullptr) < 0) {
            // Sound that cannot be decoded does not fail the opening: the file is then treated as
            // having none.
            d.audio.reset();
            d.audioIndex = -1;
        } else {
            d.audioTimeBase = av_q2d(a->time_base);
            // Without a container start the sound takes the picture's origin, converted to its own
            // units. Its own start would erase the offset between the two.
            d.audioStartPts = origin != AV_NOPTS_VALUE ? originIn(a) : av_rescale_q(d.startPts, stream->time_base, a->time_base);
        }
    } else {
        d.audioIndex = -1;
    }
    // Until the audio is wanted its packets are not even read.
    if (d.audioIndex >= 0) d.format->streams[d.audioIndex]->discard = AVDISCARD_ALL;
}

VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const { return impl_->format->streams[impl_->videoIndex]->codecpar->width; }
int VideoDecoder::height() const { return impl_->format->streams[impl_->videoIndex]->codecpar->height; }

// The stored size is corrected for the pixel shape and the orientation; width() and height() are
// the size as stored.
std::pair<int, int> VideoDecoder::displaySize() const {
    return displayedSize(width(), height(), impl_->sampleAspect, impl_->orientation);
}

PictureOrientation VideoDecoder::orientation() const { return impl_->orientation; }

std::optional<double> VideoDecoder::durationHint() const {
    const AVStream* stream = impl_->format->streams[impl_->videoIndex];
    // The picture stream's own length is preferred, as the sound may run longer; the container's
    // figure is the second choice.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) return stream->duration * impl_->timeBase;
    const double d = ffmpeg::containerDuration(*impl_->format);
    if (std::isfinite(d) && d > 0) return d;
    return std::nullopt;
}

bool VideoDecoder::hasAudio() const { return impl_->audioIndex >= 0; }
bool VideoDecoder::usesHardware() const { return impl_->hardware; }
bool VideoDecoder::isHap() const { return impl_->hap.has_value(); }
long VideoDecoder::refusedHapFrames() const { return impl_->hap ? impl_->hap->refused() : 0; }

void VideoDecoder::setAudioOutput(int rate, AudioSink sink) {
    impl_->resampler = rate > 0 ? std::make_unique<AudioResampler>(rate) : nullptr;
    impl_->audioSink = std::move(sink);
}

void VideoDecoder::setAudioEnabled(bool enabled) {
    Impl& d = *impl_;
    // Sound needs a decodable stream, a resampler and a sink, so setAudioOutput() has to come
    // first; otherwise the request counts as off.
    enabled = enabled && d.audioIndex >= 0 && d.resampler && d.audioSink;
    // Repeating the current state must not flush, which would cut into sound that is playing.
    if (enabled == d.audioEnabled) return;
    d.audioEnabled = enabled;
    if (d.audioIndex >= 0) d.format->streams[d.audioIndex]->discard = enabled ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // Packets were skipped while the sound was off, so what the codec and resampler still hold
    // does not join on to what comes next.
    if (d.audio) avcodec_flush_buffers(d.audio.get());
    if (d.resampler) d.resampler->reset();
}

// Runs within receive(), so the sink is called on the thread that asked for a picture. During a
// seek it also gets the sound between the key frame and the wanted instant; the time passed along
// tells them apart.
void VideoDecoder::Impl::feedAudio(const AVPacket& pkt) {
    if (!audioEnabled || !audio) return;
    if (avcodec_send_packet(audio.get(), &pkt) < 0) return; // a damaged packet: silence there
    while (avcodec_receive_frame(audio.get(), audioFrame.get()) == 0) {
        const std::int64_t pts = audioFrame->best_effort_timestamp;
        // Seconds from the common origin: stamp 130500 with origin 126000 in units of 1/90000
        // gives 0.05. A frame without a stamp is marked with -1.
        const double time = pts == AV_NOPTS_VALUE ? -1.0 : (pts - audioStartPts) * audioTimeBase;
        const auto samples = resampler->convert(*audioFrame);
        if (!samples.empty()) audioSink(samples, time);
        av_frame_unref(audioFrame.get());
    }
}

// Makes a picture the compositor can take, in order: download, conversion, turning, timing.
// `picture` stays the caller's. A null result means that a step failed, and receive() goes on to
// the next picture.
std::unique_ptr<VideoFrame> VideoDecoder::Impl::finish(AVFrame* picture) {
    AVFrame* source = picture;
    // The format is tested as well, because pickHardwareFormat() may have settled on software
    // frames although a device is set.
    if (hardware && picture->format == hwFormat) {
        av_frame_unref(downloaded.get());
        if (av_hwframe_transfer_data(downloaded.get(), picture, 0) < 0) return nullptr;
        // The transfer moves pixels only; the colour tags that conversion() reads have to be
        // copied separately.
        av_frame_copy_props(downloaded.get(), picture);
        source = downloaded.get();
    }
    // A picture with alpha keeps it to the compositor: it goes as RGBA, the
    // one form of a video picture with an alpha channel.
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source->format));
    const bool alpha = description && (description->flags & AV_PIX_FMT_FLAG_ALPHA);
    const bool rgba = options.route == PixelRoute::Rgba || alpha;
    // Turned a quarter, 4:2:2 chroma would no longer fit the surface program.
    const bool direct = (!rgba && isPlanarYuv8(source->format) && canOrientFrame(source->format, orientation)) ||
                        (rgba && source->format == AV_PIX_FMT_RGBA && canOrientFrame(source->format, orientation));
    AVFrame* out = av_frame_alloc();
    if (!out) return nullptr;
    if (direct) {
        // Shares the decoder's buffers by reference, without copying pixels.
        av_frame_ref(out, source);
    } else {
        // Anything else becomes yuv420p (or RGBA on that route) here, once.
        const AVPixelFormat target = rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
        // sws_getCachedContext either reuses the context it is given or frees it, so the pointer
        // must give up ownership first.
        sws.reset(sws_getCachedContext(sws.release(), source->width, source->height, static_cast<AVPixelFormat>(source->format),
                                       source->width, source->height, target, SWS_BILINEAR, nullptr, nullptr, nullptr));
        // Rows are aligned to 32 bytes, here and in av_image_fill_arrays below; both must use the
        // same figure. A 1920x1080 picture in yuv420p takes 3110400 bytes.
        const int size = av_image_get_buffer_size(target, source->width, source->height, 32);
        if (!sws || size <= 0) {
            av_frame_free(&out);
            return nullptr;
        }
        if (!convertedPool || convertedSize != size) {
            convertedPool.reset(av_buffer_pool_init(static_cast<std::size_t>(size), nullptr));
            convertedSize = size;
        }
        // One pooled buffer carries all the planes. Freeing the frame returns it to the pool for a
        // later picture.
        out->buf[0] = av_buffer_pool_get(convertedPool.get());
        if (!out->buf[0]) {
            av_frame_free(&out);
            return nullptr;
        }
        av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, target, source->width, source->height, 32);
        out->format = target;
        out->width = source->width;
        out->height = source->height;
        av_frame_copy_props(out, source);
        sws_scale(sws.get(), source->data, source->linesize, 0, source->height, out->data, out->linesize);
    }
    if (!orientation.identity()) {
        // The turned picture is a new frame, so the unturned one is freed whether or not the
        // turning worked.
        AVFrame* upright = orientFrame(*out, orientation);
        av_frame_free(&out);
        if (!upright) return nullptr;
        out = upright;
    }
    // The VideoFrame owns `out` from here on and frees it in its destructor.
    auto frame = std::make_unique<VideoFrame>(out);
    const std::int64_t pts = picture->best_effort_timestamp;
    // With origin 126000 and units of 1/90000, stamp 306000 is shown at 2.0 s.
    frame->time = pts == AV_NOPTS_VALUE ? picturesDecoded * frameStep : (pts - startPts) * timeBase;
    const double duration = picture->pkt_duration > 0 ? picture->pkt_duration * timeBase : frameStep;
    // seekExact() finds the picture covering an instant by its duration, so a zero is replaced by
    // the frame step.
    frame->duration = duration > 0 ? duration : frameStep;
    return frame;
}

// The counterpart of finish() for packets that bypass the codec, so it keeps the picture counters
// itself. The packet stays the caller's to release; null means that the reader did not take it.
std::unique_ptr<VideoFrame> VideoDecoder::Impl::readHapBlocks() {
    auto frame = hap->read(*packet);
    if (!frame) return nullptr;
    ++picturesDecoded;
    packetsWithoutPicture = 0;
    // HAP pictures are not reordered, so the decoding time can stand in for a missing display
    // time.
    const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // The count already includes this picture, hence the minus one: without time stamps the first
    // is at 0.
    frame->time = pts == AV_NOPTS_VALUE ? (picturesDecoded - 1) * frameStep : (pts - startPts) * timeBase;
    const double duration = packet->duration > 0 ? packet->duration * timeBase : frameStep;
    frame->duration = duration > 0 ? duration : frameStep;
    return frame;
}

// Returns the next picture, or null with `ended` set. The codec is emptied before another packet
// is read, so it has room for the packet that follows.
std::unique_ptr<VideoFrame> VideoDecoder::Impl::receive() {
    while (true) {
        const int got = avcodec_receive_frame(video.get(), decoded.get());
        if (got == 0) {
            ++picturesDecoded;
            packetsWithoutPicture = 0;
            auto frame = finish(decoded.get());
            av_frame_unref(decoded.get());
            if (frame) return frame;
            // A picture that could not be converted is left out, but still counts as decoded.
            continue;
        }
        if (got == AVERROR_EOF) {
            ended = true;
            return nullptr;
        }
        if (got != AVERROR(EAGAIN)) {
            // A damaged picture: go on with the next packet.
            if (hardware && picturesDecoded == 0) {
                // The hardware took the stream but cannot decode it.
                openVideoCodec(false);
                // The packets read so far went to the hardware codec, so the file is read again
                // from its start. The seek also clears `draining`, which lets the loop go on
                // reading.
                seekTo(0.0);
            }
        }
        // After the null packet, anything other than a picture means that nothing more will come.
        if (draining) {
            ended = true;
            return nullptr;
        }
        const int read = av_read_frame(format.get(), packet.get());
        if (read == AVERROR(EAGAIN)) continue;
        // Has to come before the test for the end, or a stalled medium would pass for a file that
        // is over.
        if (read < 0) checkStall();
        if (read < 0) {
            // A damaged stretch: the demuxer finds its feet again further on,
            // unless the file itself has ended (or was cut short).
            const bool atEnd = read == AVERROR_EOF || !format->pb || avio_feof(format->pb) ||
                               ++readErrorsInARow > kMaxReadErrorsInARow;
            // Reads again without ending the stream; kMaxReadErrorsInARow keeps this from going on
            // forever.
            if (!atEnd) continue;
            draining = true;
            // The null packet releases the pictures the codec was still holding back for
            // reordering; the following turns of the loop return them.
            avcodec_send_packet(video.get(), nullptr);
            continue;
        }
        readErrorsInARow = 0;
        // A camera whose key frames come seconds apart still sends.
        if (liveWatch) liveWatch->progressed();
        if (packet->stream_index == videoIndex && hapBlocksWanted()) {
            auto frame = readHapBlocks();
            av_packet_unref(packet.get());
            if (frame) return frame;
            if (picturesDecoded == 0 && ++packetsWithoutPicture > kMaxPacketsWithoutPicture)
                throw VideoDecodeError("aucune image décodable");
            continue;
        }
        if (packet->stream_index == videoIndex) {
            if (avcodec_send_packet(video.get(), packet.get()) < 0) ++packetsWithoutPicture;
            // The limit applies only until the first picture. Later gaps count as local damage and
            // are decoded past.
            if (picturesDecoded == 0 && ++packetsWithoutPicture > kMaxPacketsWithoutPicture) {
                av_packet_unref(packet.get());
                throw VideoDecodeError("aucune image décodable");
            }
        } else if (packet->stream_index == audioIndex) {
            // Sound is passed on in file order, while the loop is still looking for a picture.
            feedAudio(*packet);
        }
        av_packet_unref(packet.get());
    }
}

// Null means the end, and stays so until a seek or rewind. A stream that ends without a single
// picture throws instead of passing for an empty clip.
std::unique_ptr<VideoFrame> VideoDecoder::next() {
    Impl& d = *impl_;
    if (d.ended) return nullptr;
    auto frame = d.receive();
    if (!frame && d.picturesDecoded == 0) throw VideoDecodeError("aucune image décodable");
    return frame;
}

// Needed after every change of position: old reference pictures would spoil the new ones, and a
// drained codec takes no packets until it is flushed. The hardware choice and the picture count
// are kept.
void VideoDecoder::Impl::flushCodecs() {
    avcodec_flush_buffers(video.get());
    if (audio) avcodec_flush_buffers(audio.get());
    if (resampler) resampler->reset();
    draining = false;
    ended = false;
}

bool VideoDecoder::Impl::seekTo(double seconds) {
    // With origin 126000 and units of 1/90000, 2.0 s becomes 306000. Negative times are taken as
    // 0.
    const auto target = startPts + static_cast<std::int64_t>(std::floor(std::max(0.0, seconds) / timeBase));
    // The target is also the upper bound, so the demuxer looks for a key frame at or before it,
    // from which decoding can reach the instant.
    int code = avformat_seek_file(format.get(), videoIndex, std::numeric_limits<std::int64_t>::min(), target, target,
                                  AVSEEK_FLAG_BACKWARD);
    if (code < 0) code = av_seek_frame(format.get(), videoIndex, target, AVSEEK_FLAG_BACKWARD);
    // The last resort is the start of the file, from which the target can still be reached by
    // decoding. The codecs are flushed even when this fails too.
    if (code < 0) code = avformat_seek_file(format.get(), -1, std::numeric_limits<std::int64_t>::min(), 0, 0, 0);
    flushCodecs();
    return code >= 0;
}

std::unique_ptr<VideoFrame> VideoDecoder::seekExact(double seconds) {
    Impl& d = *impl_;
    // Containers index key frames by decoding time, which runs ahead of the
    // picture's time when pictures are reordered: a seek can land on a key
    // frame shown after the instant. Then it starts again from further back.
    double backoff = 0.0;
    for (int attempt = 0;; ++attempt) {
        const double from = std::max(0.0, seconds - backoff);
        d.seekTo(from);
        // Decode from the key frame up to the picture that covers `seconds`;
        // a quarter of a frame of tolerance absorbs rounded time stamps.
        std::unique_ptr<VideoFrame> previous;
        while (auto frame = d.receive()) {
            // At 25 pictures a second the tolerance is 0.01 s: for an instant of 2.00, a picture
            // stamped 2.005 still counts as covering it, while one at 2.02 is past it and the
            // previous one is returned.
            if (frame->time > seconds + 0.25 * std::min(frame->duration, d.frameStep)) {
                if (!previous && from > 0.0 && attempt < 6) break; // landed late
                // The wanted instant lies before the first picture, or between
                // this one and the one before.
                return previous ? std::move(previous) : std::move(frame);
            }
            previous = std::move(frame);
            // The small margin settles exact boundaries: a picture from 1.96 to 2.00 does not
            // cover 2.00, so the one that starts there is returned.
            if (previous->time + previous->duration > seconds + 1e-6) return previous;
        }
        // The stream ended before the instant, so its last picture stands: asking for 10 s of a
        // clip of 9.5 s shows its end.
        if (previous) return previous;
        // Nothing can lie before the start, and after seven tries the search gives up.
        if (from <= 0.0 || attempt >= 6) return nullptr;
        // At 25 pictures a second the steps back are 0.5, 1, 2, 4, 8 and 16 s; at 10 a second they
        // begin at 0.8 s.
        backoff = backoff > 0.0 ? 2.0 * backoff : std::max(0.5, 8.0 * d.frameStep);
    }
}

void VideoDecoder::rewind() { impl_->seekTo(0.0); }

bool VideoDecoder::atEnd() const { return impl_->ended; }

// Nothing is predicted from a non-reference picture, so these can be left out without harming the
// others.
void VideoDecoder::setSkipDisposable(bool skip) { impl_->video->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT; }

std::unique_ptr<VideoFrame> VideoDecoder::frameAtPlayingTime(double seconds, bool loop) {
    // A time that is not finite is taken as 0, as is a negative one.
    seconds = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (loop) {
        // One pass lasts until the end of its last picture, as the player loops.
        double length = durationHint().value_or(0.0);
        if (!(length > 0)) {
            // With no stated length the whole file is decoded once to measure it, which can take
            // long; seekExact() then moves back from the end.
            rewind();
            while (auto frame = next()) length = std::max(length, frame->time + frame->duration);
        }
        // In a loop of 10 s, 23.5 s shows the picture at 3.5 s.
        if (length > 0) seconds = std::fmod(seconds, length);
    }
    return seekExact(seconds);
}

// ---- VideoFrame ----

VideoFrame::VideoFrame(AVFrame* frame) : frame_(frame) {
    // finish() brings pictures to RGBA or planar YUV before they get here, so one test tells the
    // two apart.
    planar_ = frame->format != AV_PIX_FMT_RGBA;
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))) {
        chromaShiftX_ = d->log2_chroma_w;
        chromaShiftY_ = d->log2_chroma_h;
    }
}

// Either `frame_` or `blocks_` holds the picture, and the getters choose by whether `frame_` is
// null. Block pictures have no planes and no strides.
VideoFrame::VideoFrame(BlockPicture blocks) : frame_(nullptr), blocks_(std::move(blocks)) { planar_ = false; }

VideoFrame::~VideoFrame() { av_frame_free(&frame_); }

int VideoFrame::width() const { return frame_ ? frame_->width : blocks_->width; }
int VideoFrame::height() const { return frame_ ? frame_->height : blocks_->height; }
const std::uint8_t* VideoFrame::plane(int i) const { return frame_ ? frame_->data[i] : nullptr; }
int VideoFrame::stride(int i) const { return frame_ ? frame_->linesize[i] : 0; }

int VideoFrame::planeWidth(int i) const {
    // Negating before and after the shift rounds up: a width of 1921 with a shift of 1 gives 961
    // chroma columns, where a plain shift would lose the last one.
    return i == 0 ? width() : -((-width()) >> chromaShiftX_);
}

int VideoFrame::planeHeight(int i) const {
    return i == 0 ? height() : -((-height()) >> chromaShiftY_);
}

// Builds the YUV to RGB conversion from the picture's colour tags. RGBA and block pictures need
// none and get the default value.
YuvConversion VideoFrame::conversion() const {
    YuvConversion c;
    if (!planar_) return c;
    // Standard-definition pictures without a tag are BT.601, the rest BT.709.
    double kr = 0.2126, kb = 0.0722;
    switch (frame_->colorspace) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC: kr = 0.299, kb = 0.114; break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: kr = 0.2627, kb = 0.0593; break;
    case AVCOL_SPC_BT709: break;
    default:
        // Untagged pictures are judged by height: 576 rows still count as standard definition, 720
        // do not.
        if (frame_->height <= 576) kr = 0.299, kb = 0.114;
        break;
    }
    // The YUVJ formats mean full range by themselves, even when the range tag is missing.
    const bool full = frame_->color_range == AVCOL_RANGE_JPEG || frame_->format == AV_PIX_FMT_YUVJ420P ||
                      frame_->format == AV_PIX_FMT_YUVJ422P || frame_->format == AV_PIX_FMT_YUVJ444P;
    const double kg = 1.0 - kr - kb;
    // Limited-range luma runs from 16 to 235, which is 219 steps, and chroma from 16 to 240, which
    // is 224; these factors stretch them to the full scale. Luma is multiplied by about 1.164.
    const double ys = full ? 1.0 : 255.0 / 219.0;
    const double cs = full ? 1.0 : 255.0 / 224.0;
    // The coefficients follow from kr and kb alone, as the three weights add up to 1. For
    // limited-range BT.709, V adds about 1.793 times its value to red.
    const double rv = 2.0 * (1.0 - kr) * cs;
    const double bu = 2.0 * (1.0 - kb) * cs;
    const double gu = -2.0 * kb * (1.0 - kb) / kg * cs;
    const double gv = -2.0 * kr * (1.0 - kr) / kg * cs;
    // Columns: the Y, U and V contributions to (R, G, B).
    c.matrix = {static_cast<float>(ys), static_cast<float>(ys), static_cast<float>(ys),
                0.0f, static_cast<float>(gu), static_cast<float>(bu),
                static_cast<float>(rv), static_cast<float>(gv), 0.0f};
    // Black level and neutral chroma on a scale of 0 to 1: limited-range black is 16 of 255, and
    // chroma is centred on 128 in both ranges.
    c.offset = {full ? 0.0f : 16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f};
    return c;
}

} // namespace velmora
