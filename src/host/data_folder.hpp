#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

namespace velmora {

// The per-user data folder: the folder named by LOCALAPPDATA joined with the
// application identifier when that variable is set and not empty, otherwise
// the platform's generic per-user data location joined with the identifier
// (e.g. ~/.local/share/com.velmora.lumivex-lab). Empty when neither can be
// determined. The folder is not created here.
std::filesystem::path dataFolder();

// A folder of the media cache (the one the version refresh empties), e.g.
// "soundtracks"; empty when there is no data folder.
std::filesystem::path mediaCacheFolder(std::string_view name);

// The folder of compiled GL programs (emptied by the version refresh too);
// empty when there is no data folder.
std::filesystem::path shaderCacheFolder();

// Lossless conversions between Qt's and the standard library's path types for
// the names this program produces (the platform's file-name encoding on POSIX,
// UTF-16 on Windows).
std::filesystem::path toFilesystemPath(const QString& path);
QString toQString(const std::filesystem::path& path);

}  // namespace velmora
