#pragma once
// Shared FFmpeg plumbing for the media library: owning handles, error text,
// and the library's log level. Internal to src/media (the FFmpeg headers do
// not leak into the public headers).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <string>

namespace velmora::ffmpeg {

// FFmpeg prints its own diagnostics to stderr by default; the program reports
// failures in its own words, so they are silenced once per process.
void silenceLogs();

std::string errorText(int code);

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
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

// Seconds of the container or its longest stream; +infinity when unknown.
double containerDuration(const AVFormatContext& format);

} // namespace velmora::ffmpeg
