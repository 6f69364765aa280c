/*
 * Opens a file's container and looks through its stream parameters for audio and video that can be
 * played, without decoding a packet.
 */
#include "media/media_probe.hpp"

#include "media/ffmpeg_util.hpp"

namespace velmora {

std::optional<MediaInfo> probeMedia(const std::string& path) {
    const ffmpeg::FormatPtr format = ffmpeg::openInput(path);
    if (!format) return std::nullopt;
    MediaInfo info;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        // A stream with no decoder in the linked FFmpeg counts for nothing, so a file holding only
        // such streams gives null.
        if (!avcodec_find_decoder(p->codec_id)) continue;
        // A sample rate or channel count of zero means the parameters were not found, and the
        // stream is not counted.
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->sample_rate > 0 && p->ch_layout.nb_channels > 0) info.hasAudio = true;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && p->width > 0 && p->height > 0 &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            info.hasVideo = true;
    }
    if (!info.hasAudio && !info.hasVideo) return std::nullopt;
    info.duration = ffmpeg::containerDuration(*format);
    return info;
}

} // namespace velmora
