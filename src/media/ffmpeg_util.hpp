#pragma once
// Shared FFmpeg plumbing for the media library: owning handles, error text,
// and the library's log level. Internal to src/media (the FFmpeg headers do
// not leak into the public headers).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace velmora::ffmpeg {

// FFmpeg prints its own diagnostics to stderr by default; the program reports
// failures in its own words, so they are silenced once per process.
void silenceLogs();

std::string errorText(int code);

// The custom I/O context of a container read from memory, with its buffer.
struct MemoryIo;
struct MemoryIoFreer {
    void operator()(MemoryIo* io) const;
};

struct FormatCloser {
    // Set for a container read from memory. The demuxer reads through it until
    // it is closed, so it goes after the container.
    std::unique_ptr<MemoryIo, MemoryIoFreer> io;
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
// (with the error code in *error when given).
FormatPtr openInput(const std::string& path, int* error = nullptr);

// The same for a whole file's bytes in memory. The bytes are borrowed: they
// must outlive the returned context. A file in memory has no neighbours, so
// no other file or URL is ever opened on its behalf (playlists, references).
FormatPtr openInput(std::span<const std::uint8_t> bytes, int* error = nullptr);

// Seconds of the container or its longest stream; +infinity when unknown.
double containerDuration(const AVFormatContext& format);

} // namespace velmora::ffmpeg
