#pragma once

// Which live addresses may be opened, and how: a V4L2 device (/dev/videoN)
// or a network stream (srt://, udp://, rtp://, rtsp://). The address comes
// from a project file that may be someone else's, so only these are taken,
// and each is opened with FFmpeg's protocols limited to what it needs: never
// one that reads local files or chains other inputs. Pure: no FFmpeg here.

#include <string>
#include <string_view>
#include <variant>

namespace velmora {

enum class LiveTransport { Device, Srt, Udp, Rtp, Rtsp };

struct LiveAddress {
    LiveTransport transport = LiveTransport::Udp;
    std::string url;
    // FFmpeg's protocol_whitelist for it ("none" for a device, which FFmpeg
    // opens itself).
    std::string protocols;
    // The demuxer to use without probing ("mpegts" for the streams that
    // carry it, the device's or the session's own otherwise).
    std::string demuxer;
    // It waits for a sender (a listener) rather than calling one: waiting
    // long for the first bytes is no failure.
    bool passive = false;
};

// An address that may be opened, or the French reason it may not.
using LiveAddressCheck = std::variant<LiveAddress, std::string>;
LiveAddressCheck checkLiveAddress(std::string_view url);

// Examples shown beside the address field.
inline constexpr const char* kLiveAddressExamples =
    "srt://192.168.1.20:9000 · srt://:9000?mode=listener · udp://@:5000 · rtp://@:5004 · rtsp://camera.local/flux · /dev/video0";

} // namespace velmora
