/*
 * Answers three questions about a remote address: its present value, its range and its display
 * name. Each one first turns the address into a RemoteCommand through commandOf, settles the
 * controls that belong to the whole program, and then handles those of a surface row. Within a
 * surface, the order is opacity and visibility, effects, then the parameters of a fractal
 * generator. Nothing here changes the state, and an address that leads nowhere gives an empty
 * optional for the value and the range.
 */
#include "ui/remote/remote_values.hpp"

#include "fractal/fractal_registry.hpp"
#include "remote/remote_command.hpp"
#include "ui/panels/effect_rows.hpp"
#include "ui/surface_selection.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Feeds the address to the parser for incoming messages, so both accept the same table. The float
// 0.0 is only there to make a complete message; callers use the kind, row and name of the result,
// not its value.
std::optional<RemoteCommand> commandOf(const std::string& address) {
    OscMessage probe;
    probe.path = address;
    probe.arguments.push_back(OscArgument{'f', 0.0});
    ParsedRemoteCommand parsed = parseRemoteCommand(probe);
    if (auto* c = std::get_if<RemoteCommand>(&parsed)) return *c;
    return std::nullopt;
}

// The pointer leads into the table that effectSections() gives, so it must not be kept longer than
// that table. Null when no row has the key.
const EffectRow* effectRowOf(const std::string& key) {
    for (const EffectSection& section : effectSections()) {
        for (const EffectRow& row : section.rows) {
            if (key == row.key) return &row;
        }
    }
    return nullptr;
}

// Goes from row to id, then from id to surface; null when either step finds nothing.
SurfacePtr surfaceAt(const Scene& scene, int row) {
    const auto id = surfaceOfRow(scene, row);
    if (!id) return nullptr;
    for (const SurfacePtr& s : scene.surfaces) {
        if (s->id == *id) return s;
    }
    return nullptr;
}

// Null for a source that is not a fractal. The pointer is borrowed from the surface's source, so
// the caller must hold the surface while using it.
const FractalParams* generatorOf(const Surface& s) {
    return s.source->kind == SourceKind::Fractal ? &s.source->params : nullptr;
}

std::optional<PanelParameter> parameterOf(const Surface& s, const std::string& name) {
    if (!generatorOf(s)) return std::nullopt;
    for (const PanelParameter& p : panelParameters(s.source->fractalId)) {
        if (p.id == name) return p;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> remoteValue(const AppState& state, const std::string& address) {
    const auto c = commandOf(address);
    if (!c) return std::nullopt;
    switch (c->kind) {
    case RemoteControlKind::Play: return state.isPlayingGlobal ? 1.0 : 0.0;
    case RemoteControlKind::Grid: return state.showCalibrationGrid ? 1.0 : 0.0;
    // Projection is the opposite of edit mode, so the value is inverted.
    case RemoteControlKind::Show: return state.editMode ? 0.0 : 1.0;
    case RemoteControlKind::SoundtrackVolume: return state.scene->audio.volume;
    // One-off actions have no state to read.
    case RemoteControlKind::Undo:
    case RemoteControlKind::Redo: return std::nullopt;
    default: break;
    }
    // From here on the command needs a surface; the controls above had to return first, as they do
    // not depend on a row.
    const SurfacePtr s = surfaceAt(*state.scene, c->row);
    if (!s) return std::nullopt;
    switch (c->kind) {
    case RemoteControlKind::Opacity: return s->opacity;
    case RemoteControlKind::Visible: return s->visible ? 1.0 : 0.0;
    case RemoteControlKind::Effect: {
        const EffectRow* row = effectRowOf(c->name);
        // row->value is a pointer to member: it picks the field of this surface's effects that the
        // row edits.
        return row ? std::optional(s->effects.*(row->value)) : std::nullopt;
    }
    default: break;
    }
    const FractalParams* params = generatorOf(*s);
    if (!params) return std::nullopt;
    // These three are fields of FractalParams itself; the other parameters sit in its values map,
    // by name.
    if (c->name == "zoom") return params->zoom;
    if (c->name == "speed") return params->speed;
    if (c->name == "paletteOffset") return params->paletteOffset;
    // Checked before the map, so that a value stored under a name the present generator does not
    // list is not reported.
    if (!parameterOf(*s, c->name)) return std::nullopt;
    const auto it = params->values.find(c->name);
    if (it != params->values.end()) return it->second;
    // A parameter missing from the map has not been set on this surface, so it reads as its
    // generator's default.
    const FractalParams defaults = generatorDefaultParams(s->source->fractalId);
    const auto d = defaults.values.find(c->name);
    return d != defaults.values.end() ? std::optional(d->second) : std::nullopt;
}

// Gives the range in the same units as remoteValue, so a caller can place the one within the
// other.
std::optional<RemoteRange> remoteRange(const Scene& scene, const std::string& address) {
    const auto c = commandOf(address);
    if (!c) return std::nullopt;
    if (!c->isSurfaceControl()) return RemoteRange{0.0, 1.0};
    const SurfacePtr s = surfaceAt(scene, c->row);
    if (!s) return std::nullopt;
    switch (c->kind) {
    case RemoteControlKind::Opacity:
    case RemoteControlKind::Visible: return RemoteRange{0.0, 1.0};
    case RemoteControlKind::Effect: {
        const EffectRow* row = effectRowOf(c->name);
        if (!row) return std::nullopt;
        // The row's bounds are in slider units, and the division brings them to stored units: a
        // slider maximum of 20 with 1000 slider units per stored one gives 0.02.
        return RemoteRange{row->min / row->sliderPerStored, row->max / row->sliderPerStored};
    }
    default: break;
    }
    if (!generatorOf(*s)) return std::nullopt;
    // The zoom runs over ten decades: a knob's 128 steps along it in a
    // straight line would leave the deep zooms unreachable.
    if (c->name == "speed" && isAnimatedGenerator(s->source->fractalId)) return RemoteRange{0.0, 3.0};
    if (c->name == "paletteOffset") return RemoteRange{0.0, 1.0};
    // "zoom" arrives here too, as does "speed" on a generator that is not animated; they get a
    // range only if the generator lists a panel parameter with that id.
    const auto p = parameterOf(*s, c->name);
    if (!p) return std::nullopt;
    return RemoteRange{p->min, p->max};
}

// The name is built mostly from the command alone; the scene is consulted just for the label of a
// generator's own parameter.
QString remoteControlName(const Scene& scene, const std::string& address) {
    const auto c = commandOf(address);
    if (!c) return QString::fromStdString(address);
    switch (c->kind) {
    case RemoteControlKind::Play: return QStringLiteral("Lecture");
    case RemoteControlKind::Grid: return QStringLiteral("Grille de calibration");
    case RemoteControlKind::Show: return QStringLiteral("Mode projection");
    case RemoteControlKind::Undo: return QStringLiteral("Annuler");
    case RemoteControlKind::Redo: return QStringLiteral("Rétablir");
    case RemoteControlKind::SoundtrackVolume: return QStringLiteral("Volume");
    default: break;
    }
    const QString surface = QStringLiteral("Surface %1 · ").arg(c->row);
    QString name;
    switch (c->kind) {
    case RemoteControlKind::Opacity: name = QStringLiteral("Opacité"); break;
    case RemoteControlKind::Visible: name = QStringLiteral("Visibilité"); break;
    case RemoteControlKind::Effect:
        if (const EffectRow* row = effectRowOf(c->name)) name = row->name();
        break;
    default:
        if (c->name == "zoom") name = QStringLiteral("Zoom");
        else if (c->name == "speed") name = QStringLiteral("Vitesse");
        else if (c->name == "paletteOffset") name = QStringLiteral("Décalage de palette");
        else if (const SurfacePtr s = surfaceAt(scene, c->row)) {
            if (const auto p = parameterOf(*s, c->name)) name = QString::fromStdString(p->label);
        }
        break;
    }
    // An effect or parameter without a known label is shown by its raw name, so the text after the
    // surface is not left blank for it.
    return surface + (name.isEmpty() ? QString::fromStdString(c->name) : name);
}

} // namespace velmora
