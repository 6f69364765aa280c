#include "media/ffmpeg_util.hpp"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END
#include <cstring>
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

struct MemoryIo {
    std::span<const std::uint8_t> bytes;
    // May lie past the end, as a file's position may: reads there find the end.
    std::int64_t position = 0;
    AVIOContext* context = nullptr;

    ~MemoryIo() {
        if (!context) return;
        // FFmpeg may have replaced the buffer given at creation with one of its own.
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

void MemoryIoFreer::operator()(MemoryIo* io) const { delete io; }

namespace {

constexpr int kMemoryIoBufferSize = 32 * 1024;

int readMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto& io = *static_cast<MemoryIo*>(opaque);
    const auto length = static_cast<std::int64_t>(io.bytes.size());
    if (size <= 0 || io.position >= length) return AVERROR_EOF;
    const auto count = static_cast<int>(std::min<std::int64_t>(size, length - io.position));
    std::memcpy(buffer, io.bytes.data() + io.position, static_cast<std::size_t>(count));
    io.position += count;
    return count;
}

// Offsets come from the file being read, so they may be anything.
std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
    auto& io = *static_cast<MemoryIo*>(opaque);
    const auto length = static_cast<std::int64_t>(io.bytes.size());
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return length;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = io.position; break;
    case SEEK_END: base = length; break;
    default: return AVERROR(EINVAL);
    }
    if (offset > std::numeric_limits<std::int64_t>::max() - base || base + offset < 0) return AVERROR(EINVAL);
    io.position = base + offset;
    return io.position;
}

} // namespace

FormatPtr openInput(std::span<const std::uint8_t> bytes, int* error) {
    silenceLogs();
    const auto fail = [error](int code) {
        if (error) *error = code;
        return FormatPtr();
    };
    std::unique_ptr<MemoryIo, MemoryIoFreer> io(new MemoryIo{bytes});
    auto* buffer = static_cast<unsigned char*>(av_malloc(kMemoryIoBufferSize));
    if (!buffer) return fail(AVERROR(ENOMEM));
    io->context = avio_alloc_context(buffer, kMemoryIoBufferSize, 0, io.get(), readMemory, nullptr, seekMemory);
    if (!io->context) {
        av_free(buffer);
        return fail(AVERROR(ENOMEM));
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return fail(AVERROR(ENOMEM));
    raw->pb = io->context;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // No protocol at all for nested inputs.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    int code = avformat_open_input(&raw, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (code < 0) return fail(code);  // FFmpeg freed the context; `io` goes here
    FormatPtr format(raw, FormatCloser{std::move(io)});
    code = avformat_find_stream_info(format.get(), nullptr);
    if (code < 0) return fail(code);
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
