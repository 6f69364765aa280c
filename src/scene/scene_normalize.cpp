/*
 * Rebuilds records from JSON values of unknown quality. Small lookup helpers turn a missing,
 * mistyped or non-finite field into an empty optional, and the functions above them decide what
 * that means: settings fall back to the default of their own field, while shapes, zones, masks and
 * corners are refused as a whole when a required part is absent. Results are new records with no
 * reference into the JSON tree. Nothing is reported to the caller about what was replaced.
 */
#include "scene/scene_normalize.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace velmora {

using nlohmann::json;

namespace {

// The base of the other lookups. Since a non-object has no members, the functions below can be
// handed a null, a number or a list and still end in their defaults.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// The type test comes before get, which would throw on a string or a list.
std::optional<double> finiteAt(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

double finiteOr(const json& object, const char* name, double fallback) {
    return finiteAt(object, name).value_or(fallback);
}

// Out-of-range numbers move to the nearest limit, and only unusable ones take the fallback. With
// limits 0.5 and 30, a stored 100 gives 30 and 0.1 gives 0.5, while the text "100" gives the
// fallback.
double clampedOr(const json& object, const char* name, double lo, double hi, double fallback) {
    const auto d = finiteAt(object, name);
    return d ? std::clamp(*d, lo, hi) : fallback;
}

std::optional<std::string> stringAt(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// Nothing is converted: 1 and "true" are not booleans here and count as missing.
std::optional<bool> boolAt(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// Bad entries are left out one by one, so {"a": 2, "b": "x"} gives just a = 2. The names are not
// checked against any list.
ParamValues finiteValues(const json& object, const char* name) {
    ParamValues out;
    const json* v = member(object, name);
    if (!v || !v->is_object()) return out;
    for (const auto& [key, entry] : v->items()) {
        if (!entry.is_number()) continue;
        const double d = entry.get<double>();
        if (std::isfinite(d)) out[key] = d;
    }
    return out;
}

std::optional<Point> readPoint(const json& value) {
    const auto x = finiteAt(value, "x");
    const auto y = finiteAt(value, "y");
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

} // namespace

// The untouched record d supplies the fallbacks, so the defaults are defined once, in the type
// itself. A null value passes through every line and gives a fully default record.
Effects normalizeEffects(const json& e) {
    const Effects d;
    Effects out;
    out.brightness = finiteOr(e, "brightness", d.brightness);
    out.contrast = finiteOr(e, "contrast", d.contrast);
    out.saturation = finiteOr(e, "saturation", d.saturation);
    out.blur = finiteOr(e, "blur", d.blur);
    out.noise = finiteOr(e, "noise", d.noise);
    out.outline = clampedOr(e, "outline", 0.0, 1.0, d.outline);
    const auto width = finiteAt(e, "outlineWidth");
    // Zero and negative widths take the default. There is no smallest positive width to clamp to.
    out.outlineWidth = width && *width > 0.0 ? *width : d.outlineWidth;
    const auto colour = stringAt(e, "outlineColor");
    out.outlineColor = colour && isHexColor(*colour) ? *colour : d.outlineColor;
    const auto flow = finiteAt(e, "outlineFlow");
    // A negative flow becomes 0, and the default is used only when no usable number is stored.
    out.outlineFlow = flow ? std::max(0.0, *flow) : d.outlineFlow;
    out.outlineAudio = clampedOr(e, "outlineAudio", 0.0, 1.0, d.outlineAudio);
    out.glitch = clampedOr(e, "glitch", 0.0, 1.0, d.glitch);
    out.glitchSize = clampedOr(e, "glitchSize", 0.0, 1.0, d.glitchSize);
    out.glitchSplit = clampedOr(e, "glitchSplit", 0.0, 1.0, d.glitchSplit);
    out.glitchRate = clampedOr(e, "glitchRate", 0.5, 30.0, d.glitchRate);
    out.glitchAudio = clampedOr(e, "glitchAudio", 0.0, 1.0, d.glitchAudio);
    return out;
}

FractalParams normalizeFractalParams(const json& p) {
    const FractalParams d;
    FractalParams out;
    out.values = finiteValues(p, "values");
    out.centerX = finiteOr(p, "centerX", d.centerX);
    out.centerY = finiteOr(p, "centerY", d.centerY);
    const auto zoom = finiteAt(p, "zoom");
    // Zoom must be strictly positive, so 0 and negative values are replaced by the default.
    out.zoom = zoom && *zoom > 0.0 ? *zoom : d.zoom;
    out.rotation = finiteOr(p, "rotation", d.rotation);
    out.paletteId = finiteOr(p, "paletteId", d.paletteId);
    out.paletteOffset = finiteOr(p, "paletteOffset", d.paletteOffset);
    out.paletteSeed = finiteOr(p, "paletteSeed", d.paletteSeed);
    out.speed = finiteOr(p, "speed", d.speed);
    const auto w = finiteAt(p, "renderWidth");
    // The limit is tested before rounding: 0.7 takes the default although it would round to 1, and
    // 1279.5 becomes 1280.
    out.renderWidth = w && *w >= 1.0 ? roundHalfUp(*w) : d.renderWidth;
    const auto h = finiteAt(p, "renderHeight");
    out.renderHeight = h && *h >= 1.0 ? roundHalfUp(*h) : d.renderHeight;
    out.audioAmount = clampedOr(p, "audioAmount", 0.0, 1.0, d.audioAmount);
    const auto layerB = stringAt(p, "layerB");
    // An empty name is treated like a missing one, so code using the record has a single state for
    // "no second layer".
    out.layerB = layerB && !layerB->empty() ? layerB : std::nullopt;
    out.layerBValues = finiteValues(p, "layerBValues");
    out.layerAOpacity = clampedOr(p, "layerAOpacity", 0.0, 1.0, d.layerAOpacity);
    out.layerBOpacity = clampedOr(p, "layerBOpacity", 0.0, 1.0, d.layerBOpacity);
    const auto every = finiteAt(p, "triggerEvery");
    // Only these four counts are accepted, compared exactly as doubles so that the cast loses
    // nothing. 8.0 gives 8, while 5 and 8.5 give 0.
    out.triggerEvery = every && (*every == 4 || *every == 8 || *every == 16 || *every == 32) ? static_cast<int>(*every) : 0;
    const auto trigger = stringAt(p, "triggerAction");
    out.triggerAction = trigger && (*trigger == "palette" || *trigger == "family" || *trigger == "layerB")
                            ? *trigger
                            : d.triggerAction;
    return out;
}

// Each branch checks its required fields before it touches the record. An early return therefore
// hands back a default source, not one with a kind set and its data missing.
SurfaceSource normalizeSource(const json& s) {
    SurfaceSource out;
    const auto kind = stringAt(s, "kind");
    if (!kind) return out;
    // The name is required along with the path and is not derived from it, so a path alone gives a
    // default source.
    if (*kind == "video" || *kind == "image") {
        const auto path = stringAt(s, "path");
        const auto name = stringAt(s, "name");
        if (!path || !name) return out;
        out.kind = *kind == "video" ? SourceKind::Video : SourceKind::Image;
        out.path = *path;
        out.name = *name;
    } else if (*kind == "color") {
        const auto color = stringAt(s, "color");
        if (!color) return out;
        out.kind = SourceKind::Color;
        out.color = *color; // drawn black when it is not a colour, kept as typed
    } else if (*kind == "fractal") {
        const auto id = stringAt(s, "fractalId");
        if (!id) return out;
        out.kind = SourceKind::Fractal;
        out.fractalId = *id;
        const json* params = member(s, "params");
        // Missing params are replaced by a null value, which normalizeFractalParams turns into a
        // full set of defaults. Only the fractal's id is indispensable.
        out.params = normalizeFractalParams(params ? *params : json());
    } else if (*kind == "live") {
        // The address is kept as written: whether it may be opened is
        // decided when it is, with a message the user can read.
        const auto url = stringAt(s, "url");
        if (!url || url->empty()) return out;
        const auto name = stringAt(s, "name");
        const auto onLoss = stringAt(s, "onLoss");
        out.kind = SourceKind::Live;
        out.url = *url;
        // Without a stored name the address stands in for it. A stored empty name is kept.
        out.name = name ? *name : *url;
        out.onLoss = onLoss && *onLoss == "black" ? LiveLossMode::Black : LiveLossMode::Dim;
    }
    return out;
}

AudioSettings normalizeAudio(const json& a) {
    const AudioSettings d;
    AudioSettings out;
    const auto path = stringAt(a, "path");
    const auto name = stringAt(a, "name");
    // Both or neither: a path without a name would leave a half-described track, so the two stay
    // at their defaults unless each is a string.
    if (path && name) {
        out.path = path;
        out.name = name;
    }
    out.volume = clampedOr(a, "volume", 0.0, 1.0, d.volume);
    out.muted = boolAt(a, "muted").value_or(d.muted);
    // Compares two optionals, so a missing or mistyped source is simply unequal to "mic" and ends
    // as "file".
    out.source = stringAt(a, "source") == std::optional<std::string>("mic") ? "mic" : "file";
    const auto device = stringAt(a, "micDeviceId");
    out.micDeviceId = device && !device->empty() ? device : std::nullopt;
    out.micGain = clampedOr(a, "micGain", 0.2, 8.0, d.micGain);
    out.micThreshold = clampedOr(a, "micThreshold", 0.0, 0.6, d.micThreshold);
    return out;
}

// No default is filled in for a shape, since a guessed coordinate would put it somewhere it never
// was. One bad number, point or anchor refuses the whole shape.
std::optional<MaskShape> readShape(const json& s) {
    const auto kind = stringAt(s, "kind");
    if (!kind) return std::nullopt;
    if (*kind == "rect") {
        const auto cx = finiteAt(s, "cx"), cy = finiteAt(s, "cy"), w = finiteAt(s, "w"), h = finiteAt(s, "h"),
                   rot = finiteAt(s, "rotation");
        if (!cx || !cy || !w || !h || !rot) return std::nullopt;
        return RectShape{*cx, *cy, *w, *h, *rot};
    }
    if (*kind == "circle") {
        const auto cx = finiteAt(s, "cx"), cy = finiteAt(s, "cy"), r = finiteAt(s, "r");
        if (!cx || !cy || !r) return std::nullopt;
        return CircleShape{*cx, *cy, *r};
    }
    if (*kind == "polygon") {
        const json* points = member(s, "points");
        if (!points || !points->is_array()) return std::nullopt;
        // The count is tested before any point is read, so an oversized list is turned away
        // without being copied.
        if (points->size() < kMinPolygonPoints || points->size() > kMaxPolygonPoints) return std::nullopt;
        PolygonShape out;
        for (const auto& p : *points) {
            const auto point = readPoint(p);
            if (!point) return std::nullopt;
            out.points.push_back(*point);
        }
        return out;
    }
    if (*kind == "bezier") {
        const json* anchors = member(s, "anchors");
        // Anchors have a lower limit only, unlike polygon points.
        if (!anchors || !anchors->is_array() || anchors->size() < kMinBezierAnchors) return std::nullopt;
        BezierShape out;
        for (const auto& a : *anchors) {
            const json* point = member(a, "point");
            const json* in = member(a, "handleIn");
            const json* outHandle = member(a, "handleOut");
            if (!point || !in || !outHandle) return std::nullopt;
            const auto p = readPoint(*point), hi = readPoint(*in), ho = readPoint(*outHandle);
            if (!p || !hi || !ho) return std::nullopt;
            out.anchors.push_back({*p, *hi, *ho});
        }
        return out;
    }
    return std::nullopt;
}

// A null result stands for "no mask", so a surface with a damaged mask is kept and merely loses
// the mask.
std::shared_ptr<const SurfaceMask> normalizeSurfaceMask(const json& m) {
    const auto kind = stringAt(m, "kind");
    if (!kind) return nullptr;
    if (*kind == "file") {
        const auto path = stringAt(m, "path");
        const auto name = stringAt(m, "name");
        if (!path || !name) return nullptr;
        SurfaceMask out;
        out.kind = MaskKind::File;
        out.path = *path;
        out.name = *name;
        return std::make_shared<const SurfaceMask>(std::move(out));
    }
    if (*kind == "shape") {
        const json* shapeValue = member(m, "shape");
        if (!shapeValue) return nullptr;
        auto shape = readShape(*shapeValue);
        if (!shape) return nullptr;
        SurfaceMask out;
        out.kind = MaskKind::Shape;
        out.shape = std::move(*shape);
        // Feather and invert are optional, and without them the mask has a hard edge and isn't
        // inverted.
        out.feather = finiteOr(m, "feather", 0.0);
        out.invert = boolAt(m, "invert").value_or(false);
        return std::make_shared<const SurfaceMask>(std::move(out));
    }
    return nullptr;
}

// Id and name are required here, while readSurface in the scene reader makes them up when they are
// missing. The two flags have defaults: enabled and unlocked.
std::optional<ExclusionZone> normalizeZone(const json& z) {
    const auto id = stringAt(z, "id");
    const auto name = stringAt(z, "name");
    const json* shapeValue = member(z, "shape");
    if (!id || !name || !shapeValue) return std::nullopt;
    auto shape = readShape(*shapeValue);
    if (!shape) return std::nullopt;
    ExclusionZone out;
    out.id = *id;
    out.name = *name;
    out.shape = std::move(*shape);
    out.enabled = boolAt(z, "enabled").value_or(true);
    out.locked = boolAt(z, "locked").value_or(false);
    return out;
}

// The two arrays are matched by index, so their order must stay the same or corners would be
// swapped. One unusable corner empties the result, and the caller decides what follows: refusing
// the file, or the full frame for version 1.
std::optional<SurfacePoints> readSurfacePoints(const json& value) {
    SurfacePoints out;
    const char* names[] = {"p0", "p1", "p2", "p3"};
    Point* targets[] = {&out.p0, &out.p1, &out.p2, &out.p3};
    for (int i = 0; i < 4; ++i) {
        const json* p = member(value, names[i]);
        if (!p) return std::nullopt;
        const auto point = readPoint(*p);
        if (!point) return std::nullopt;
        *targets[i] = *point;
    }
    return out;
}

} // namespace velmora
