#pragma once

// Link and timecode settings. They describe the rig (whether this machine
// joins the network's session, which input carries the timecode, where the
// show's 0 sits on it), so they live in the per-user store under
// "velmora:sync", never in the project file.
//
// Threading: plain values and functions.

#include "sync/timecode.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kSyncSettingsKey = "velmora:sync";

struct SyncSettings {
    bool link = false;
    bool chase = false;                       // "Suivre le timecode"
    std::optional<std::string> ltcDevice;     // none: the default input
    std::string ltcOffset = "00:00:00:00";    // the timecode at which the videos are at 0

    friend bool operator==(const SyncSettings&, const SyncSettings&) = default;
};

// Field by field: what is unreadable or of the wrong kind takes its default
// (an offset that is no timecode too).
SyncSettings readSyncSettings(std::string_view json);
std::string writeSyncSettings(const SyncSettings& settings);

// The offset in seconds at the rate read, counted as the timecode is;
// frames past the rate's count are taken as its last frame. Nothing when the text is no timecode.
std::optional<double> offsetSeconds(std::string_view offset, TimecodeRate rate);

} // namespace velmora
