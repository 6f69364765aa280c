/*
 * Judges an address by its text alone and, when it is accepted, fills in the transport, protocol
 * list and demuxer that openLive hands to FFmpeg. Checks go from general to specific: empty text,
 * spaces or control characters, the device path, the scheme, then host and port. The first one
 * that fails returns its French message as the variant's string; an accepted address keeps its URL
 * exactly as typed.
 */
#include "media/live_address.hpp"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

constexpr const char* kAccepted = "Adresses acceptées : srt://, udp://, rtp://, rtsp:// ou un périphérique /dev/videoN.";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool allDigits(std::string_view text) {
    // std::all_of is true on empty text, so the emptiness test is what refuses a bare
    // "/dev/video".
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// host:port, [v6]:port, @:port or :port (any address); the port is needed
// unless the protocol has a default one.
bool hasValidAuthority(std::string_view rest, bool portRequired) {
    // Path and query go first, so that a colon in them is not taken for the port's:
    // ":9000?mode=listener" leaves ":9000", hence port "9000".
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    std::string_view port;
    // Brackets are tried before the last colon because an IPv6 host holds colons itself: "[::1]"
    // would otherwise yield the port "1]".
    if (const auto close = authority.rfind(']'); close != std::string_view::npos) {
        if (authority.front() != '[') return false;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return false;
        if (!after.empty()) port = after.substr(1);
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        port = authority.substr(colon + 1);
        if (colon == 0 && port.empty()) return false;
    } else if (authority.empty()) {
        return false;
    }
    if (port.empty()) return !portRequired;
    // Five digits at most keep std::stoi from throwing on overflow; 0 and 65536 to 99999 are left
    // to the range test.
    if (!allDigits(port) || port.size() > 5) return false;
    const int value = std::stoi(std::string(port));
    return value > 0 && value <= 65535;
}

} // namespace

LiveAddressCheck checkLiveAddress(std::string_view url) {
    if (url.empty()) return std::string("Aucune adresse saisie. ") + kAccepted;
    // Taken as unsigned char: where char is signed, the UTF-8 bytes of an accented letter would be
    // negative and count as control characters.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f || c == ' '; }))
        return std::string("L'adresse contient des espaces ou des caractères de contrôle.");

    constexpr std::string_view kDevice = "/dev/video";
    if (url.starts_with(kDevice)) {
        // Only the device nodes themselves: no other path under /dev.
        if (!allDigits(url.substr(kDevice.size())))
            return std::string("Ce chemin n'est pas un périphérique vidéo (attendu : /dev/video0, /dev/video1…).");
        return LiveAddress{LiveTransport::Device, std::string(url), "none", "video4linux2", true};
    }

    const auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0)
        return std::string("Adresse non reconnue : « ") + std::string(url) + " ». " + kAccepted;
    const std::string scheme = lower(url.substr(0, sep));
    const std::string_view rest = url.substr(sep + 3);

    LiveAddress address;
    address.url = std::string(url);
    bool portRequired = true;
    if (scheme == "srt") {
        address.transport = LiveTransport::Srt;
        address.protocols = "srt";
        address.demuxer = "mpegts";
        address.passive = lower(rest).find("mode=listener") != std::string::npos;
    } else if (scheme == "udp") {
        address.transport = LiveTransport::Udp;
        address.protocols = "udp";
        address.demuxer = "mpegts";
        address.passive = true;
    } else if (scheme == "rtp") {
        address.transport = LiveTransport::Rtp;
        // RTP travels over UDP sockets, so the whitelist has to name both.
        address.protocols = "rtp,udp";
        address.demuxer = "rtp";
        address.passive = true;
    } else if (scheme == "rtsp") {
        address.transport = LiveTransport::Rtsp;
        address.protocols = "rtsp,rtp,udp,tcp";
        address.demuxer = "rtsp";
        portRequired = false;
    } else {
        return std::string("Adresse refusée : le protocole « ") + scheme + " » n'est pas accepté pour une entrée en direct. " +
               kAccepted;
    }
    if (!hasValidAuthority(rest, portRequired))
        return std::string("Adresse incomplète : « ") + std::string(url) + " » (hôte et port attendus, par exemple " +
               scheme + "://192.168.1.20:9000).";
    return address;
}

} // namespace velmora
