#include "media/ffmpeg_util.hpp"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <limits>
#include <mutex>

namespace velmora::ffmpeg {

void silenceLogs() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FormatPtr openInput(const std::string& path, int* error) {
    silenceLogs();
    AVFormatContext* raw = nullptr;
    int code = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (code < 0) {
        if (error) *error = code;
        return nullptr;
    }
    FormatPtr format(raw);
    code = avformat_find_stream_info(format.get(), nullptr);
    if (code < 0) {
        if (error) *error = code;
        return nullptr;
    }
    return format;
}

double containerDuration(const AVFormatContext& format) {
    if (format.duration != AV_NOPTS_VALUE && format.duration >= 0)
        return static_cast<double>(format.duration) / AV_TIME_BASE;
    double longest = 0.0;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream* s = format.streams[i];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) longest = std::max(longest, static_cast<double>(s->duration) * av_q2d(s->time_base));
    }
    return longest > 0.0 ? longest : std::numeric_limits<double>::infinity();
}

} // namespace velmora::ffmpeg
