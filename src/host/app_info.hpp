#pragma once

#include <string_view>

namespace velmora {

// The program's description of itself, fixed at build time. The version is
// also what the interface shows and what the cache refresh stamps, so every
// place that needs it reads it from here.
struct AppInfo {
    std::string_view productName;
    std::string_view version;
    std::string_view identifier;  // also the name of the per-user data folder
    std::string_view description;
    std::string_view mainWindowLabel;
    std::string_view mainWindowTitle;
    int mainWindowWidth;   // logical pixels, before the interface goes full screen
    int mainWindowHeight;
};

inline constexpr AppInfo appInfo{
    .productName = "Velmora Lumivex Lab",
    .version = "1.5.1",
    .identifier = "com.velmora.lumivex-lab",
    .description = "Lecture vidéo multi-surfaces avec déformation projective temps réel",
    .mainWindowLabel = "main",
    .mainWindowTitle = "Velmora",
    .mainWindowWidth = 1280,
    .mainWindowHeight = 800,
};

}  // namespace velmora
