/*
 * Converts panel kinds, surfaces and panel changes to and from the names and JSON objects that
 * cross the panel bus. Tables pair JSON names with enum values or member pointers, so the writer
 * and the reader of a patch loop over the same rows and agree on spelling. Surfaces take a detour
 * through the scene text's own writer and reader instead of a second format. A patch field that is
 * missing or of the wrong type stays unset, while a refused surface gives null and an unknown mask
 * action gives nothing. No state is kept between calls.
 */
#include "ui/detached/panel_messages.hpp"

#include "scene/scene_file.hpp"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace velmora {

namespace {

struct KindText {
    PanelKind kind;
    const char* name;
    const char* title;
    const char* region;
};

// The first row doubles as the fallback of textOf, so the order matters. Titles and regions hold
// accented UTF-8 text and are read with fromUtf8; the names are plain ASCII, for which fromLatin1
// is enough.
const KindText kKindTexts[] = {
    {PanelKind::Effects, "effects", "Réglages image - Velmora", "Réglages image"},
    {PanelKind::Fractal, "fractal", "Fractale - Velmora", "Fractale"},
    {PanelKind::Mask, "mask", "Masque - Velmora", "Masque"},
};

// A kind without a row gets the first one, Effects, so the returned reference is valid for any
// value.
const KindText& textOf(PanelKind kind) {
    for (const auto& t : kKindTexts) {
        if (t.kind == kind) return t;
    }
    return kKindTexts[0];
}

// A double field of a patch: written when set.
void put(QJsonObject& o, const char* key, const std::optional<double>& v) {
    // The test is on the optional, not on its number: a set 0.0 is written, and an unset field
    // leaves no key at all, which take() reads back as unset.
    if (v) o.insert(QLatin1String(key), *v);
}

// Leaves v untouched when the key is missing or holds anything but a number. A null or the string
// "0.5" therefore counts as absent, not as 0.
void take(const QJsonObject& o, const char* key, std::optional<double>& v) {
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isDouble()) v = value.toDouble();
}

// Parameter values; a cleared value (NaN) as null.
QJsonObject valuesToJson(const ParamValues& values) {
    QJsonObject o;
    for (const auto& [id, value] : values) {
        // Infinities fail isfinite too, so they are also written as null and come back as NaN.
        o.insert(QString::fromStdString(id), std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null));
    }
    return o;
}

// Keeps a cleared parameter (null, stored as NaN) distinct from one that was not mentioned (no
// entry). Other types are dropped: {"a": 2, "b": null, "c": "x"} gives a = 2, b = NaN and no c.
ParamValues valuesFromJson(const QJsonObject& o) {
    ParamValues values;
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it->isDouble()) values[it.key().toStdString()] = it->toDouble();
        else if (it->isNull()) values[it.key().toStdString()] = std::numeric_limits<double>::quiet_NaN();
    }
    return values;
}

struct ParamsField {
    const char* key;
    std::optional<double> FractalParamsPatch::*field;
};

// Used by both fractal functions through p.*(f.field), which picks the member from the patch at
// hand. Another optional double travels only once it has a row here; members of other types are
// written and read by hand in those functions.
const ParamsField kParamsFields[] = {
    {"centerX", &FractalParamsPatch::centerX},           {"centerY", &FractalParamsPatch::centerY},
    {"zoom", &FractalParamsPatch::zoom},                 {"rotation", &FractalParamsPatch::rotation},
    {"paletteId", &FractalParamsPatch::paletteId},       {"paletteOffset", &FractalParamsPatch::paletteOffset},
    {"paletteSeed", &FractalParamsPatch::paletteSeed},   {"speed", &FractalParamsPatch::speed},
    {"renderWidth", &FractalParamsPatch::renderWidth},   {"renderHeight", &FractalParamsPatch::renderHeight},
    {"audioAmount", &FractalParamsPatch::audioAmount},   {"layerAOpacity", &FractalParamsPatch::layerAOpacity},
    {"layerBOpacity", &FractalParamsPatch::layerBOpacity},
};

struct EffectsField {
    const char* key;
    std::optional<double> EffectsPatch::*field;
};

// Shared by both effects functions. outlineColor holds a string, so it is handled beside the loop
// and has no row.
const EffectsField kEffectsFields[] = {
    {"brightness", &EffectsPatch::brightness},   {"contrast", &EffectsPatch::contrast},
    {"saturation", &EffectsPatch::saturation},   {"blur", &EffectsPatch::blur},
    {"noise", &EffectsPatch::noise},             {"outline", &EffectsPatch::outline},
    {"outlineWidth", &EffectsPatch::outlineWidth}, {"outlineFlow", &EffectsPatch::outlineFlow},
    {"outlineAudio", &EffectsPatch::outlineAudio}, {"glitch", &EffectsPatch::glitch},
    {"glitchSize", &EffectsPatch::glitchSize},   {"glitchSplit", &EffectsPatch::glitchSplit},
    {"glitchRate", &EffectsPatch::glitchRate},   {"glitchAudio", &EffectsPatch::glitchAudio},
};

struct MaskAction {
    MaskRequest::Kind kind;
    const char* name;
};

// These names are what travels, in both directions. A kind without a row would be sent without
// "action", which maskRequestFromJson refuses.
const MaskAction kMaskActions[] = {
    {MaskRequest::Kind::Toggle, "toggle"},       {MaskRequest::Kind::ShapeKind, "shapeKind"},
    {MaskRequest::Kind::Radius, "radius"},       {MaskRequest::Kind::Feather, "feather"},
    {MaskRequest::Kind::Invert, "invert"},       {MaskRequest::Kind::ImportFile, "importFile"},
    {MaskRequest::Kind::ClearFile, "clearFile"},
};

} // namespace

QString panelKindName(PanelKind kind) { return QString::fromLatin1(textOf(kind).name); }

// Exact, case-sensitive match: "mask" gives Mask, "Mask" gives nothing. Unlike textOf there is no
// fallback, so the caller has to handle an unknown name.
std::optional<PanelKind> panelKindFromName(const QString& name) {
    for (const auto& t : kKindTexts) {
        if (name == QLatin1String(t.name)) return t.kind;
    }
    return std::nullopt;
}

QString panelWindowLabel(PanelKind kind) { return QStringLiteral("panel-") + panelKindName(kind); }

QString panelWindowTitle(PanelKind kind) { return QString::fromUtf8(textOf(kind).title); }

QString panelRegionLabel(PanelKind kind) { return QString::fromUtf8(textOf(kind).region); }

// Wraps the surface in a scene of its own, lets sceneToText write it and picks the first entry of
// "surfaces" out of the parsed text. Qt's lookups give empty values on a miss, so a failure on the
// way ends as an empty object, which surfaceFromJson turns into null.
QJsonObject surfaceToJson(const Surface& surface) {
    Scene scene;
    scene.surfaces.push_back(std::make_shared<const Surface>(surface));
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(sceneToText(scene, false)));
    return document.object().value(QLatin1String("surfaces")).toArray().at(0).toObject();
}

// Builds a scene text around the one object and hands it to readSceneText, so the same rules for
// accepting a surface apply here.
SurfacePtr surfaceFromJson(const QJsonObject& object) {
    if (object.isEmpty()) return nullptr;
    QJsonObject file;
    // Has to suit the record form that sceneToText writes, because the object from surfaceToJson
    // is placed in this wrapper unchanged.
    file.insert(QLatin1String("version"), 4);
    file.insert(QLatin1String("surfaces"), QJsonArray{object});
    const auto scene = readSceneText(QJsonDocument(file).toJson(QJsonDocument::Compact).toStdString());
    // The size test also protects front(), which is undefined on an empty list.
    if (!scene || scene->surfaces.size() != 1) return nullptr;
    return scene->surfaces.front();
}

QJsonObject effectsPatchToJson(const EffectsPatch& patch) {
    QJsonObject o;
    for (const auto& f : kEffectsFields) put(o, f.key, patch.*(f.field));
    if (patch.outlineColor) o.insert(QLatin1String("outlineColor"), QString::fromStdString(*patch.outlineColor));
    return o;
}

EffectsPatch effectsPatchFromJson(const QJsonObject& o) {
    EffectsPatch patch;
    for (const auto& f : kEffectsFields) take(o, f.key, patch.*(f.field));
    if (const QJsonValue color = o.value(QLatin1String("outlineColor")); color.isString())
        patch.outlineColor = color.toString().toStdString();
    return patch;
}

// Writes only the parts that are set, except "coalesce", which is always there. A set params
// without any fields still writes an empty "params" object, so the reader gets back a set patch
// and not an unset one.
QJsonObject fractalChangeToJson(const action::SetSurfaceFractal& change) {
    QJsonObject o;
    if (change.fractalId) o.insert(QLatin1String("fractalId"), QString::fromStdString(*change.fractalId));
    if (change.values) o.insert(QLatin1String("values"), valuesToJson(*change.values));
    if (change.layerBValues) o.insert(QLatin1String("layerBValues"), valuesToJson(*change.layerBValues));
    if (change.params) {
        const FractalParamsPatch& p = *change.params;
        QJsonObject params;
        for (const auto& f : kParamsFields) put(params, f.key, p.*(f.field));
        if (p.values) params.insert(QLatin1String("values"), valuesToJson(*p.values));
        if (p.layerBValues) params.insert(QLatin1String("layerBValues"), valuesToJson(*p.layerBValues));
        // An optional within an optional has three states: outer unset writes no key, outer set
        // with an empty inner writes null, and an inner string writes that string.
        if (p.layerB) {
            params.insert(QLatin1String("layerB"), *p.layerB ? QJsonValue(QString::fromStdString(**p.layerB))
                                                              : QJsonValue(QJsonValue::Null));
        }
        if (p.triggerEvery) params.insert(QLatin1String("triggerEvery"), *p.triggerEvery);
        if (p.triggerAction) params.insert(QLatin1String("triggerAction"), QString::fromStdString(*p.triggerAction));
        o.insert(QLatin1String("params"), params);
    }
    o.insert(QLatin1String("coalesce"), change.coalesce);
    return o;
}

action::SetSurfaceFractal fractalChangeFromJson(const QJsonObject& o) {
    action::SetSurfaceFractal change;
    if (const QJsonValue id = o.value(QLatin1String("fractalId")); id.isString()) change.fractalId = id.toString().toStdString();
    if (const QJsonValue v = o.value(QLatin1String("values")); v.isObject()) change.values = valuesFromJson(v.toObject());
    if (const QJsonValue v = o.value(QLatin1String("layerBValues")); v.isObject())
        change.layerBValues = valuesFromJson(v.toObject());
    if (const QJsonValue v = o.value(QLatin1String("params")); v.isObject()) {
        const QJsonObject params = v.toObject();
        FractalParamsPatch p;
        for (const auto& f : kParamsFields) take(params, f.key, p.*(f.field));
        if (const QJsonValue w = params.value(QLatin1String("values")); w.isObject()) p.values = valuesFromJson(w.toObject());
        if (const QJsonValue w = params.value(QLatin1String("layerBValues")); w.isObject())
            p.layerBValues = valuesFromJson(w.toObject());
        // contains() is needed to tell a missing key from null, as neither would pass isString().
        // A missing key leaves the outer optional unset.
        if (params.contains(QLatin1String("layerB"))) {
            const QJsonValue b = params.value(QLatin1String("layerB"));
            // The conditional has the type std::optional<std::string>, so its empty result fills
            // the inner level and leaves the outer one set. Assigning a bare nullopt would clear
            // the outer level and lose the null case.
            p.layerB = b.isString() ? std::optional<std::string>(b.toString().toStdString()) : std::nullopt;
        }
        // toInt() gives 0 for a number that is not whole: 4 stays 4, but 2.5 becomes 0, not 2.
        if (const QJsonValue w = params.value(QLatin1String("triggerEvery")); w.isDouble()) p.triggerEvery = w.toInt();
        if (const QJsonValue w = params.value(QLatin1String("triggerAction")); w.isString())
            p.triggerAction = w.toString().toStdString();
        change.params = p;
    }
    change.coalesce = o.value(QLatin1String("coalesce")).toBool();
    return change;
}

QJsonObject maskRequestToJson(const MaskRequest& request) {
    QJsonObject o;
    for (const auto& a : kMaskActions) {
        if (a.kind == request.kind) o.insert(QLatin1String("action"), QLatin1String(a.name));
    }
    switch (request.kind) {
    case MaskRequest::Kind::ShapeKind:
        // The length is passed along with data(), so the name need not end in a zero byte.
        o.insert(QLatin1String("shapeKind"), QString::fromLatin1(shapeKindName(request.shapeKind).data(),
                                                                 static_cast<qsizetype>(shapeKindName(request.shapeKind).size())));
        break;
    case MaskRequest::Kind::Radius: o.insert(QLatin1String("radius"), request.value); break;
    case MaskRequest::Kind::Feather: o.insert(QLatin1String("feather"), request.value); break;
    case MaskRequest::Kind::Invert: o.insert(QLatin1String("invert"), request.invert); break;
    default: break;
    }
    return o;
}

// Finds the row by name, then reads just the field that action uses. A missing "action" reads as
// an empty string and matches no row. A missing radius or feather becomes 0 and a missing invert
// false, so with a known action only an unknown shape kind is refused.
std::optional<MaskRequest> maskRequestFromJson(const QJsonObject& o) {
    const QString name = o.value(QLatin1String("action")).toString();
    for (const auto& a : kMaskActions) {
        if (name != QLatin1String(a.name)) continue;
        MaskRequest request{a.kind};
        if (a.kind == MaskRequest::Kind::ShapeKind) {
            const QString kind = o.value(QLatin1String("shapeKind")).toString();
            bool known = false;
            // Compares with shapeKindName, the source of the written text, so both directions
            // share one spelling. A shape kind must be in this list to be accepted.
            for (ShapeKind k : {ShapeKind::Rect, ShapeKind::Circle, ShapeKind::Polygon, ShapeKind::Bezier}) {
                if (kind == QString::fromLatin1(shapeKindName(k).data(), static_cast<qsizetype>(shapeKindName(k).size()))) {
                    request.shapeKind = k;
                    known = true;
                }
            }
            if (!known) return std::nullopt;
        }
        if (a.kind == MaskRequest::Kind::Radius) request.value = o.value(QLatin1String("radius")).toDouble();
        if (a.kind == MaskRequest::Kind::Feather) request.value = o.value(QLatin1String("feather")).toDouble();
        if (a.kind == MaskRequest::Kind::Invert) request.invert = o.value(QLatin1String("invert")).toBool();
        return request;
    }
    return std::nullopt;
}

} // namespace velmora
