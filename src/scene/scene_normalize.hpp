#pragma once

// Turns any stored JSON value into a valid record. Stored scenes come from
// files people edit, copy and truncate, so every field may be missing or of
// the wrong type; the rules below keep what is sound and default the rest.

#include "scene/records.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace velmora {

Effects normalizeEffects(const nlohmann::json& value);
FractalParams normalizeFractalParams(const nlohmann::json& value);
SurfaceSource normalizeSource(const nlohmann::json& value);
AudioSettings normalizeAudio(const nlohmann::json& value);

// A shape with every field the kind needs, or nothing.
std::optional<MaskShape> readShape(const nlohmann::json& value);

// Null when the stored mask is not a usable file or shape mask.
std::shared_ptr<const SurfaceMask> normalizeSurfaceMask(const nlohmann::json& value);

// Nothing when the zone must be dropped.
std::optional<ExclusionZone> normalizeZone(const nlohmann::json& value);

// The four corners when all eight coordinates are finite numbers.
std::optional<SurfacePoints> readSurfacePoints(const nlohmann::json& value);

} // namespace velmora
