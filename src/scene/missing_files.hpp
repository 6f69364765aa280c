#pragma once

#include "scene/actions.hpp"
#include "scene/records.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// Whether a path exists. A query that fails answers false.
using PathExists = std::function<bool(const std::string& path)>;

// Clears the references of `scene` to media and mask files that are gone,
// one surface at a time in list order, through ordinary dispatches (so undo
// brings a reference back). Returns the French message naming the surfaces,
// or nothing when every file is there.
std::optional<std::string> checkMissingFiles(const Scene& scene, const PathExists& exists,
                                             const std::function<void(const Action&)>& dispatch);

// True when the scene refers to any media file or file mask worth checking.
bool sceneReferencesFiles(const Scene& scene);

} // namespace velmora
