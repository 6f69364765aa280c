#pragma once

#include "scene/actions.hpp"
#include "scene/records.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Whether a path exists. A query that fails answers false.
using PathExists = std::function<bool(const std::string& path)>;

// Clears the references of `scene` to media and mask files that are gone,
// one surface at a time in list order, through ordinary dispatches (so undo
// brings a reference back). Returns the French message naming the surfaces,
// or nothing when every file is there.
std::optional<std::string> checkMissingFiles(const Scene& scene, const PathExists& exists,
                                             const std::function<void(const Action&)>& dispatch);

// The surfaces whose media file or file mask is gone, by name in list order.
struct MissingFiles {
    std::vector<std::string> sources;
    std::vector<std::string> masks;
};
MissingFiles findMissingFiles(const Scene& scene, const PathExists& exists);

// The banner's text for what is missing, or nothing. `button` names the
// control that finds a source again.
std::optional<std::string> missingFilesMessage(const MissingFiles& missing, std::string_view button);

// Once the file last seen at `oldPath` has been found at `newPath`: the
// changes that point every other gone media file and file mask of the
// scene to the same file name in newPath's folder, or else to the same
// place relative to the folders the two paths have in common at their end
// (a whole show folder moved elsewhere). References whose file is still
// missing are left as they are.
std::vector<Action> relocateMissingFiles(const Scene& scene, const std::string& oldPath, const std::string& newPath,
                                         const PathExists& exists);

// True when the scene refers to any media file or file mask worth checking.
bool sceneReferencesFiles(const Scene& scene);

} // namespace velmora
