#pragma once

// What the compositor is told about a scene: one update per surface (its
// render source and mask from the scene record and the decoded pictures at
// hand) and the zone list. The window's output view and velmora-cli render
// both go through here, so they draw the same thing.

#include "render/render_types.hpp"
#include "scene/records.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// Decoded pictures by surface id: video players, images, generator outputs
// for the sources; mask images for the file masks.
using PictureRegistry = std::map<std::string, std::shared_ptr<PictureElement>>;

// A video, an image or a generator without a registered picture shows
// nothing yet; a colour that does not parse is black.
RenderSource renderSourceFor(const Surface& surface, const PictureRegistry& pictures);

// A file mask counts only once its picture is registered.
std::optional<RenderMask> renderMaskFor(const Surface& surface, const PictureRegistry& masks);

std::vector<SurfaceUpdate> surfaceUpdatesFor(const Scene& scene, const PictureRegistry& pictures,
                                             const PictureRegistry& masks);

std::vector<ZoneSpec> zoneSpecsFor(const Scene& scene);

} // namespace velmora
