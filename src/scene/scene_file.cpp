/*
 * Turns a scene into JSON text and back. Writing walks the scene from the root down, passing one
 * JsonWriter through a function per record, so each function has to close what it opens. Reading
 * parses the text into a JSON tree, picks a reader by version number and builds a fresh Scene,
 * leaving most missing or mistyped fields to the normalizing functions. Keys are spelled out
 * separately on the two sides, so renaming one here needs the same change in its reader.
 */
#include "scene/scene_file.hpp"

#include "scene/cue_file.hpp"
#include "scene/json_writer.hpp"
#include "scene/record_writing.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_normalize.hpp"
#include "scene/uuid.hpp"
#include "scene/warp_record.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <variant>

namespace velmora {

using nlohmann::json;

namespace {

// ---- writing ----

void writePoint(JsonWriter& w, const Point& p) {
    w.beginObject();
    w.key("x");
    w.value(p.x);
    w.key("y");
    w.value(p.y);
    w.endObject();
}

// Keys are data here, not fixed names, so a generator can gain or lose parameters without a change
// to the file format.
void writeValues(JsonWriter& w, const ParamValues& values) {
    w.beginObject();
    for (const auto& [key, value] : values) {
        w.key(key);
        w.value(value);
    }
    w.endObject();
}

// normalizeFractalParams reads these keys back and gives any it can't find its default, so a key
// renamed on one side loses the stored value without an error.
void writeParams(JsonWriter& w, const FractalParams& p) {
    w.beginObject();
    w.key("values");
    writeValues(w, p.values);
    w.key("centerX"); w.value(p.centerX);
    w.key("centerY"); w.value(p.centerY);
    w.key("zoom"); w.value(p.zoom);
    w.key("rotation"); w.value(p.rotation);
    w.key("paletteId"); w.value(p.paletteId);
    w.key("paletteOffset"); w.value(p.paletteOffset);
    w.key("paletteSeed"); w.value(p.paletteSeed);
    w.key("speed"); w.value(p.speed);
    w.key("renderWidth"); w.value(p.renderWidth);
    w.key("renderHeight"); w.value(p.renderHeight);
    w.key("audioAmount"); w.value(p.audioAmount);
    w.key("layerB"); w.value(p.layerB);
    w.key("layerBValues");
    writeValues(w, p.layerBValues);
    w.key("layerAOpacity"); w.value(p.layerAOpacity);
    w.key("layerBOpacity"); w.value(p.layerBOpacity);
    w.key("triggerEvery"); w.value(p.triggerEvery);
    w.key("triggerAction"); w.value(p.triggerAction);
    w.endObject();
}

// Writes just the fields that belong to the current kind. Values left in the record from another
// kind are not stored, so a colour source that still holds a path comes back without it.
void writeSource(JsonWriter& w, const SurfaceSource& s) {
    w.beginObject();
    w.key("kind");
    w.value(sourceKindName(s.kind));
    // The members written for a kind have to cover what normalizeSource requires of it: path and
    // name for video and image, color, fractalId, or url. Without them the source is read back as
    // a default one.
    switch (s.kind) {
    case SourceKind::None: break;
    case SourceKind::Video:
    case SourceKind::Image:
        w.key("path"); w.value(s.path);
        w.key("name"); w.value(s.name);
        break;
    case SourceKind::Color:
        w.key("color"); w.value(s.color);
        break;
    case SourceKind::Fractal:
        w.key("fractalId"); w.value(s.fractalId);
        w.key("params");
        writeParams(w, s.params);
        break;
    case SourceKind::Live:
        w.key("url"); w.value(s.url);
        w.key("name"); w.value(s.name);
        // Two modes map to two words, and the reader takes anything but "black" as dim, so a
        // further mode would need its own word on both sides.
        w.key("onLoss"); w.value(s.onLoss == LiveLossMode::Black ? "black" : "dim");
        break;
    }
    w.endObject();
}

// The kind name tells readShape which members to look for, and it refuses a shape that lacks one
// of them. A member left out here would therefore lose the whole shape at the next opening, not
// just one value.
void writeShape(JsonWriter& w, const MaskShape& shape) {
    w.beginObject();
    w.key("kind");
    w.value(shapeKindName(shapeKind(shape)));
    if (auto* r = std::get_if<RectShape>(&shape)) {
        w.key("cx"); w.value(r->cx);
        w.key("cy"); w.value(r->cy);
        w.key("w"); w.value(r->w);
        w.key("h"); w.value(r->h);
        w.key("rotation"); w.value(r->rotation);
    } else if (auto* c = std::get_if<CircleShape>(&shape)) {
        w.key("cx"); w.value(c->cx);
        w.key("cy"); w.value(c->cy);
        w.key("r"); w.value(c->r);
    } else if (auto* p = std::get_if<PolygonShape>(&shape)) {
        w.key("points");
        w.beginArray();
        for (const auto& point : p->points) writePoint(w, point);
        w.endArray();
    } else if (auto* b = std::get_if<BezierShape>(&shape)) {
        w.key("anchors");
        w.beginArray();
        // The handles are written as points of their own beside the anchor, and readShape needs
        // all three to accept the anchor.
        for (const auto& a : b->anchors) {
            w.beginObject();
            w.key("point"); writePoint(w, a.point);
            w.key("handleIn"); writePoint(w, a.handleIn);
            w.key("handleOut"); writePoint(w, a.handleOut);
            w.endObject();
        }
        w.endArray();
    }
    w.endObject();
}

// A null mask is written as an explicit null. normalizeSurfaceMask finds no kind in it and returns
// a null pointer again, so the absence of a mask survives the round trip.
void writeMask(JsonWriter& w, const SurfaceMask* mask) {
    if (!mask) {
        w.null();
        return;
    }
    w.beginObject();
    // Feather and invert belong to shape masks alone: a file mask is stored without them and takes
    // the record's defaults when read.
    if (mask->kind == MaskKind::File) {
        w.key("kind"); w.value("file");
        w.key("path"); w.value(mask->path);
        w.key("name"); w.value(mask->name);
    } else {
        w.key("kind"); w.value("shape");
        w.key("shape"); writeShape(w, mask->shape);
        w.key("feather"); w.value(mask->feather);
        w.key("invert"); w.value(mask->invert);
    }
    w.endObject();
}

void writeEffects(JsonWriter& w, const Effects& e) {
    w.beginObject();
    w.key("brightness"); w.value(e.brightness);
    w.key("contrast"); w.value(e.contrast);
    w.key("saturation"); w.value(e.saturation);
    w.key("blur"); w.value(e.blur);
    w.key("noise"); w.value(e.noise);
    w.key("outline"); w.value(e.outline);
    w.key("outlineWidth"); w.value(e.outlineWidth);
    w.key("outlineColor"); w.value(e.outlineColor);
    w.key("outlineFlow"); w.value(e.outlineFlow);
    w.key("outlineAudio"); w.value(e.outlineAudio);
    w.key("glitch"); w.value(e.glitch);
    w.key("glitchSize"); w.value(e.glitchSize);
    w.key("glitchSplit"); w.value(e.glitchSplit);
    w.key("glitchRate"); w.value(e.glitchRate);
    w.key("glitchAudio"); w.value(e.glitchAudio);
    w.endObject();
}

// The points go out as one flat list in the order the mesh holds them, with columns and rows
// beside it to give the grid its form.
void writeWarp(JsonWriter& w, const WarpMesh& mesh) {
    w.beginObject();
    w.key("columns"); w.value(mesh.columns);
    w.key("rows"); w.value(mesh.rows);
    w.key("points");
    w.beginArray();
    for (const auto& point : mesh.points) writePoint(w, point);
    w.endArray();
    w.key("smooth"); w.value(mesh.smooth);
    w.endObject();
}

// The source is dereferenced without a test, so a surface must have one before it is written. Mask
// and warp may be null: the mask then becomes a JSON null, while the warp member is left out.
void writeSurface(JsonWriter& w, const Surface& s) {
    w.beginObject();
    w.key("id"); w.value(s.id);
    w.key("name"); w.value(s.name);
    w.key("points");
    w.beginObject();
    w.key("p0"); writePoint(w, s.points.p0);
    w.key("p1"); writePoint(w, s.points.p1);
    w.key("p2"); writePoint(w, s.points.p2);
    w.key("p3"); writePoint(w, s.points.p3);
    w.endObject();
    w.key("source"); writeSource(w, *s.source);
    w.key("mask"); writeMask(w, s.mask.get());
    w.key("opacity"); w.value(s.opacity);
    w.key("visible"); w.value(s.visible);
    w.key("locked"); w.value(s.locked);
    w.key("playback");
    w.beginObject();
    w.key("volume"); w.value(s.playback.volume);
    w.key("muted"); w.value(s.playback.muted);
    w.key("loop"); w.value(s.playback.loop);
    w.endObject();
    w.key("effects"); writeEffects(w, s.effects);
    // Only a meshed surface has the member: others are written as before.
    if (s.warp) {
        w.key("warp"); writeWarp(w, *s.warp);
    }
    w.endObject();
}

void writeZone(JsonWriter& w, const ExclusionZone& z) {
    w.beginObject();
    w.key("id"); w.value(z.id);
    w.key("name"); w.value(z.name);
    w.key("shape"); writeShape(w, z.shape);
    w.key("enabled"); w.value(z.enabled);
    w.key("locked"); w.value(z.locked);
    w.endObject();
}

// Path and name are stored as two members, but normalizeAudio accepts them only as a pair.
void writeAudio(JsonWriter& w, const AudioSettings& a) {
    w.beginObject();
    w.key("path"); w.value(a.path);
    w.key("name"); w.value(a.name);
    w.key("volume"); w.value(a.volume);
    w.key("muted"); w.value(a.muted);
    w.key("source"); w.value(a.source);
    w.key("micDeviceId"); w.value(a.micDeviceId);
    w.key("micGain"); w.value(a.micGain);
    w.key("micThreshold"); w.value(a.micThreshold);
    w.endObject();
}

// The one place that fixes the order of the root members. snapshotText is compared as text, so
// equal scenes have to produce equal bytes, and anything that varies without being a change to the
// project must stay out of it.
std::string writeScene(const Scene& scene, int indent, bool withSelection) {
    JsonWriter w(indent);
    w.beginObject();
    w.key("version");
    w.value(kSceneFileVersion);
    w.key("surfaces");
    w.beginArray();
    for (const auto& s : scene.surfaces) writeSurface(w, *s);
    w.endArray();
    // The root's "masks" holds the exclusion zones. A surface's own mask is stored inside that
    // surface under "mask".
    w.key("masks");
    w.beginArray();
    for (const auto& z : scene.masks) writeZone(w, *z);
    w.endArray();
    w.key("activeSurfaceId");
    // Without the selection the member is still present but null, so picking another surface
    // leaves the snapshot text unchanged.
    if (withSelection) {
        w.value(scene.activeSurfaceId);
    } else {
        w.null();
    }
    w.key("audio");
    writeAudio(w, scene.audio);
    // A scene without cues has no such member at all, and the reader then passes a null value to
    // readCues.
    if (!scene.cues.empty()) {
        w.key("cues");
        writeCues(w, scene.cues);
    }
    w.endObject();
    return w.take();
}

// ---- reading ----

// Deeper than any scene can be: a text nested further is not a scene, and
// refusing it early keeps hostile files from exhausting the stack.
constexpr int kMaxDepth = 64;

// Carries no data. It only has to leave the parser: returning false from the callback would
// discard the one value and let parsing go on into the deeper levels.
struct TooDeep {};

// Every failure ends as an empty result. Syntax errors come back as a discarded value because
// exceptions are switched off for them, while TooDeep and failures such as running out of memory
// are still thrown and are caught below.
std::optional<json> parseJson(std::string_view text) {
    try {
        json parsed = json::parse(
            text.begin(), text.end(),
            [](int depth, json::parse_event_t event, json&) {
                // The root is reported with depth 0, so containers at depths 0 to 64 pass and one
                // opening at depth 65 throws. Only opening events are tested, since scalars add no
                // nesting.
                if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
                    depth > kMaxDepth)
                    throw TooDeep{};
                return true;
            },
            /*allow_exceptions=*/false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    } catch (...) {
        return std::nullopt;
    }
}

// The pointer refers into the given object and is valid only as long as that tree lives and is not
// changed. A value that isn't an object simply has no members, so callers needn't test the type
// first.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Lets lookups be chained without tests: a missing "playback" yields null, and each field asked of
// that null is missing in turn. The null is static because the reference outlives the call.
const json& memberOrNull(const json& object, const char* name) {
    static const json null;
    const json* m = member(object, name);
    return m ? *m : null;
}

// Numbers held as text, such as "1.5", count as missing and are not converted.
std::optional<double> finiteAt(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Meant for std::string and bool: any other type would be put through the boolean test. The type
// is checked before get, which would throw on a mismatch.
template <class T> std::optional<T> typedAt(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v) return std::nullopt;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!v->is_string()) return std::nullopt;
    } else {
        if (!v->is_boolean()) return std::nullopt;
    }
    return v->get<T>();
}

// Current reads masks through normalizeSurfaceMask, which goes by their "kind". FileOnly is the
// version 2 form, where a mask is recognised by having a path.
enum class MaskRule { Current, FileOnly };

// A stored surface; nothing when its corners are unusable (the whole text is
// then refused). Fields the file lacks or holds in the wrong type take the
// new-surface defaults.
std::optional<Surface> readSurface(const json& value, std::size_t index, MaskRule maskRule) {
    if (!value.is_object()) return std::nullopt;
    const auto points = readSurfacePoints(memberOrNull(value, "points"));
    if (!points) return std::nullopt;

    // The index numbers surfaces stored without a name, so the first one becomes "Surface 1". The
    // fallback arguments are evaluated even when the file has the fields, so a uuid is generated
    // for each surface read.
    Surface s = newSurface(typedAt<std::string>(value, "id").value_or(newUuid()),
                           typedAt<std::string>(value, "name").value_or(defaultSurfaceName(index)), true, *points);
    s.source = std::make_shared<const SurfaceSource>(normalizeSource(memberOrNull(value, "source")));

    const json& mask = memberOrNull(value, "mask");
    if (maskRule == MaskRule::Current) {
        s.mask = normalizeSurfaceMask(mask);
    } else if (const auto path = typedAt<std::string>(mask, "path")) {
        SurfaceMask m;
        m.kind = MaskKind::File;
        m.path = *path;
        // An older mask may have a path and no name. It then takes the last path component, so
        // "/media/mask.png" is listed as "mask.png".
        m.name = typedAt<std::string>(mask, "name").value_or(fileNameOf(*path));
        s.mask = std::make_shared<const SurfaceMask>(std::move(m));
    }

    s.opacity = finiteAt(value, "opacity").value_or(1.0);
    s.visible = typedAt<bool>(value, "visible").value_or(true);
    s.locked = typedAt<bool>(value, "locked").value_or(false);
    const json& playback = memberOrNull(value, "playback");
    s.playback.volume = finiteAt(playback, "volume").value_or(1.0);
    s.playback.muted = typedAt<bool>(playback, "muted").value_or(true);
    s.playback.loop = typedAt<bool>(playback, "loop").value_or(true);
    s.effects = normalizeEffects(memberOrNull(value, "effects"));
    s.warp = normalizeWarp(memberOrNull(value, "warp"));
    s.pristine = false;
    return s;
}

// The zone form of versions 2 and 3, with a bare "polygon" list where version 4 has a shape with a
// kind. Id, name and each point must be sound; otherwise the zone is dropped and the rest of the
// scene is still read.
std::optional<ExclusionZone> readPolygonZone(const json& z) {
    const auto id = typedAt<std::string>(z, "id");
    const auto name = typedAt<std::string>(z, "name");
    const json* polygon = member(z, "polygon");
    // A polygon the current version would refuse is dropped here already:
    // kept, it would vanish at the next opening of the saved file.
    if (!id || !name || !polygon || !polygon->is_array() || polygon->size() < kMinPolygonPoints ||
        polygon->size() > kMaxPolygonPoints)
        return std::nullopt;
    PolygonShape shape;
    for (const auto& p : *polygon) {
        const auto x = finiteAt(p, "x");
        const auto y = finiteAt(p, "y");
        if (!x || !y) return std::nullopt;
        shape.points.push_back({*x, *y});
    }
    ExclusionZone out;
    out.id = *id;
    out.name = *name;
    out.shape = std::move(shape);
    out.enabled = typedAt<bool>(z, "enabled").value_or(true);
    out.locked = typedAt<bool>(z, "locked").value_or(false);
    return out;
}

// Version 1 describes a single surface directly in the root object. Unusable corners fall back to
// the full frame here, while later versions refuse the file for them. A missing "muted" means
// sound on, the reverse of the default in readSurface.
std::optional<Scene> readVersion1(const json& root) {
    Scene scene;
    Surface s = newSurface("surface-1", "Surface 1", false,
                           readSurfacePoints(memberOrNull(root, "points")).value_or(fullFramePoints()));
    const auto video = typedAt<std::string>(root, "video");
    if (video && !video->empty()) s.source = std::make_shared<const SurfaceSource>(videoSource(*video));
    s.opacity = finiteAt(root, "opacity").value_or(1.0);
    s.playback.volume = finiteAt(root, "volume").value_or(1.0);
    s.playback.muted = typedAt<bool>(root, "muted").value_or(false);
    s.playback.loop = typedAt<bool>(root, "loop").value_or(true);
    s.pristine = false;
    scene.surfaces.push_back(std::make_shared<const Surface>(std::move(s)));
    // Has to be the same id as the one given to the surface above, or nothing would be selected.
    scene.activeSurfaceId = "surface-1";
    return scene;
}

// The three versions differ in three places: version 2 has file masks only, versions 2 and 3 have
// polygon zones, and cues are read from version 4 alone.
std::optional<Scene> readVersions2To4(const json& root, int version) {
    Scene scene;
    // A file without a surface list is an empty scene, but a surface that
    // cannot be placed makes the whole file unusable.
    if (const json* surfaces = member(root, "surfaces"); surfaces && surfaces->is_array()) {
        const MaskRule rule = version == 2 ? MaskRule::FileOnly : MaskRule::Current;
        for (std::size_t i = 0; i < surfaces->size(); ++i) {
            auto s = readSurface((*surfaces)[i], i, rule);
            if (!s) return std::nullopt;
            scene.surfaces.push_back(std::make_shared<const Surface>(std::move(*s)));
        }
    }
    if (const json* masks = member(root, "masks"); masks && masks->is_array()) {
        for (const auto& z : *masks) {
            // An unusable zone is skipped on its own, unlike an unusable surface, which ends the
            // reading.
            auto zone = version == 4 ? normalizeZone(z) : readPolygonZone(z);
            if (zone) scene.masks.push_back(std::make_shared<const ExclusionZone>(std::move(*zone)));
        }
    }
    scene.activeSurfaceId = typedAt<std::string>(root, "activeSurfaceId");
    scene.audio = normalizeAudio(memberOrNull(root, "audio"));
    if (version == 4) scene.cues = readCues(memberOrNull(root, "cues"));
    return scene;
}

} // namespace

// These wrappers make the writers of the unnamed namespace callable from other source files, so a
// record has the same JSON form wherever it is written.
void writePointJson(JsonWriter& w, const Point& p) { writePoint(w, p); }
void writeSourceJson(JsonWriter& w, const SurfaceSource& s) { writeSource(w, s); }
void writeMaskJson(JsonWriter& w, const SurfaceMask* mask) { writeMask(w, mask); }
void writeEffectsJson(JsonWriter& w, const Effects& e) { writeEffects(w, e); }
// Writes a null for a missing mesh, where writeSurface omits the member: the caller has already
// written a key and a value must follow it.
void writeWarpJson(JsonWriter& w, const WarpMesh* mesh) {
    if (mesh) writeWarp(w, *mesh);
    else w.null();
}

std::string sceneToText(const Scene& scene, bool indented) { return writeScene(scene, indented ? 2 : 0, true); }

std::string snapshotText(const Scene& scene) { return writeScene(scene, 0, false); }

// The version is compared as a double before it is cast, so 4.0 is accepted, while 2.5 is refused
// and not cut down to 2. A newer version such as 5 is refused as well.
std::optional<Scene> readSceneText(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto root = parseJson(text);
    if (!root || !root->is_object()) return std::nullopt;
    const json* version = member(*root, "version");
    if (!version || !version->is_number()) return std::nullopt;
    const double v = version->get<double>();
    if (v == 1) return readVersion1(*root);
    if (v == 2 || v == 3 || v == 4) return readVersions2To4(*root, static_cast<int>(v));
    return std::nullopt;
}

} // namespace velmora
