/*
 * Mirrors the scene's zones as rows and sends changes back to the store as actions. showScene is
 * the one place that creates, reorders and drops rows; it also feeds the active zone to the editor
 * and sets which footer buttons can be used. The button handlers do not touch the rows: they
 * dispatch, or ask the window through a callback, and the result shows at the next showScene.
 * Callbacks may be left empty, so each is tested before it is called.
 */
#include "ui/panels/zone_list.hpp"

#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "scene/uuid.hpp"
#include "ui/confirm_dialog.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/zone_editor.hpp"
#include "ui/panels/zone_row.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The number is spelled out here while the checks use kMaxZones, so the two must change together.
const QString kLimitTitle = QStringLiteral("Limite de 8 zones protégées atteinte");

} // namespace

ZoneList::ZoneList(SceneStore& store, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), store_(store), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("zone-list"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    rowsBox_ = new QWidget(this);
    rowsBox_->setObjectName(QStringLiteral("zone-list__rows"));
    rowsBox_->setAccessibleName(QStringLiteral("Zones protégées"));
    markAsList(rowsBox_);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    layout->addWidget(rowsBox_);

    editor_ = new ZoneEditor(store_, this);
    editor_->hide();
    layout->addWidget(editor_);
    layout->addStretch(1);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("zone-list__footer"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(6);
    add_ = labelledIconButton(QStringLiteral("Zone"), QStringLiteral("Plus"), "zone-list__add", footer);
    duplicate_ = labelledIconButton(QStringLiteral("Dupliquer"), QStringLiteral("Copy"), "zone-list__duplicate", footer);
    remove_ = labelledIconButton(QStringLiteral("Supprimer"), QStringLiteral("Trash"), "zone-list__remove", footer);
    for (QPushButton* b : {add_, duplicate_, remove_}) footerLayout->addWidget(b, 1);
    layout->addWidget(footer);

    connect(add_, &QPushButton::clicked, this, [this] {
        if (callbacks_.addZone) callbacks_.addZone();
    });
    connect(duplicate_, &QPushButton::clicked, this, [this] { duplicateActive(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeActive(); });

    // The store may already hold zones, so the first rows are made here without waiting for a
    // change.
    showScene(*store_.scene());
}

ZoneRow* ZoneList::row(const std::string& zoneId) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const ZoneRow* r) { return r->zoneId() == zoneId; });
    return it == rows_.end() ? nullptr : *it;
}

// Rows are matched to zones by id. With rows A, B, C and a scene holding C, A, the row for B is
// dropped and the other two are reused in the new order. During the first loop rows_ is still the
// old list, which is what row() searches.
void ZoneList::showScene(const Scene& scene) {
    std::vector<ZoneRow*> next;
    next.reserve(scene.masks.size());
    ZonePtr activeZone;
    for (const ZonePtr& zone : scene.masks) {
        const bool active = scene.activeMaskId == zone->id;
        if (active) activeZone = zone;
        ZoneRow* r = row(zone->id);
        if (r) {
            r->showZone(zone, active);
        } else {
            r = new ZoneRow(store_, [this](const ExclusionZone& z) { toggleEnabled(z); }, zone, rowsBox_);
            r->showZone(zone, active);
        }
        next.push_back(r);
    }
    for (ZoneRow* r : rows_) {
        if (std::find(next.begin(), next.end(), r) != next.end()) continue;
        r->cancelRenaming();
        r->hide();
        // Deletion waits for the event loop, because a row's own handler may have led to this
        // call. The pointer does not linger in rows_: a dropped row makes next differ, so the list
        // is replaced below.
        r->deleteLater();
    }
    if (next != rows_) {
        // Only the layout's order changes: the rows themselves (and a name
        // being edited) stay.
        for (ZoneRow* r : next) rowsLayout_->removeWidget(r);
        // Adding the rows again one by one gives the layout the scene's order. A new row also
        // needs show(), since Qt leaves a child hidden when it is created under a parent already
        // on screen.
        for (ZoneRow* r : next) {
            rowsLayout_->addWidget(r);
            r->show();
        }
        rows_ = std::move(next);
    }
    rowsBox_->setVisible(!rows_.empty());

    if (activeZone) editor_->showZone(*activeZone);
    editor_->setVisible(activeZone != nullptr);

    const bool full = scene.masks.size() >= kMaxZones;
    add_->setEnabled(!full);
    add_->setToolTip(full ? kLimitTitle : QStringLiteral("Nouvelle zone protégée (Ctrl+M)"));
    // Duplicating needs both a zone to copy and room for one more; at the limit the tooltip gives
    // that as the reason, even with no active zone.
    duplicate_->setEnabled(activeZone && !full);
    duplicate_->setToolTip(full ? kLimitTitle : QStringLiteral("Dupliquer la zone protégée active"));
    remove_->setEnabled(activeZone != nullptr);
    remove_->setToolTip(QStringLiteral("Supprimer la zone protégée active"));
}

void ZoneList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the tab drops a name being typed; minimising the window does not.
    if (event->spontaneous()) return;
    for (ZoneRow* r : rows_) r->cancelRenaming();
}

// The id, name and new state are copied before the dispatch, since the action can replace the
// record that `zone` refers to. The window is told afterwards, once the action has been sent.
void ZoneList::toggleEnabled(const ExclusionZone& zone) {
    const bool enable = !zone.enabled;
    const std::string id = zone.id;
    const QString name = QString::fromStdString(zone.name);
    store_.dispatch(action::SetMaskEnabled{id, enable});
    if (enable) {
        if (callbacks_.noteZoneEnabled) callbacks_.noteZoneEnabled(id);
    } else if (callbacks_.noteZoneDisabled) {
        callbacks_.noteZoneDisabled(id, name);
    }
}

// Zone and limit are checked again against the store at the click, not taken from the button's
// enabled state. The copy gets a fresh id, as rows and actions find zones by id.
void ZoneList::duplicateActive() {
    const ZonePtr zone = store_.activeZone();
    if (!zone || store_.scene()->masks.size() >= kMaxZones) return;
    store_.dispatch(action::AddMask{duplicateZone(*zone, newUuid())});
}

// Nothing is removed until the answer comes, and without a confirm callback nothing is removed at
// all.
void ZoneList::removeActive() {
    const ZonePtr zone = store_.activeZone();
    if (!zone) return;
    ConfirmRequest request;
    request.title = QStringLiteral("Supprimer la zone protégée « %1 » ?").arg(QString::fromStdString(zone->name));
    request.message = QStringLiteral("Ctrl+Z la rétablit.");
    request.confirmLabel = QStringLiteral("Supprimer");
    request.dangerous = true;
    // The answer may come after this list is gone, hence the QPointer. The id is fixed when the
    // question is asked: if zone B becomes active meanwhile, confirming still removes A, the one
    // named in the title.
    request.then = [self = QPointer<ZoneList>(this), id = zone->id](bool confirmed) {
        if (confirmed && self) self->store_.dispatch(action::RemoveMask{id});
    };
    if (callbacks_.confirm) callbacks_.confirm(std::move(request));
}

} // namespace velmora
