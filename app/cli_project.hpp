#pragma once

// Reading a project file the way the window loads it, for the commands that
// take one, and the exit statuses they share.

#include "scene/records.hpp"

#include <optional>
#include <string>

// Done, but some media or mask files were missing or could not be read.
inline constexpr int kExitIncomplete = 3;

// "Fichier introuvable : « path »."
std::string notFoundMessage(const std::string& path);

struct LoadedProject {
    velmora::Scene scene;
    // The window's message naming the surfaces whose files are missing.
    std::optional<std::string> missingFiles;
};

// The project at `path`, read and migrated. As when the window loads it, the
// references to media and mask files that do not exist are removed and named,
// unless `keepMissing`. When the file does not exist or is not a project, the
// French message is printed on stderr and nothing is returned.
std::optional<LoadedProject> loadProject(const std::string& path, bool keepMissing);
