/*
 * Turns cues into JSON and back, and compares cue lists by the text they would be written as.
 * Optional members that are unset are left out on writing, and on reading a missing or mistyped
 * one stays unset or gets a default, so one bad member does not cost the whole cue. The small
 * readers test the JSON type before they take a value. Cues are read in order, each against those
 * already kept, which is how ids stay apart and unnamed cues get their number.
 */
#include "scene/cue_file.hpp"

#include "scene/record_writing.hpp"
#include "scene/records.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_normalize.hpp"
#include "scene/warp_record.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace velmora {

using nlohmann::json;

namespace {

// `geometry` comes from the cue, not the surface: when it is false, points, mask and warp are left
// out even if the surface holds them.
void writeCueSurface(JsonWriter& w, const CueSurface& s, bool geometry) {
    w.beginObject();
    w.key("id"); w.value(s.id);
    if (s.opacity) { w.key("opacity"); w.value(*s.opacity); }
    if (s.visible) { w.key("visible"); w.value(*s.visible); }
    if (s.source) { w.key("source"); writeSourceJson(w, *s.source); }
    if (s.effects) { w.key("effects"); writeEffectsJson(w, *s.effects); }
    if (s.playback) {
        w.key("playback");
        w.beginObject();
        w.key("volume"); w.value(s.playback->volume);
        w.key("muted"); w.value(s.playback->muted);
        w.key("loop"); w.value(s.playback->loop);
        w.endObject();
    }
    w.key("resume"); w.value(s.resume);
    if (geometry) {
        if (s.points) {
            w.key("points");
            w.beginObject();
            w.key("p0"); writePointJson(w, s.points->p0);
            w.key("p1"); writePointJson(w, s.points->p1);
            w.key("p2"); writePointJson(w, s.points->p2);
            w.key("p3"); writePointJson(w, s.points->p3);
            w.endObject();
        }
        // There are two levels here: an unset mask leaves the key out, while a set one that holds
        // a null pointer still writes the key. The same goes for the warp.
        if (s.mask) { w.key("mask"); writeMaskJson(w, s.mask->get()); }
        if (s.warp) { w.key("warp"); writeWarpJson(w, s.warp->get()); }
    }
    w.endObject();
}

// Gives a null pointer for a missing member or a value that is not an object. A member whose value
// is JSON null is still found, which the mask and warp readers rely on. The result points into
// `object` and is valid only as long as that is.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A missing member, one of another type and a number that is not finite all give the same empty
// result, so callers need a single fallback.
std::optional<double> finite(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::optional<bool> flag(const json& object, const char* name) {
    const json* v = member(object, name);
    return v && v->is_boolean() ? std::optional<bool>(v->get<bool>()) : std::nullopt;
}

std::optional<std::string> text(const json& object, const char* name) {
    const json* v = member(object, name);
    return v && v->is_string() ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

// Only a missing or empty id rejects the entry.
std::optional<CueSurface> readCueSurface(const json& value, bool geometry) {
    const auto id = text(value, "id");
    if (!id || id->empty()) return std::nullopt;
    CueSurface s;
    s.id = *id;
    // Out of range is pulled in (1.5 becomes 1), but a missing opacity stays unset and is not
    // replaced by a default.
    if (const auto o = finite(value, "opacity")) s.opacity = std::clamp(*o, 0.0, 1.0);
    s.visible = flag(value, "visible");
    if (const json* source = member(value, "source"); source && source->is_object())
        s.source = std::make_shared<const SurfaceSource>(normalizeSource(*source));
    if (const json* effects = member(value, "effects"); effects && effects->is_object())
        s.effects = std::make_shared<const Effects>(normalizeEffects(*effects));
    // Once there is a playback object all three settings are filled in: an empty one reads as
    // volume 1, muted and looping.
    if (const json* playback = member(value, "playback"); playback && playback->is_object()) {
        PlaybackSettings p;
        p.volume = std::clamp(finite(*playback, "volume").value_or(1.0), 0.0, 1.0);
        p.muted = flag(*playback, "muted").value_or(true);
        p.loop = flag(*playback, "loop").value_or(true);
        s.playback = std::make_shared<const PlaybackSettings>(p);
    }
    s.resume = flag(value, "resume").value_or(false);
    if (geometry) {
        if (const json* points = member(value, "points")) s.points = readSurfacePoints(*points);
        if (const json* mask = member(value, "mask")) {
            // null is "no mask"; a mask that cannot be used is left out, not read as "no mask".
            auto read = normalizeSurfaceMask(*mask);
            if (read || mask->is_null()) s.mask = std::move(read);
        }
        if (const json* warp = member(value, "warp")) {
            // null is "no mesh"; a mesh that cannot be used is left out.
            auto read = normalizeWarp(*warp);
            if (read || warp->is_null()) s.warp = std::move(read);
        }
    }
    return s;
}

// `earlier` holds the cues already kept from the same list. It serves to find ids in use and to
// number a cue without a name.
std::optional<Cue> readCue(const json& value, const std::vector<CuePtr>& earlier) {
    if (!value.is_object()) return std::nullopt;
    Cue cue;
    cue.id = text(value, "id").value_or("");
    const bool taken = std::any_of(earlier.begin(), earlier.end(), [&](const CuePtr& c) { return c->id == cue.id; });
    // The first cue with an id keeps it; a later one with the same id, or one without any, gets a
    // new id and is not dropped.
    if (cue.id.empty() || taken) cue.id = nextCueId(earlier);
    if (const auto name = text(value, "name")) {
        cue.name = *name;
    } else {
        cue.name = "Cue ";
        // Counts kept cues, not entries: after two kept cues and one dropped entry, an unnamed cue
        // becomes "Cue 3".
        cue.name += std::to_string(earlier.size() + 1);
    }
    cue.fade = clampCueFade(finite(value, "fade").value_or(kDefaultCueFade));
    // A negative start is ignored, which leaves the cue without a start.
    if (const auto start = finite(value, "start"); start && *start >= 0.0) cue.start = start;
    // Must be read before the surfaces, because it decides whether their geometry members are
    // read.
    cue.geometry = flag(value, "geometry").value_or(false);
    if (const json* surfaces = member(value, "surfaces"); surfaces && surfaces->is_array()) {
        for (const auto& entry : *surfaces) {
            auto s = readCueSurface(entry, cue.geometry);
            // When two entries name the same surface the first one wins.
            const bool twice = s && std::any_of(cue.surfaces.begin(), cue.surfaces.end(),
                                                [&](const CueSurface& o) { return o.id == s->id; });
            if (s && !twice) cue.surfaces.push_back(std::move(*s));
        }
    }
    if (const json* audio = member(value, "audio"); audio && audio->is_object()) {
        CueAudio a;
        // A path that is missing and one that is null both end up unset.
        a.path = text(*audio, "path");
        a.name = text(*audio, "name");
        // The name falls back to the file name only when there is a path to take it from.
        if (a.path && !a.name) a.name = fileNameOf(*a.path);
        a.volume = std::clamp(finite(*audio, "volume").value_or(1.0), 0.0, 1.0);
        cue.audio = std::move(a);
    }
    return cue;
}

} // namespace

void writeCue(JsonWriter& w, const Cue& cue) {
    w.beginObject();
    w.key("id"); w.value(cue.id);
    w.key("name"); w.value(cue.name);
    w.key("fade"); w.value(cue.fade);
    if (cue.start) { w.key("start"); w.value(*cue.start); }
    w.key("geometry"); w.value(cue.geometry);
    w.key("surfaces");
    w.beginArray();
    for (const auto& s : cue.surfaces) writeCueSurface(w, s, cue.geometry);
    w.endArray();
    if (cue.audio) {
        w.key("audio");
        w.beginObject();
        // Path and name may be unset; they are then written as null, which reads back as unset.
        w.key("path"); w.value(cue.audio->path);
        w.key("name"); w.value(cue.audio->name);
        w.key("volume"); w.value(cue.audio->volume);
        w.endObject();
    }
    w.endObject();
}

void writeCues(JsonWriter& w, const std::vector<CuePtr>& cues) {
    w.beginArray();
    for (const auto& cue : cues) writeCue(w, *cue);
    w.endArray();
}

std::vector<CuePtr> readCues(const json& value) {
    std::vector<CuePtr> cues;
    if (!value.is_array()) return cues;
    for (const auto& item : value) {
        // The list built so far is passed in, so each cue is checked against those before it.
        if (auto cue = readCue(item, cues)) cues.push_back(std::make_shared<const Cue>(std::move(*cue)));
    }
    return cues;
}

// Order counts. Equal pointers are the same record and skip the writing; otherwise the written
// texts decide. What the writer leaves out does not count: two cues stored without geometry are
// the same even if their surfaces hold different points.
bool sameCues(const std::vector<CuePtr>& a, const std::vector<CuePtr>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        JsonWriter x, y;
        writeCue(x, *a[i]);
        writeCue(y, *b[i]);
        if (x.text() != y.text()) return false;
    }
    return true;
}

} // namespace velmora
