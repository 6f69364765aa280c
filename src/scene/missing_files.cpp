/*
 * Finds the surfaces whose media or mask file no longer exists, then reports them, clears the
 * references, or builds actions that point them to new paths. One walk, forEachMissing, decides
 * what counts as gone, and the operations built on it differ in the callback they hand it. The
 * scene is not modified here: clearing goes out through `dispatch`, and relocation returns its
 * actions for the caller to apply.
 */
#include "scene/missing_files.hpp"

#include <filesystem>
#include <vector>

namespace velmora {
namespace {

std::string quoteNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += "« " + names[i] + " »";
    }
    return out;
}

// Turns every exception from the query into "not there", including the std::bad_function_call that
// an empty `exists` throws. A failed query therefore counts as a deleted file, and
// checkMissingFiles clears the reference.
bool safeExists(const PathExists& exists, const std::string& path) {
    try {
        return exists(path);
    } catch (...) {
        return false;
    }
}

bool hasMediaFile(const SurfaceSource& source) {
    return source.kind == SourceKind::Video || source.kind == SourceKind::Image;
}

bool hasMaskFile(const Surface& surface) { return surface.mask && surface.mask->kind == MaskKind::File; }

// Walks the media files and file masks of the scene in list order, one
// query at a time; `gone` hears of each missing one.
template <class Gone> void forEachMissing(const Scene& scene, const PathExists& exists, Gone gone) {
    // The source is queried before the mask, so one surface can be reported twice, first with
    // false and then with true.
    for (const auto& surface : scene.surfaces) {
        if (hasMediaFile(*surface->source) && !safeExists(exists, surface->source->path)) gone(*surface, false);
        if (hasMaskFile(*surface) && !safeExists(exists, surface->mask->path)) gone(*surface, true);
    }
}

} // namespace

MissingFiles findMissingFiles(const Scene& scene, const PathExists& exists) {
    MissingFiles missing;
    forEachMissing(scene, exists, [&](const Surface& s, bool mask) { (mask ? missing.masks : missing.sources).push_back(s.name); });
    return missing;
}

std::optional<std::string> missingFilesMessage(const MissingFiles& missing, std::string_view button) {
    // Sources come first: when both lists hold names, the message covers the sources and leaves
    // the masks out.
    if (!missing.sources.empty()) {
        return "Fichier introuvable pour " + quoteNames(missing.sources) + ". Sélectionnez le fichier correspondant (bouton " +
               std::string(button) + ").";
    }
    if (!missing.masks.empty()) return "Masque alpha introuvable pour " + quoteNames(missing.masks) + " : ignoré.";
    return std::nullopt;
}

std::optional<std::string> checkMissingFiles(const Scene& scene, const PathExists& exists,
                                             const std::function<void(const Action&)>& dispatch) {
    MissingFiles missing;
    // The walk goes on reading `scene` after each dispatch, so the caller must keep that scene
    // alive until this returns, even if a dispatch replaces it as the current one.
    forEachMissing(scene, exists, [&](const Surface& s, bool mask) {
        if (mask) {
            missing.masks.push_back(s.name);
            dispatch(action::SetSurfaceMask{s.id, std::nullopt, false});
        } else {
            missing.sources.push_back(s.name);
            dispatch(action::SetSurfaceSource{s.id, SurfaceSource{}});
        }
    });
    return missingFilesMessage(missing, "Ouvrir");
}

std::vector<Action> relocateMissingFiles(const Scene& scene, const std::string& oldPath, const std::string& newPath,
                                         const PathExists& exists) {
    namespace fs = std::filesystem;
    const fs::path newDir = fs::path(newPath).parent_path();
    // The folders the two paths share at their end ("spectacle/medias")
    // mark where the show's tree was and where it is now.
    fs::path oldRoot = fs::path(oldPath).parent_path();
    fs::path newRoot = newDir;
    // From /a/show/media/x.mp4 to /b/show/media/x.mp4, "media" and "show" match and are stripped,
    // leaving /a and /b. A missing /a/show/masks/m.png is then looked for at /b/show/masks/m.png.
    // With no shared folder the roots stay the two parent folders.
    while (oldRoot.has_relative_path() && newRoot.has_relative_path() && oldRoot.filename() == newRoot.filename() &&
           !oldRoot.filename().empty()) {
        oldRoot = oldRoot.parent_path();
        newRoot = newRoot.parent_path();
    }
    const auto found = [&](const std::string& path) -> std::optional<std::string> {
        if (path == oldPath) return newPath;
        const fs::path sameFolder = newDir / fs::path(path).filename();
        if (safeExists(exists, sameFolder.string())) return sameFolder.string();
        const fs::path relative = fs::path(path).lexically_relative(oldRoot);
        // The relative path is empty when none can be formed, and starts with ".." when the file
        // lay outside oldRoot; joining the latter would lead out of newRoot.
        if (relative.empty() || *relative.begin() == "..") return std::nullopt;
        const fs::path samePlace = newRoot / relative;
        if (safeExists(exists, samePlace.string())) return samePlace.string();
        return std::nullopt;
    };
    std::vector<Action> actions;
    forEachMissing(scene, exists, [&](const Surface& s, bool mask) {
        const auto path = found(mask ? s.mask->path : s.source->path);
        if (!path) return;
        // A file found under another name is shown by that name.
        const auto renamed = [&](std::string& name, const std::string& before) {
            // Only the oldPath case can bring a different file name, since the other two lookups
            // keep it. Otherwise a label held in `name` survives the move.
            if (fs::path(before).filename() != fs::path(*path).filename()) name = fs::path(*path).filename().string();
        };
        if (mask) {
            SurfaceMask moved = *s.mask;
            renamed(moved.name, moved.path);
            moved.path = *path;
            actions.push_back(action::SetSurfaceMask{s.id, moved, false});
        } else {
            SurfaceSource moved = *s.source;
            renamed(moved.name, moved.path);
            moved.path = *path;
            actions.push_back(action::SetSurfaceSource{s.id, moved});
        }
    });
    return actions;
}

bool sceneReferencesFiles(const Scene& scene) {
    for (const auto& surface : scene.surfaces) {
        const auto kind = surface->source->kind;
        if (kind == SourceKind::Video || kind == SourceKind::Image || surface->mask) return true;
    }
    return false;
}

} // namespace velmora
