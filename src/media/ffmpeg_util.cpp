#include "media/ffmpeg_util.hpp"

#include "media/guarded_file.hpp"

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

struct CustomIo {
    // A container read from memory: its bytes, and a position that may lie
    // past the end, as a file's may (reads there find the end).
    std::span<const std::uint8_t> bytes;
    std::int64_t position = 0;
    // A container read from a file.
    std::unique_ptr<GuardedFile> file;
    std::unique_ptr<InputGuard> ownGuard;
    AVIOContext* context = nullptr;

    ~CustomIo() {
        if (!context) return;
        // FFmpeg may have replaced the buffer given at creation with one of its own.
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

void CustomIoFreer::operator()(CustomIo* io) const { delete io; }

namespace {

constexpr int kCustomIoBufferSize = 32 * 1024;

int readMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto& io = *static_cast<CustomIo*>(opaque);
    const auto length = static_cast<std::int64_t>(io.bytes.size());
    if (size <= 0 || io.position >= length) return AVERROR_EOF;
    const auto count = static_cast<int>(std::min<std::int64_t>(size, length - io.position));
    std::memcpy(buffer, io.bytes.data() + io.position, static_cast<std::size_t>(count));
    io.position += count;
    return count;
}

// Offsets come from the file being read, so they may be anything.
std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
    auto& io = *static_cast<CustomIo*>(opaque);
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

// GuardedFile's negative errno values are FFmpeg's AVERROR codes.
int readFile(void* opaque, std::uint8_t* buffer, int size) {
    auto& io = *static_cast<CustomIo*>(opaque);
    if (size <= 0) return AVERROR_EOF;
    const long got = io.file->read(buffer, static_cast<std::size_t>(size));
    if (got == 0) return AVERROR_EOF;
    if (got == -EINTR) return AVERROR_EXIT;
    return static_cast<int>(got);
}

std::int64_t seekFile(void* opaque, std::int64_t offset, int whence) {
    auto& io = *static_cast<CustomIo*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return io.file->size().value_or(AVERROR(ENOSYS));
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    return io.file->seek(offset, whence);
}

int guardInterrupted(void* opaque) { return opaque && static_cast<const InputGuard*>(opaque)->interrupted() ? 1 : 0; }

// Opens the container on `io` (given its AVIO context) and reads its stream
// information. `url` names the file for the demuxers that look at its name.
FormatPtr openOn(std::unique_ptr<CustomIo, CustomIoFreer> io, const char* url, AVDictionary** options, InputGuard* guard,
                 int* error) {
    const auto fail = [error](int code) {
        if (error) *error = code;
        return FormatPtr();
    };
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return fail(AVERROR(ENOMEM));
    raw->pb = io->context;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->interrupt_callback = interruptCallback(guard);
    int code = avformat_open_input(&raw, url, nullptr, options);
    if (code < 0) return fail(guard && guard->timedOut() ? AVERROR(ETIMEDOUT) : code); // FFmpeg freed the context
    FormatPtr format(raw, FormatCloser{std::move(io)});
    code = avformat_find_stream_info(format.get(), nullptr);
    // Probing stops quietly at a read that gives up; the file is not usable.
    if (guard && guard->timedOut()) return fail(AVERROR(ETIMEDOUT));
    if (code < 0) return fail(code);
    return format;
}

// Gives `io` its AVIO context; null when memory runs out.
std::unique_ptr<CustomIo, CustomIoFreer> makeIo(CustomIo* io, int (*read)(void*, std::uint8_t*, int),
                                                std::int64_t (*seek)(void*, std::int64_t, int)) {
    std::unique_ptr<CustomIo, CustomIoFreer> owned(io);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kCustomIoBufferSize));
    if (!buffer) return nullptr;
    owned->context = avio_alloc_context(buffer, kCustomIoBufferSize, 0, owned.get(), read, nullptr, seek);
    if (!owned->context) {
        av_free(buffer);
        return nullptr;
    }
    return owned;
}

} // namespace

AVIOInterruptCB interruptCallback(InputGuard* guard) { return AVIOInterruptCB{guardInterrupted, guard}; }

FormatPtr openInput(const std::string& path, int* error, InputGuard* guard) {
    silenceLogs();
    auto* io = new CustomIo{};
    if (!guard) {
        io->ownGuard = std::make_unique<InputGuard>();
        guard = io->ownGuard.get();
    }
    io->file = std::make_unique<GuardedFile>(path, *guard);
    if (!io->file->isOpen()) {
        if (error) *error = AVERROR(io->file->openError());
        delete io;
        return nullptr;
    }
    const bool seekable = io->file->regular();
    auto owned = makeIo(io, readFile, seekFile);
    if (!owned) {
        if (error) *error = AVERROR(ENOMEM);
        return nullptr;
    }
    if (!seekable) owned->context->seekable = 0;
    return openOn(std::move(owned), path.c_str(), nullptr, guard, error);
}

FormatPtr openInput(std::span<const std::uint8_t> bytes, int* error, InputGuard* guard) {
    silenceLogs();
    auto* io = new CustomIo{};
    io->bytes = bytes;
    auto owned = makeIo(io, readMemory, seekMemory);
    if (!owned) {
        if (error) *error = AVERROR(ENOMEM);
        return nullptr;
    }
    // No protocol at all for nested inputs.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    FormatPtr format = openOn(std::move(owned), nullptr, &options, guard, error);
    av_dict_free(&options);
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
