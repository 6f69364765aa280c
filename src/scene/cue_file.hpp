#pragma once

// The `cues` member of a project file: written only when the scene has cues;
// read with every invalid cue dropped and the rest kept.

#include "scene/cue.hpp"
#include "scene/json_writer.hpp"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace velmora {

void writeCues(JsonWriter& w, const std::vector<CuePtr>& cues);
void writeCue(JsonWriter& w, const Cue& cue);

// Not an array: no cues. A cue that is not an object is dropped; in a surface
// entry only `id` is required, an entry naming no surface is left out, and
// geometry members are read only in a cue stored with its geometry.
std::vector<CuePtr> readCues(const nlohmann::json& value);

} // namespace velmora
