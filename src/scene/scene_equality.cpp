/*
 * Compares two scenes from the top down: compare() checks list sizes and selection, then hands
 * each pair of surfaces and zones to a helper that goes through its fields. Many helpers first
 * test whether both sides are the same object, which pays off because unchanged records are shared
 * between scenes. Doubles go through sameNumber, under which NaN equals NaN, so that identity
 * shortcut agrees with the full walk. The field lists are written out by hand: a field added to a
 * record is ignored until it is added here too.
 */
#include "scene/scene_equality.hpp"

#include <algorithm>
#include <variant>

namespace velmora {
namespace {

// Chooses what the two public comparisons disagree on: sameScene sets both flags, sameSnapshot
// clears both. Everything else is compared the same way in either case.
struct Mode {
    bool pristine;     // compare Surface::pristine
    bool selection;    // compare activeSurfaceId and activeMaskId
};

bool samePoint(const Point& a, const Point& b) { return sameNumber(a.x, b.x) && sameNumber(a.y, b.y); }

bool samePoints(const SurfacePoints& a, const SurfacePoints& b) {
    return samePoint(a.p0, b.p0) && samePoint(a.p1, b.p1) && samePoint(a.p2, b.p2) && samePoint(a.p3, b.p3);
}

bool sameValues(const ParamValues& a, const ParamValues& b) {
    if (a.size() != b.size()) return false;
    // Both containers are walked in step, so the size check above is what keeps `ib` from running
    // past its end. Keys must match position by position.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || !sameNumber(ia->second, ib->second)) return false;
    }
    return true;
}

bool sameParams(const FractalParams& a, const FractalParams& b) {
    return sameValues(a.values, b.values) && sameNumber(a.centerX, b.centerX) && sameNumber(a.centerY, b.centerY) &&
           sameNumber(a.zoom, b.zoom) && sameNumber(a.rotation, b.rotation) && sameNumber(a.paletteId, b.paletteId) &&
           sameNumber(a.paletteOffset, b.paletteOffset) && sameNumber(a.paletteSeed, b.paletteSeed) &&
           sameNumber(a.speed, b.speed) && sameNumber(a.renderWidth, b.renderWidth) &&
           sameNumber(a.renderHeight, b.renderHeight) && sameNumber(a.audioAmount, b.audioAmount) &&
           a.layerB == b.layerB && sameValues(a.layerBValues, b.layerBValues) &&
           sameNumber(a.layerAOpacity, b.layerAOpacity) && sameNumber(a.layerBOpacity, b.layerBOpacity) &&
           a.triggerEvery == b.triggerEvery && a.triggerAction == b.triggerAction;
}

bool sameSource(const SurfaceSource& a, const SurfaceSource& b) {
    if (&a == &b) return true;
    if (a.kind != b.kind) return false;
    // Only the fields that matter for the kind are compared. Two color sources with the same
    // `color` are equal even if one still carries a `path` from elsewhere.
    switch (a.kind) {
    case SourceKind::None: return true;
    case SourceKind::Video:
    case SourceKind::Image: return a.path == b.path && a.name == b.name;
    case SourceKind::Color: return a.color == b.color;
    case SourceKind::Fractal: return a.fractalId == b.fractalId && sameParams(a.params, b.params);
    case SourceKind::Live: return a.url == b.url && a.name == b.name && a.onLoss == b.onLoss;
    }
    // Reached only by a value outside the enumerators; a new kind needs its own case, or two
    // separate sources of that kind would never match.
    return false;
}

} // namespace

bool sameShape(const MaskShape& a, const MaskShape& b) {
    // Once the alternatives are known to match, the std::get calls on `b` below cannot throw.
    if (a.index() != b.index()) return false;
    if (auto* r = std::get_if<RectShape>(&a)) {
        const auto& s = std::get<RectShape>(b);
        return sameNumber(r->cx, s.cx) && sameNumber(r->cy, s.cy) && sameNumber(r->w, s.w) &&
               sameNumber(r->h, s.h) && sameNumber(r->rotation, s.rotation);
    }
    if (auto* c = std::get_if<CircleShape>(&a)) {
        const auto& s = std::get<CircleShape>(b);
        return sameNumber(c->cx, s.cx) && sameNumber(c->cy, s.cy) && sameNumber(c->r, s.r);
    }
    if (auto* p = std::get_if<PolygonShape>(&a)) {
        const auto& s = std::get<PolygonShape>(b);
        // Points are matched by index, so the same outline listed from another corner (A, B, C
        // against B, C, A) counts as different.
        if (p->points.size() != s.points.size()) return false;
        for (std::size_t i = 0; i < p->points.size(); ++i) {
            if (!samePoint(p->points[i], s.points[i])) return false;
        }
        return true;
    }
    // What remains must be a BezierShape. A further alternative added to MaskShape without its own
    // branch above would make this std::get throw std::bad_variant_access.
    const auto& p = std::get<BezierShape>(a);
    const auto& s = std::get<BezierShape>(b);
    if (p.anchors.size() != s.anchors.size()) return false;
    for (std::size_t i = 0; i < p.anchors.size(); ++i) {
        const auto& x = p.anchors[i];
        const auto& y = s.anchors[i];
        if (!samePoint(x.point, y.point) || !samePoint(x.handleIn, y.handleIn) || !samePoint(x.handleOut, y.handleOut))
            return false;
    }
    return true;
}

namespace {

bool sameMask(const SurfaceMask* a, const SurfaceMask* b) {
    // Also covers two absent masks. Past this line a single null means that one surface has a mask
    // and the other has none.
    if (a == b) return true;
    if (!a || !b || a->kind != b->kind) return false;
    // For a file mask, `shape`, `feather` and `invert` play no part in the result.
    if (a->kind == MaskKind::File) return a->path == b->path && a->name == b->name;
    return sameShape(a->shape, b->shape) && sameNumber(a->feather, b->feather) && a->invert == b->invert;
}

bool sameWarp(const WarpMesh* a, const WarpMesh* b) {
    if (a == b) return true;
    if (!a || !b || a->columns != b->columns || a->rows != b->rows || a->smooth != b->smooth) return false;
    // std::ranges::equal also answers false when the two point lists differ in length, so no
    // separate size check is needed.
    return std::ranges::equal(a->points, b->points, samePoint);
}

bool sameEffects(const Effects& a, const Effects& b) {
    return sameNumber(a.brightness, b.brightness) && sameNumber(a.contrast, b.contrast) &&
           sameNumber(a.saturation, b.saturation) && sameNumber(a.blur, b.blur) && sameNumber(a.noise, b.noise) &&
           sameNumber(a.outline, b.outline) && sameNumber(a.outlineWidth, b.outlineWidth) &&
           a.outlineColor == b.outlineColor && sameNumber(a.outlineFlow, b.outlineFlow) &&
           sameNumber(a.outlineAudio, b.outlineAudio) && sameNumber(a.glitch, b.glitch) &&
           sameNumber(a.glitchSize, b.glitchSize) && sameNumber(a.glitchSplit, b.glitchSplit) &&
           sameNumber(a.glitchRate, b.glitchRate) && sameNumber(a.glitchAudio, b.glitchAudio);
}

bool sameSurface(const Surface& a, const Surface& b, Mode mode) {
    if (&a == &b) return true;
    // `source` is dereferenced outright because a surface always has one, while `mask` and `warp`
    // may be null and are passed as raw pointers for their helpers to sort out.
    return a.id == b.id && a.name == b.name && samePoints(a.points, b.points) &&
           sameSource(*a.source, *b.source) && sameMask(a.mask.get(), b.mask.get()) &&
           sameNumber(a.opacity, b.opacity) && a.visible == b.visible && a.locked == b.locked &&
           sameNumber(a.playback.volume, b.playback.volume) && a.playback.muted == b.playback.muted &&
           a.playback.loop == b.playback.loop && sameEffects(a.effects, b.effects) &&
           sameWarp(a.warp.get(), b.warp.get()) &&
           (!mode.pristine || a.pristine == b.pristine);
}

bool sameZone(const ExclusionZone& a, const ExclusionZone& b) {
    if (&a == &b) return true;
    return a.id == b.id && a.name == b.name && sameShape(a.shape, b.shape) && a.enabled == b.enabled &&
           a.locked == b.locked;
}

bool sameAudio(const AudioSettings& a, const AudioSettings& b) {
    // For the optional fields, an absent value equals only another absent value: no path and an
    // empty path are different.
    return a.path == b.path && a.name == b.name && sameNumber(a.volume, b.volume) && a.muted == b.muted &&
           a.source == b.source && a.micDeviceId == b.micDeviceId && sameNumber(a.micGain, b.micGain) &&
           sameNumber(a.micThreshold, b.micThreshold);
}

bool compare(const Scene& a, const Scene& b, Mode mode) {
    if (&a == &b) return true;
    if (a.surfaces.size() != b.surfaces.size() || a.masks.size() != b.masks.size()) return false;
    if (mode.selection && (a.activeSurfaceId != b.activeSurfaceId || a.activeMaskId != b.activeMaskId)) return false;
    // Lists are compared in order, so swapping two surfaces, which changes what is drawn on top,
    // makes the scenes differ. The size check above keeps the index valid for both.
    for (std::size_t i = 0; i < a.surfaces.size(); ++i) {
        if (!sameSurface(*a.surfaces[i], *b.surfaces[i], mode)) return false;
    }
    for (std::size_t i = 0; i < a.masks.size(); ++i) {
        if (!sameZone(*a.masks[i], *b.masks[i])) return false;
    }
    return sameAudio(a.audio, b.audio) && sameCues(a.cues, b.cues);
}

} // namespace

bool sameScene(const Scene& a, const Scene& b) { return compare(a, b, Mode{true, true}); }

// If only the active surface changes, this still answers true while sameScene answers false, so
// selecting something does not count as a modification.
bool sameSnapshot(const Scene& a, const Scene& b) { return compare(a, b, Mode{false, false}); }

} // namespace velmora
