#pragma once

// The stored form of a scene: project files (indented by two spaces) and the
// autosave entry (compact) hold the same JSON text, version 4. Versions 1 to 3
// are read and migrated.

#include "scene/records.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr int kSceneFileVersion = 4;
inline constexpr std::string_view kProjectExtension = "velmora";
inline constexpr std::string_view kAutosaveKey = "velmora:autosave";

inline constexpr std::string_view kLoadFailedMessage =
    "Impossible de charger le projet. Le fichier semble invalide ou corrompu.";
inline constexpr std::string_view kSaveFailedMessage =
    "Impossible d'enregistrer le projet.\nVérifiez que l'emplacement est accessible en écriture.";

// The file form. `pristine` and `activeMaskId` are never written.
std::string sceneToText(const Scene& scene, bool indented);

// The compact file form with no selected surface: what "modifié" compares.
std::string snapshotText(const Scene& scene);

// Reads a project file's or the autosave's text (UTF-8, with or without a
// byte-order mark). Nothing when the text is not a scene this program can use;
// never a half-read scene. Every surface comes back with `pristine` false and
// no zone selected.
std::optional<Scene> readSceneText(std::string_view text);

} // namespace velmora
