#include "media/live_input.hpp"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

namespace velmora::ffmpeg {

namespace {

// Enough for a 1080p key frame and the tables around it; FFmpeg's default
// analysis of an MPEG-TS stream alone waits five seconds.
constexpr std::int64_t kProbeBytes = 2 * 1024 * 1024;
constexpr std::int64_t kAnalyseMicroseconds = 700'000;
// An IP camera that answers the connection but not the session.
constexpr const char* kRtspSocketTimeoutMicroseconds = "5000000";

int liveInterrupted(void* opaque) {
    auto& watch = *static_cast<LiveWatch*>(opaque);
    if (watch.guard.interrupted()) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (watch.format && watch.format->pb) {
        const std::int64_t bytes = watch.format->pb->bytes_read;
        if (bytes != watch.bytesSeen) {
            // A listener waits for its first bytes as long as it takes: that
            // is no loss, only a sender not started yet.
            if (bytes > 0) watch.lastProgress = now;
            watch.bytesSeen = bytes;
        }
        if (bytes <= 0) return 0;
    }
    const std::chrono::duration<double> quiet = now - watch.lastProgress;
    if (quiet.count() < watch.lossSeconds) return 0;
    watch.lost = true;
    return 1;
}

std::string openFailure(int code, const LiveAddress& address) {
    switch (code) {
    case AVERROR(ECONNREFUSED): return "Connexion refusée : aucun émetteur n'écoute à cette adresse.";
    case AVERROR(ENOENT): return "Périphérique introuvable.";
    case AVERROR(EACCES):
    case AVERROR(EPERM): return "Accès refusé au périphérique ou au flux.";
    case AVERROR(EBUSY): return "Le périphérique est déjà utilisé par un autre programme.";
    case AVERROR(EADDRINUSE): return "Ce port est déjà utilisé par un autre programme.";
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTUNREACH): return "Hôte injoignable.";
    case AVERROR(ETIMEDOUT): return "L'émetteur ne répond pas.";
    case AVERROR_PROTOCOL_NOT_FOUND: return "Protocole indisponible dans cette installation.";
    case AVERROR_INVALIDDATA: return "Le flux reçu n'est pas lisible.";
    default: break;
    }
    if (address.transport == LiveTransport::Device) return "Impossible d'ouvrir le périphérique vidéo.";
    return "Impossible d'ouvrir le flux (" + errorText(code) + ").";
}

} // namespace

FormatPtr openLive(const LiveAddress& address, LiveWatch& watch, std::string* error) {
    silenceLogs();
    const auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return FormatPtr();
    };
    static std::once_flag devices;
    std::call_once(devices, [] { avdevice_register_all(); });

    if (address.transport == LiveTransport::Device) {
        struct stat info {};
        if (::stat(address.url.c_str(), &info) != 0) return fail(errno == ENOENT ? "Périphérique introuvable." : "Accès refusé au périphérique.");
        if (!S_ISCHR(info.st_mode)) return fail("Ce chemin n'est pas un périphérique vidéo.");
    }
    const AVInputFormat* demuxer = av_find_input_format(address.demuxer.c_str());
    if (!demuxer) return fail("Protocole indisponible dans cette installation.");

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return fail("Mémoire insuffisante.");
    raw->interrupt_callback = AVIOInterruptCB{liveInterrupted, &watch};
    raw->probesize = kProbeBytes;
    raw->max_analyze_duration = kAnalyseMicroseconds;
    // The frame rate is not guessed from the first twenty pictures.
    raw->fps_probe_size = 0;
    raw->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    // A transport stream carries one picture a packet: the parser that
    // would look for where a picture ends holds each one back until the
    // next one starts, a whole frame late.
    if (address.demuxer == "mpegts") raw->flags |= AVFMT_FLAG_NOPARSE;
    watch.format = raw;
    watch.bytesSeen = -1;
    watch.lost = false;
    watch.progressed();

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", address.protocols.c_str(), 0);
    // Nothing nested may be opened by name either (playlists, references).
    av_dict_set(&options, "format_whitelist", address.demuxer.c_str(), 0);
    switch (address.transport) {
    case LiveTransport::Udp:
    case LiveTransport::Rtp:
        // A burst the reader cannot take is lost, not the end of the stream.
        av_dict_set(&options, "overrun_nonfatal", "1", 0);
        break;
    case LiveTransport::Rtsp: av_dict_set(&options, "timeout", kRtspSocketTimeoutMicroseconds, 0); break;
    case LiveTransport::Srt:
    case LiveTransport::Device: break;
    }
    int code = avformat_open_input(&raw, address.url.c_str(), demuxer, &options);
    av_dict_free(&options);
    if (code < 0) {
        watch.format = nullptr; // FFmpeg freed it
        if (watch.guard.interrupted() || watch.lost) return fail({});
        return fail(openFailure(code, address));
    }
    FormatPtr format(raw, FormatCloser{});
    code = avformat_find_stream_info(format.get(), nullptr);
    if (watch.guard.interrupted() || watch.lost) {
        watch.format = nullptr;
        return fail({});
    }
    if (code < 0) {
        watch.format = nullptr;
        return fail(openFailure(code, address));
    }
    return format;
}

} // namespace velmora::ffmpeg
