#pragma once

// Media files a scene refers to that are not where it says: a project moved
// to another computer keeps its references (name and path), the window
// shows them as missing, and once the user finds one file the others are
// looked for beside it.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "scene/scene_store.hpp"
#include "ui/file_dialogs.hpp"

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace velmora {

// The label of the scene row's button that finds a missing file.
inline const QString kSearchLabel = QStringLiteral("Rechercher…");

bool pathExists(const std::string& path);

// A video or image source whose file is not there.
bool sourceFileMissing(const SurfaceSource& source);

// The surface named `surfaceName` refers to a media file or file mask that
// is missing (the banner names those already).
bool missingFileOf(const Scene& scene, const QString& surfaceName);

// The folder the file was last seen in, or the nearest folder above it that
// is still there.
QString lastFolderOf(const std::string& path);

// "Rechercher…": an open dialog in the missing file's last folder; the file
// chosen becomes the surface's source, and every other missing file of the
// scene found beside it (same folder, or same place in a moved show folder)
// is pointed there too. Returns an error to show when the chosen file is not
// a video or an image; nothing when the search was cancelled or the
// surface has no missing file.
std::optional<QString> searchMissingFile(SceneStore& store, FileDialogs& dialogs, QWidget* parent, const std::string& surfaceId);

} // namespace velmora
