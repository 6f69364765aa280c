/*
 * Shows one zone's shape and turns edits into SetMaskShape actions. showZone remembers only the
 * zone's id; pickKind and setRadius look the record up again through storedZone, so an edit starts
 * from the shape stored at that moment, not from the one last shown.
 */
#include "ui/panels/zone_editor.hpp"

#include "geometry/shape_geometry.hpp"
#include "scene/scene_store.hpp"
#include "ui/panels/mask_slider_row.hpp"
#include "ui/panels/number_format.hpp"
#include "ui/panels/shape_kind_buttons.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

ZoneEditor::ZoneEditor(SceneStore& store, QWidget* parent) : QFrame(parent), store_(store) {
    setObjectName(QStringLiteral("mask-editor"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(8);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("mask-editor__title"));
    title_->setTextFormat(Qt::PlainText);
    layout->addWidget(title_);
    kinds_ = new ShapeKindButtons(QStringLiteral("la zone entière."), [this](ShapeKind kind) { pickKind(kind); }, this);
    radius_ = new MaskSliderRow("mask-editor__radius", QStringLiteral("Rayon"), 2, 70, [this](int v) { setRadius(v); }, kinds_);
    kinds_->setMiddle(radius_);
    layout->addWidget(kinds_);
}

void ZoneEditor::showZone(const ExclusionZone& zone) {
    id_ = zone.id;
    const QString title = QStringLiteral("FORME - ") + QString::fromStdString(zone.name);
    if (title_->text() != title) title_->setText(title);
    kinds_->showShape(zone.shape);
    const std::optional<double> size = shapeSize(zone.shape);
    // Shapes without a single size have no slider. The size is a fraction, shown in percent: 0.25
    // puts the slider at 25.
    radius_->setVisible(size.has_value());
    if (size) radius_->showValue(static_cast<int>(std::lround(*size * 100.0)), fmt::percent(*size * 100.0));
}

ZonePtr ZoneEditor::storedZone() const {
    const auto& masks = store_.scene()->masks;
    const auto it = std::find_if(masks.begin(), masks.end(), [&](const ZonePtr& z) { return z->id == id_; });
    return it == masks.end() ? nullptr : *it;
}

// Picking the current kind stops here, so it neither converts the shape nor dispatches an action.
void ZoneEditor::pickKind(ShapeKind kind) {
    const ZonePtr zone = storedZone();
    if (!zone || shapeKind(zone->shape) == kind) return;
    store_.dispatch(action::SetMaskShape{id_, convertShape(zone->shape, kind), false});
}

// The slider's 2 to 70 become 0.02 to 0.70. A zone that has gone, or whose shape is not centred,
// is left as it is.
void ZoneEditor::setRadius(int percent) {
    const ZonePtr zone = storedZone();
    if (!zone || !isCentredShape(zone->shape)) return;
    store_.dispatch(action::SetMaskShape{id_, withSize(zone->shape, percent / 100.0), false});
}

} // namespace velmora
