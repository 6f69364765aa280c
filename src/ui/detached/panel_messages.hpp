#pragma once

// What the main window and a detached panel window say to each other over
// the panel bus: the kinds of detachable panel with their window labels,
// titles and region labels, and the payloads in JSON form: the active
// surface as a full record, and each panel's change (a partial image
// setting, a generator change, a mask command).
//
// A value cleared by a generator change (a parameter back to its default)
// travels as null, since JSON has no not-a-number.
//
// Pure functions of values; safe on any thread.

#include "scene/actions.hpp"
#include "scene/records.hpp"
#include "ui/panels/mask_requests.hpp"

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace velmora {

enum class PanelKind { Effects, Fractal, Mask };

inline constexpr std::array<PanelKind, 3> kPanelKinds{PanelKind::Effects, PanelKind::Fractal, PanelKind::Mask};

namespace panel_event {
inline const QString kReady = QStringLiteral("panel:ready");
inline const QString kState = QStringLiteral("panel:state");
inline const QString kChange = QStringLiteral("panel:change");
inline const QString kConvert = QStringLiteral("panel:convert");
} // namespace panel_event

QString panelKindName(PanelKind kind);                // "effects", "fractal", "mask"
std::optional<PanelKind> panelKindFromName(const QString& name);
QString panelWindowLabel(PanelKind kind);             // "panel-effects" ...
QString panelWindowTitle(PanelKind kind);             // "Réglages image - Velmora" ...
QString panelRegionLabel(PanelKind kind);             // "Réglages image", "Fractale", "Masque"

// The surface as the scene file writes it, and back (null when the object
// is not a surface the file would accept).
QJsonObject surfaceToJson(const Surface& surface);
SurfacePtr surfaceFromJson(const QJsonObject& object);

QJsonObject effectsPatchToJson(const EffectsPatch& patch);
EffectsPatch effectsPatchFromJson(const QJsonObject& object);

// The generator change without its surface id (the receiver applies it to
// its own active surface).
QJsonObject fractalChangeToJson(const action::SetSurfaceFractal& change);
action::SetSurfaceFractal fractalChangeFromJson(const QJsonObject& object);

// {"action": "toggle" | "shapeKind" | "radius" | "feather" | "invert" |
// "importFile" | "clearFile", and the field the action needs}. Nothing for
// an unknown action.
QJsonObject maskRequestToJson(const MaskRequest& request);
std::optional<MaskRequest> maskRequestFromJson(const QJsonObject& object);

} // namespace velmora
