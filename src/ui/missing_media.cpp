/*
 * Checks on disk whether the files a scene names exist, and lets the user replace a missing one.
 * The search opens a dialog in the nearest surviving folder, turns the choice into a source
 * action, adds those for other missing files, and dispatches them together.
 */
#include "ui/missing_media.hpp"

#include "media/media_kind.hpp"
#include "scene/missing_files.hpp"
#include "scene/scene_factories.hpp"

#include <QDir>
#include <QFileInfo>

#include <variant>
#include <vector>

namespace velmora {

bool pathExists(const std::string& path) { return !path.empty() && QFileInfo::exists(QString::fromStdString(path)); }

bool sourceFileMissing(const SurfaceSource& source) {
    // An empty path counts as missing here, because pathExists() returns false for it.
    return (source.kind == SourceKind::Video || source.kind == SourceKind::Image) && !pathExists(source.path);
}

bool missingFileOf(const Scene& scene, const QString& surfaceName) {
    const std::string name = surfaceName.toStdString();
    for (const auto& s : scene.surfaces) {
        const bool maskMissing = s->mask && s->mask->kind == MaskKind::File && !pathExists(s->mask->path);
        // Several surfaces may share a name, so one with its files in place does not end the
        // search.
        if (s->name == name && (sourceFileMissing(*s->source) || maskMissing)) return true;
    }
    return false;
}

QString lastFolderOf(const std::string& path) {
    QString folder = QFileInfo(QString::fromStdString(path)).path();
    // Up to the first folder that is still there (the root always is).
    while (!QFileInfo(folder).isDir()) {
        // With only /a left, /a/b/c.mp4 starts at /a/b and climbs to /a.
        const QString up = QFileInfo(folder).path();
        // A folder that is its own parent ends the climb; otherwise the loop would never finish
        // when no level exists.
        if (up == folder) return QString();
        folder = up;
    }
    return folder;
}

std::optional<QString> searchMissingFile(SceneStore& store, FileDialogs& dialogs, QWidget* parent, const std::string& surfaceId) {
    // Reads the store's current scene at each call, so the check after the dialog does not rely on
    // the earlier record.
    const auto surfaceOf = [&]() -> SurfacePtr {
        for (const auto& s : store.scene()->surfaces) {
            if (s->id == surfaceId) return s;
        }
        return nullptr;
    };
    const SurfacePtr surface = surfaceOf();
    if (!surface || !sourceFileMissing(*surface->source)) return std::nullopt;
    const std::string oldPath = surface->source->path;
    const QString title = QStringLiteral("Rechercher « %1 »").arg(QString::fromStdString(surface->source->name));
    const auto chosen =
        dialogs.openPathIn(parent, title, {QStringLiteral("Vidéo ou image"), sourceDialogExtensions()}, lastFolderOf(oldPath));
    // The surface may have gone while the dialog was open.
    if (!chosen || !surfaceOf()) return std::nullopt;
    const std::string newPath = chosen->toStdString();
    std::vector<Action> found;
    switch (mediaKindOf(*chosen)) {
    case MediaKind::Video: found.push_back(action::SetSurfaceSource{surfaceId, videoSource(newPath)}); break;
    case MediaKind::Image: found.push_back(action::SetSurfaceSource{surfaceId, imageSource(newPath)}); break;
    // Returning here leaves the scene untouched, and guarantees that found holds a source action
    // when front() is read below.
    case MediaKind::Unknown:
        return QString::fromStdString(fileNameOf(newPath)) + QStringLiteral(" : type de fichier non reconnu (vidéo ou image attendue).");
    }
    // The others with it, as one undo step that takes the whole search back.
    // Surfaces that showed the same file take the file as chosen.
    const SurfaceSource chosenSource = std::get<action::SetSurfaceSource>(found.front()).source;
    for (Action& a : relocateMissingFiles(*store.scene(), oldPath, newPath, pathExists)) {
        if (auto* set = std::get_if<action::SetSurfaceSource>(&a)) {
            // This surface's action is already first in the list; a second one could replace the
            // user's choice.
            if (set->surfaceId == surfaceId) continue;
            // The whole source is copied, so these surfaces also get the kind detected from the
            // chosen file.
            if (set->source.path == newPath) set->source = chosenSource;
        }
        found.push_back(std::move(a));
    }
    store.dispatchAsOne(found);
    return std::nullopt;
}

} // namespace velmora
