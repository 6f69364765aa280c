#pragma once
// Shared FFmpeg plumbing for the media library: owning handles, error text,
// and the library's log level. Internal to src/media (the FFmpeg headers do
// not leak into the public headers).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "media/input_guard.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace velmora::ffmpeg {

// FFmpeg prints its own diagnostics to stderr by default; the program reports
// failures in its own words, so they are silenced once per process.
void silenceLogs();

std::string errorText(int code);

// The custom I/O context of a container (read from memory, or from a file
// through a GuardedFile), with its buffer and its default guard.
struct CustomIo;
struct CustomIoFreer {
    void operator()(CustomIo* io) const;
};

struct FormatCloser {
    // The demuxer reads through it until it is closed, so it goes after the
    // container.
    std::unique_ptr<CustomIo, CustomIoFreer> io;
    void operator()(AVFormatContext* c) {
        avformat_close_input(&c);
        io.reset();
    }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// Opens the container and reads its stream information; null on failure
// (with the error code in *error when given: AVERROR(ETIMEDOUT) when the file
// stopped answering). The file is read through a GuardedFile and the
// container's interrupt callback polls `guard`, which must outlive the
// context; without one, a guard of the context's own (default stall time,
// never interrupted) is used.
FormatPtr openInput(const std::string& path, int* error = nullptr, InputGuard* guard = nullptr);

// The same for a whole file's bytes in memory. The bytes are borrowed: they
// must outlive the returned context. A file in memory has no neighbours, so
// no other file or URL is ever opened on its behalf (playlists, references).
FormatPtr openInput(std::span<const std::uint8_t> bytes, int* error = nullptr, InputGuard* guard = nullptr);

// The interrupt callback polling `guard` (which may be null: never).
AVIOInterruptCB interruptCallback(InputGuard* guard);

// Seconds of the container or its longest stream; +infinity when unknown.
double containerDuration(const AVFormatContext& format);

} // namespace velmora::ffmpeg
