#pragma once

// The file form of the records a scene and its cues share, written the same
// way wherever they appear.

#include "scene/json_writer.hpp"
#include "scene/records.hpp"

namespace velmora {

void writePointJson(JsonWriter& w, const Point& p);
void writeSourceJson(JsonWriter& w, const SurfaceSource& s);
void writeMaskJson(JsonWriter& w, const SurfaceMask* mask); // null: JSON null
void writeEffectsJson(JsonWriter& w, const Effects& e);
void writeWarpJson(JsonWriter& w, const WarpMesh* mesh); // null: JSON null

} // namespace velmora
