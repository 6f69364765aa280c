/*
 * Turns scene records into the plain values the compositor draws from. surfaceUpdatesFor() walks
 * the surfaces in scene order and gets the two parts that need a decoded picture from
 * renderSourceFor() and renderMaskFor(), which look it up by surface id in separate registries.
 * Nothing is kept between calls, so a result reflects the scene and the registries as they stand
 * at that moment.
 */
#include "render/scene_render_input.hpp"

namespace velmora {

namespace {

// A missing id gives null, which the callers read as no picture. The returned pointer shares
// ownership, so the picture stays alive if its registry entry goes away.
std::shared_ptr<PictureElement> lookup(const PictureRegistry& registry, const std::string& id) {
    const auto it = registry.find(id);
    return it == registry.end() ? nullptr : it->second;
}

} // namespace

// surface.source must not be null: it is read unchecked. Pictures are found by surface id while
// the key names the content, so two surfaces showing the same file have separate entries but equal
// keys.
RenderSource renderSourceFor(const Surface& surface, const PictureRegistry& pictures) {
    const SurfaceSource& source = *surface.source;
    switch (source.kind) {
    case SourceKind::None: return RenderSource::none();
    case SourceKind::Color: return RenderSource::color(parseHexColor(source.color).value_or(Rgb{}));
    case SourceKind::Video:
    case SourceKind::Image:
        if (auto element = lookup(pictures, surface.id))
            return RenderSource::texture(std::move(element), source.path, source.kind == SourceKind::Video);
        return RenderSource::none();
    case SourceKind::Fractal:
        if (auto element = lookup(pictures, surface.id)) return RenderSource::texture(std::move(element), source.fractalId, true);
        return RenderSource::none();
    case SourceKind::Live:
        if (auto element = lookup(pictures, surface.id)) return RenderSource::texture(std::move(element), source.url, true);
        return RenderSource::none();
    }
    return RenderSource::none();
}

std::optional<RenderMask> renderMaskFor(const Surface& surface, const PictureRegistry& masks) {
    if (!surface.mask) return std::nullopt;
    const SurfaceMask& mask = *surface.mask;
    // A drawn shape needs no picture, so it counts at once.
    if (mask.kind == MaskKind::Shape) return RenderMask::ofShape({mask.shape, mask.feather, mask.invert});
    if (auto element = lookup(masks, surface.id)) return RenderMask::ofFile(std::move(element), mask.path);
    return std::nullopt;
}

std::vector<SurfaceUpdate> surfaceUpdatesFor(const Scene& scene, const PictureRegistry& pictures,
                                             const PictureRegistry& masks) {
    std::vector<SurfaceUpdate> updates;
    updates.reserve(scene.surfaces.size());
    for (const auto& s : scene.surfaces) {
        SurfaceUpdate u;
        u.id = s->id;
        u.source = renderSourceFor(*s, pictures);
        u.points = s->points;
        u.opacity = s->opacity;
        u.visible = s->visible;
        u.active = scene.activeSurfaceId == s->id;
        u.effects = s->effects;
        u.mask = renderMaskFor(*s, masks);
        u.warp = s->warp;
        updates.push_back(std::move(u));
    }
    return updates;
}

std::vector<ZoneSpec> zoneSpecsFor(const Scene& scene) {
    std::vector<ZoneSpec> zones;
    zones.reserve(scene.masks.size());
    for (const auto& z : scene.masks) zones.push_back({z->id, z->shape, z->enabled});
    return zones;
}

} // namespace velmora
