/*
 * Stores the look of a scene as a cue, works out the scene a cue leads to, and finds the way
 * through the cue list. Capture fills an entry for each surface, and recall matches those entries
 * back by surface id. The change summary runs a recall and compares its result with the current
 * scene, so it follows the same rules. Scenes and cues passed in are never modified.
 */
#include "scene/cue.hpp"

#include "scene/records.hpp"
#include "scene/scene_equality.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

CueSurface lookOf(const Surface& s, bool withGeometry) {
    CueSurface c;
    c.id = s.id;
    c.opacity = s.opacity;
    c.visible = s.visible;
    c.source = s.source;
    c.effects = std::make_shared<const Effects>(s.effects);
    c.playback = std::make_shared<const PlaybackSettings>(s.playback);
    if (withGeometry) {
        c.points = s.points;
        // Assigned even when the surface has no mask or mesh: the optional then holds null, which
        // makes recall remove one added since, whereas an empty optional would leave it.
        c.mask = s.mask;
        c.warp = s.warp;
    }
    return c;
}

// Returns the first entry with this id, or null; the pointer is into cue and lives no longer than
// its surface list.
const CueSurface* entryFor(const Cue& cue, const std::string& id) {
    for (const auto& e : cue.surfaces) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

} // namespace

Cue captureCue(const Scene& scene, std::string id, std::string name, bool withGeometry) {
    Cue cue;
    cue.id = std::move(id);
    cue.name = std::move(name);
    cue.geometry = withGeometry;
    for (const auto& s : scene.surfaces) cue.surfaces.push_back(lookOf(*s, withGeometry));
    cue.audio = CueAudio{scene.audio.path, scene.audio.name, scene.audio.volume};
    return cue;
}

Cue recaptureCue(const Cue& cue, const Scene& scene) {
    Cue next = captureCue(scene, cue.id, cue.name, cue.geometry);
    // captureCue leaves fade and start at their defaults, so both are carried over from the old
    // cue.
    next.fade = cue.fade;
    next.start = cue.start;
    return next;
}

Scene recalledScene(const Scene& scene, const Cue& cue) {
    Scene out = scene;
    for (auto& ptr : out.surfaces) {
        const CueSurface* e = entryFor(cue, ptr->id);
        if (!e) continue;
        // Surface records are shared and const, so the change goes into a copy that replaces the
        // pointer in out; surfaces without an entry keep sharing their record with scene.
        Surface s = *ptr;
        if (e->opacity) s.opacity = *e->opacity;
        if (e->visible) s.visible = *e->visible;
        if (e->source) s.source = e->source;
        if (e->effects) s.effects = *e->effects;
        if (e->playback) s.playback = *e->playback;
        // The cue's flag decides: geometry held by an entry is ignored when the flag is off.
        if (cue.geometry) {
            if (e->points) s.points = *e->points;
            if (e->mask) s.mask = *e->mask;
            if (e->warp) s.warp = *e->warp;
        }
        ptr = std::make_shared<const Surface>(std::move(s));
    }
    if (cue.audio) {
        // Only these three settings are replaced, and an empty path in the cue clears the scene's.
        out.audio.path = cue.audio->path;
        out.audio.name = cue.audio->name;
        out.audio.volume = cue.audio->volume;
    }
    return out;
}

std::string cueChangeSummary(const Scene& scene, const Cue& cue) {
    const Scene after = recalledScene(scene, cue);
    int surfaces = 0;
    for (std::size_t i = 0; i < scene.surfaces.size(); ++i) {
        // Wrapping each surface in an otherwise default scene lets sameSnapshot judge it alone.
        // Recall keeps the order and number of surfaces, so index i is the same surface in both.
        Scene one, other;
        one.surfaces = {scene.surfaces[i]};
        other.surfaces = {after.surfaces[i]};
        if (!sameSnapshot(one, other)) ++surfaces;
    }
    const bool audio = scene.audio.path != after.audio.path || !sameNumber(scene.audio.volume, after.audio.volume);
    std::string out;
    if (surfaces > 0) out = std::to_string(surfaces) + (surfaces > 1 ? " surfaces" : " surface");
    if (audio) out += out.empty() ? "bande-son" : ", bande-son";
    // Two changed surfaces and a new volume in a cue with geometry read "2 surfaces, bande-son
    // (avec la géométrie)".
    if (cue.geometry) out += out.empty() ? "géométrie" : " (avec la géométrie)";
    return out.empty() ? "aucun changement" : out;
}

double clampCueFade(double seconds) {
    // Tested first because std::clamp would let NaN through; infinity also gives the default,
    // while 45 becomes 30.
    if (!std::isfinite(seconds)) return kDefaultCueFade;
    return std::clamp(seconds, 0.0, kMaxCueFade);
}

std::string nextCueId(const std::vector<CuePtr>& cues) {
    // Starting past the size usually hits a free id at once; with c1 and c3 stored, c3 is tried,
    // then c4.
    for (std::size_t n = cues.size() + 1;; ++n) {
        std::string id = "c";
        id += std::to_string(n);
        if (std::none_of(cues.begin(), cues.end(), [&](const CuePtr& c) { return c->id == id; })) return id;
    }
}

std::optional<std::size_t> nextCueIndex(std::size_t count, std::optional<std::size_t> active) {
    if (count == 0) return std::nullopt;
    if (!active) return 0;
    // No wrap-around: with 3 cues, 1 leads to 2 and 2 leads to nothing.
    return *active + 1 < count ? std::optional<std::size_t>(*active + 1) : std::nullopt;
}

std::optional<std::size_t> previousCueIndex(std::size_t count, std::optional<std::size_t> active) {
    // Ruling out index 0 keeps the unsigned subtraction below from wrapping.
    if (count == 0 || !active || *active == 0 || *active >= count) return std::nullopt;
    return *active - 1;
}

std::optional<std::size_t> cueReachedAt(const std::vector<CuePtr>& cues, double position) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const auto& start = cues[i]->start;
        if (!start || *start > position) continue;
        // Start times need not be in list order, so the whole list is scanned. With starts 10, 5
        // and 10, position 7 gives index 1 and position 12 gives index 2, as >= favours the later
        // of equals.
        if (!best || *start >= *cues[*best]->start) best = i;
    }
    return best;
}

} // namespace velmora
