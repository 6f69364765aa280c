#pragma once

// The remote control's settings. They describe the rig (which port the
// lighting desk sends to, whether it sits on the local network), not the
// show, so they live in the per-user store under "velmora:osc" and not in
// the project file.
//
// Threading: plain values and functions.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kOscSettingsKey = "velmora:osc";
inline constexpr int kDefaultOscPort = 9000;
inline constexpr int kMinOscPort = 1;
inline constexpr int kMaxOscPort = 65535;

struct OscSettings {
    bool enabled = false;
    int port = kDefaultOscPort;
    bool localNetwork = false; // listen beyond this computer

    friend bool operator==(const OscSettings&, const OscSettings&) = default;
};

// Unreadable text, or fields of the wrong kind, fall back field by field to
// the defaults; a port out of range reads as the default port.
OscSettings readOscSettings(std::string_view json);
std::string writeOscSettings(const OscSettings& settings);

// `--osc-port N` or `--osc-port=N` among the program's arguments: the port
// for this run only. `error` is set (a French sentence) when the option is
// there without a valid port.
struct OscPortOption {
    std::optional<int> port;
    std::optional<std::string> error;
};
OscPortOption oscPortOption(int argc, const char* const* argv);

} // namespace velmora
