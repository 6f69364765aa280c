/*
 * Carries out one parsed command at a time and reports how it ended. Commands for the whole
 * program are handled in apply; the others go to applySurface, which turns the row into a surface
 * id and hands effects, generator settings and mesh points to their own methods. Nothing is
 * queued, so a command sees the store as the one before it left it. Slider-like surface values
 * pass through dispatchSeries, which decides whether a value extends the current undo step or
 * opens a new one. Show mode and history moves are checked before anything changes, and a refusal
 * there is shown in the window.
 */
#include "ui/remote/remote_bridge.hpp"

#include "fractal/fractal_registry.hpp"
#include "remote/remote_safety.hpp"
#include "scene/scene_store.hpp"
#include "ui/cue_director.hpp"
#include "ui/main_window.hpp"
#include "ui/missing_media.hpp"
#include "ui/output_view.hpp"
#include "ui/panels/effect_rows.hpp"
#include "ui/panels/fractal_panel_rows.hpp"
#include "ui/surface_selection.hpp"
#include "ui/window_texts.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The surface list's opacity slider and the soundtrack's volume slider
// count in hundredths.
double hundredths(double v) { return static_cast<double>(std::lround(std::clamp(v, 0.0, 1.0) * 100.0)) / 100.0; }

// Gives null for an unknown field, which the caller reports as an unknown address. The pointer
// leads into the table from effectSections(), so it is valid only as long as that table is.
const EffectRow* effectRow(const std::string& field) {
    for (const EffectSection& section : effectSections()) {
        for (const EffectRow& row : section.rows) {
            if (field == row.key) return &row;
        }
    }
    return nullptr;
}

// The value the panel's slider would have sent at its nearest position.
double onSlider(const SliderScale& scale, double v) { return scale.fromPosition(scale.toPosition(v)); }

// Needs at least one item, because front() on an empty list is undefined; show() calls it only for
// a check that is not empty. Safety items come first, so one of them is quoted when there is any.
// With one safety item and two details, the safety item is quoted and followed by "(et 2 autres
// points)".
QString refusedShow(const ProjectionCheck& check) {
    QStringList items = check.safetyItems;
    items += check.details;
    QString text = QStringLiteral("Projection à distance refusée. ") + items.front();
    if (items.size() == 2) text += QStringLiteral(" (et 1 autre point)");
    if (items.size() > 2) text += QStringLiteral(" (et %1 autres points)").arg(items.size() - 1);
    return text + QLatin1Char('.');
}

} // namespace

RemoteBridge::RemoteBridge(SceneStore& store, MainWindow& window, Clock clock)
    : store_(store), window_(window), clock_(std::move(clock)) {}

// The switch has no default, so a compiler can warn when a new rejection is not handled.
// OutOfRange shares the final return, which also covers a value outside the enum.
RemoteOutcome outcomeOf(RemoteRejection rejection) {
    switch (rejection) {
    case RemoteRejection::UnknownAddress: return RemoteOutcome::UnknownAddress;
    case RemoteRejection::WrongType: return RemoteOutcome::WrongType;
    case RemoteRejection::OutOfRange: break;
    }
    return RemoteOutcome::OutOfRange;
}

RemoteOutcome RemoteBridge::apply(const RemoteCommand& c) {
    // After a failure of the window itself only its crash screen acts.
    if (window_.hasCrashed()) return RemoteOutcome::Refused;
    const AppState& state = store_.state();
    // Anything but exactly zero means on, so a fader at 0.01 switches on as 1 does.
    const bool on = c.value != 0.0;
    switch (c.kind) {
    case RemoteControlKind::Play:
        // The window only offers a toggle while the command names the wanted state. Comparing
        // first makes a repeated "on" harmless: it changes nothing and still counts as applied.
        if (state.isPlayingGlobal != on) window_.togglePlaying();
        return RemoteOutcome::Applied;
    case RemoteControlKind::Grid:
        if (state.showCalibrationGrid != on) window_.toggleCalibrationGrid();
        return RemoteOutcome::Applied;
    case RemoteControlKind::Undo:
    case RemoteControlKind::Redo:
        // A button sends a press and a release; acting on both would undo or redo two steps per
        // push. The cue commands below follow the same rule.
        if (!c.pressed) return RemoteOutcome::Ignored;
        return moveHistory(c.kind == RemoteControlKind::Undo);
    case RemoteControlKind::Show: return show(on);
    case RemoteControlKind::CueGo:
        if (!c.pressed) return RemoteOutcome::Ignored;
        window_.cues().goNext();
        return RemoteOutcome::Applied;
    case RemoteControlKind::CueNumber:
        if (!c.pressed) return RemoteOutcome::Ignored;
        // Cue numbers count from 1 in the command and from 0 in the director: cue 3 is index 2.
        return window_.cues().goTo(static_cast<std::size_t>(c.row - 1)) ? RemoteOutcome::Applied : RemoteOutcome::OutOfRange;
    case RemoteControlKind::SoundtrackVolume: {
        // As the volume slider: its changes always join the latest step.
        AudioPatch patch;
        patch.volume = hundredths(c.value);
        store_.dispatch(action::SetSceneAudio{std::move(patch), true});
        return RemoteOutcome::Applied;
    }
    // A kind not listed above is taken to address a surface, so its row is checked before the kind
    // itself: with a row that matches no surface, the answer is OutOfRange.
    default: return applySurface(c);
    }
}

RemoteOutcome RemoteBridge::applySurface(const RemoteCommand& c) {
    const std::optional<std::string> id = surfaceOfRow(*store_.scene(), c.row);
    if (!id) return RemoteOutcome::OutOfRange;
    switch (c.kind) {
    case RemoteControlKind::Opacity: {
        // Clamped, then rounded as the slider would hold it: 0.237 becomes 0.24 and 1.7 becomes 1.
        const double opacity = hundredths(c.value);
        // The surface id is part of the series name, so faders moved on two surfaces do not merge
        // into one undo step.
        dispatchSeries("opacity:" + *id, [&](bool coalesce) { store_.dispatch(action::SetSurfaceOpacity{*id, opacity, coalesce}); });
        return RemoteOutcome::Applied;
    }
    case RemoteControlKind::Visible:
        // A switch, not a slider: it is sent directly, outside any series.
        store_.dispatch(action::SetSurfaceVisible{*id, c.value != 0.0});
        return RemoteOutcome::Applied;
    case RemoteControlKind::Effect: return applyEffect(*id, c);
    case RemoteControlKind::Fractal: return applyFractal(*id, c);
    case RemoteControlKind::MeshPoint: return applyMeshPoint(*id, c);
    default: return RemoteOutcome::UnknownAddress;
    }
}

RemoteOutcome RemoteBridge::applyEffect(const std::string& id, const RemoteCommand& c) {
    const EffectRow* row = effectRow(c.name);
    if (!row) return RemoteOutcome::UnknownAddress;
    // To slider steps and back, so the stored value is one the panel's slider can show exactly.
    const EffectsPatch patch = row->patchOf(row->fromSteps(row->toSteps(c.value)));
    dispatchSeries("effect:" + c.name + ":" + id, [&](bool coalesce) { store_.dispatch(action::SetSurfaceEffects{id, patch, coalesce}); });
    return RemoteOutcome::Applied;
}

// Fills one action with either a patch of the common settings or a single value of the generator's
// own parameters, never both. The fixed names are tested first, so a parameter with the id "zoom"
// or "paletteOffset" could not be reached here.
RemoteOutcome RemoteBridge::applyFractal(const std::string& id, const RemoteCommand& c) {
    SurfacePtr surface;
    for (const SurfacePtr& s : store_.scene()->surfaces) {
        if (s->id == id) surface = s;
    }
    // Only a generator surface has these controls.
    if (!surface || surface->source->kind != SourceKind::Fractal) return RemoteOutcome::UnknownAddress;
    const std::string& generator = surface->source->fractalId;
    action::SetSurfaceFractal change;
    change.surfaceId = id;
    FractalParamsPatch patch;
    if (c.name == "zoom") {
        // The panel's zoom slider runs over log10 of the zoom.
        const ZoomRange range = generatorZoomRange(generator);
        // The logarithm exists only for positive numbers, so zero or less goes to the bottom of
        // the range.
        const double exponent = c.value > 0.0 ? std::log10(c.value) : range.minLog10;
        // The stepping happens on the exponent, not on the zoom. With a range starting at 0, a
        // zoom of 250 has the exponent 2.398, which steps to 2.40 and gives a zoom of about 251.
        const double zoom = std::pow(10.0, onSlider({range.minLog10, range.maxLog10, 0.01}, exponent));
        // Computed from the stepped zoom, and sent in the same patch, so zoom and centre change in
        // one step and no picture combines the new zoom with the old centre.
        const ViewCenter centre = centerForZoom(generator, zoom);
        patch.zoom = zoom;
        patch.centerX = centre.x;
        patch.centerY = centre.y;
    } else if (c.name == "speed" && isAnimatedGenerator(generator)) {
        patch.speed = onSlider({0.0, 3.0, 0.01}, c.value);
    } else if (c.name == "paletteOffset") {
        patch.paletteOffset = onSlider({0.0, 1.0, 0.01}, c.value);
    } else {
        const std::vector<PanelParameter> parameters = panelParameters(generator);
        const auto it = std::find_if(parameters.begin(), parameters.end(), [&](const PanelParameter& p) { return p.id == c.name; });
        if (it == parameters.end()) return RemoteOutcome::UnknownAddress;
        // The bounds and the step are those of the parameter itself, as its panel row uses them.
        change.values = ParamValues{{it->id, onSlider({it->min, it->max, it->step}, c.value)}};
    }
    if (!change.values) change.params = patch;
    // The function captures locals by reference, which holds only because dispatchSeries runs it
    // before returning; it must not be kept for later.
    dispatchSeries("fractal:" + c.name + ":" + id, [&](bool coalesce) {
        change.coalesce = coalesce;
        store_.dispatch(change);
    });
    return RemoteOutcome::Applied;
}

RemoteOutcome RemoteBridge::applyMeshPoint(const std::string& id, const RemoteCommand& c) {
    std::shared_ptr<const WarpMesh> warp;
    for (const SurfacePtr& s : store_.scene()->surfaces) {
        if (s->id == id) warp = s->warp;
    }
    // Only a surface with a mesh has these points.
    if (!warp) return RemoteOutcome::UnknownAddress;
    // Column and row count from 0: with 4 columns, 3 is the last one accepted.
    if (c.column >= warp->columns || c.meshRow >= warp->rows) return RemoteOutcome::OutOfRange;
    // The scene's mesh is const and shared, so one point is changed in a copy and the whole mesh
    // is sent.
    WarpMesh mesh = *warp;
    // Points are stored row by row: with 4 columns, column 2 of row 1 is point 1 * 4 + 2 = 6.
    mesh.points[static_cast<std::size_t>(c.meshRow * mesh.columns + c.column)] = {std::clamp(c.value, 0.0, 1.0),
                                                                                 std::clamp(c.y, 0.0, 1.0)};
    // Column and row are in the name, so two points moved in turn stay separate series.
    const std::string control = "mesh:" + std::to_string(c.column) + ":" + std::to_string(c.meshRow) + ":" + id;
    dispatchSeries(control, [&](bool coalesce) { store_.dispatch(action::SetSurfaceWarp{id, mesh, coalesce}); });
    return RemoteOutcome::Applied;
}

// Asking for the mode already on counts as applied and runs no check. From edit mode, a pending
// question or any finding refuses the command before the mode is touched.
RemoteOutcome RemoteBridge::show(bool on) {
    const bool edit = store_.state().editMode;
    if (!on) {
        // As Escape from show mode; in edit mode there is nothing to return from.
        if (!edit) window_.returnToEditing();
        return RemoteOutcome::Applied;
    }
    if (!edit) return RemoteOutcome::Applied;
    if (window_.confirmDialog().isPending()) {
        window_.showError(QStringLiteral("Projection à distance refusée : une question attend une réponse à l'écran."));
        return RemoteOutcome::Refused;
    }
    // What the check finds is for the person at the computer to weigh: the
    // remote only projects a scene with nothing to report.
    const ProjectionCheck check = checkBeforeProjection(*store_.scene(), window_.soundReadiness(), sourceFileMissing,
                                                        window_.outputView().mediaFailures());
    if (!check.empty()) {
        window_.showError(refusedShow(check));
        return RemoteOutcome::Refused;
    }
    // Reached only from edit mode, so the toggle can only lead to show mode.
    window_.toggleMode();
    return RemoteOutcome::Applied;
}

RemoteOutcome RemoteBridge::moveHistory(bool undo) {
    const History& history = store_.state().history;
    const std::vector<ScenePtr>& steps = undo ? history.past : history.future;
    if (steps.empty()) return RemoteOutcome::Applied;
    // The nearest step lies at the end of the past but at the start of the future: with a past of
    // A, B, C, undo leads to C; with a future of D, E, redo leads to D. The target is compared
    // with the current scene before the move, so a refused step leaves the history as it was.
    const ScenePtr& target = undo ? steps.back() : steps.front();
    if (!keepsZonesProtecting(*store_.scene(), *target)) {
        window_.showError(undo ? QStringLiteral("Annulation à distance refusée : elle éteindrait ou réduirait une zone protégée.")
                               : QStringLiteral("Rétablissement à distance refusé : il éteindrait ou réduirait une zone protégée."));
        return RemoteOutcome::Refused;
    }
    window_.undoRedo(undo);
    return RemoteOutcome::Applied;
}

// The order matters: the series is asked before the dispatch, with the scene as it stands, and
// told afterwards what the scene became. The earlier scene is held in a pointer of its own, since
// the store moves on to another during the dispatch. One reading of the clock serves both calls,
// so a slow dispatch does not stretch the gap being measured.
void RemoteBridge::dispatchSeries(const std::string& control, const std::function<void(bool)>& dispatch) {
    const std::int64_t now = clock_();
    const ScenePtr before = store_.scene();
    dispatch(series_.continues(control, now, before));
    series_.noteApplied(control, now, before, store_.scene());
}

} // namespace velmora
