#include "scene/missing_files.hpp"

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

bool safeExists(const PathExists& exists, const std::string& path) {
    try {
        return exists(path);
    } catch (...) {
        return false;
    }
}

} // namespace

std::optional<std::string> checkMissingFiles(const Scene& scene, const PathExists& exists,
                                             const std::function<void(const Action&)>& dispatch) {
    std::vector<std::string> missingSources;
    std::vector<std::string> missingMasks;
    for (const auto& surface : scene.surfaces) {
        const auto& source = *surface->source;
        if ((source.kind == SourceKind::Video || source.kind == SourceKind::Image) &&
            !safeExists(exists, source.path)) {
            missingSources.push_back(surface->name);
            dispatch(action::SetSurfaceSource{surface->id, SurfaceSource{}});
        }
        if (surface->mask && surface->mask->kind == MaskKind::File && !safeExists(exists, surface->mask->path)) {
            missingMasks.push_back(surface->name);
            dispatch(action::SetSurfaceMask{surface->id, std::nullopt, false});
        }
    }
    if (!missingSources.empty()) {
        return "Fichier introuvable pour " + quoteNames(missingSources) +
               ". Sélectionnez le fichier correspondant (bouton Ouvrir).";
    }
    if (!missingMasks.empty()) return "Masque alpha introuvable pour " + quoteNames(missingMasks) + " : ignoré.";
    return std::nullopt;
}

bool sceneReferencesFiles(const Scene& scene) {
    for (const auto& surface : scene.surfaces) {
        const auto kind = surface->source->kind;
        if (kind == SourceKind::Video || kind == SourceKind::Image || surface->mask) return true;
    }
    return false;
}

} // namespace velmora
