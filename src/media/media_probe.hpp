#pragma once
// Reads what a media file holds without decoding it: its duration and whether
// it has playable audio or video. Safe to call from any thread.

#include <optional>
#include <string>

namespace velmora {

struct MediaInfo {
    double duration = 0.0;  // seconds; +infinity when the file does not tell
    bool hasAudio = false;  // an audio stream this build can decode
    bool hasVideo = false;  // a moving-picture stream (cover art does not count)
};

// Null when the file cannot be opened as media, or holds neither audio nor
// video that could be played.
std::optional<MediaInfo> probeMedia(const std::string& path);

} // namespace velmora
