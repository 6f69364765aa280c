/*
 * Shows one protected zone as a row and turns mouse and key input into requests. showZone fills
 * the widgets, from the constructor too, and keeps the zone in zone_, so the switch handlers act
 * on the last zone shown. Selecting, locking and renaming go to the store under id_, which is
 * fixed at construction, while switching on or off goes through the toggleEnabled_ callback. The
 * labels and icons follow when showZone is called with the new state.
 */
#include "ui/panels/zone_row.hpp"

#include "scene/scene_store.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/name_field.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/source_labels.hpp"
#include "ui/theme.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace velmora {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

StateButton* switchButton(const char* objectName, QWidget* parent) {
    auto* b = new StateButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setIconSize(QSize(14, 14));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

// The zone must not be null, since its id is read in the initialiser list. The store is held by
// reference and must outlive the row.
ZoneRow::ZoneRow(SceneStore& store, std::function<void(const ExclusionZone&)> toggleEnabled, const ZonePtr& zone, QWidget* parent)
    : QFrame(parent), store_(store), toggleEnabled_(std::move(toggleEnabled)), id_(zone->id) {
    setObjectName(QStringLiteral("scene-row"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    markAsOption(this);

    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(8, 3, 4, 3);
    layout_->setSpacing(6);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("scene-row__icon"));
    icon_->setFixedSize(14, 14);
    name_ = new ElidedLabel("scene-row__name", this);
    kind_ = new QLabel(this);
    kind_->setObjectName(QStringLiteral("scene-row__meta"));
    kind_->setTextFormat(Qt::PlainText);
    enabled_ = switchButton("scene-row__enabled", this);
    locked_ = switchButton("scene-row__locked", this);
    layout_->addWidget(icon_);
    layout_->addWidget(name_, 1);
    layout_->addWidget(kind_);
    layout_->addWidget(enabled_);
    layout_->addWidget(locked_);

    connect(enabled_, &QPushButton::clicked, this, [this] {
        if (zone_) toggleEnabled_(*zone_);
    });
    connect(locked_, &QPushButton::clicked, this, [this] {
        if (zone_) store_.dispatch(action::SetMaskLocked{id_, !zone_->locked});
    });
    // This must come after the widgets and layout exist. zone_ is still null, so the early return
    // in showZone is not taken, and passing false matches active_, so no selection is announced
    // during construction.
    showZone(zone, false);
}

// The zone must be the one this row was built for: id_ is not updated here, and the actions would
// go to the old id.
void ZoneRow::showZone(const ZonePtr& zone, bool active) {
    const bool firstTime = !zone_;
    const ZonePtr before = zone_;
    zone_ = zone;
    const bool activeChanged = active != active_;
    active_ = active;
    // Zones are compared by pointer, not by content, so a changed zone has to arrive as a new
    // record. One altered in place would be taken as already shown.
    if (!firstTime && !activeChanged && before == zone) return;

    const QString name = q(zone->name);
    if (name_->text() != name) {
        name_->setText(name);
        name_->setToolTip(name);
        setAccessibleName(name);
    }
    setModifier(this, "active", active);
    // The labels carry the modifier too: a restyled row does not restyle its children.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(name_), static_cast<QWidget*>(kind_)})
        setModifier(w, "disabled", !zone->enabled);
    // Active wins over switched off for the icon: a zone that is both gets kZoneActive, and its
    // kind word and eye icon still tell that it is off.
    const QColor tone = active ? theme::kZoneActive : zone->enabled ? theme::kZone : theme::kZoneDisabled;
    icon_->setPixmap(icons::pixmap(QStringLiteral("Zone"), 14, tone, devicePixelRatioF()));
    const QString kind = shapeKindWord(shapeKind(zone->shape)) + (zone->enabled ? QString() : QStringLiteral(" · désactivée"));
    if (kind_->text() != kind) kind_->setText(kind);

    enabled_->setChecked(zone->enabled);
    setModifier(enabled_, "active", zone->enabled);
    enabled_->setIcon(icons::icon(zone->enabled ? QStringLiteral("Eye") : QStringLiteral("EyeOff")));
    describe(enabled_, zone->enabled ? QStringLiteral("Désactiver la zone protégée") : QStringLiteral("Activer la zone protégée"),
             zone->enabled ? QStringLiteral("Zone protégée active : cliquer pour la désactiver")
                           : QStringLiteral("Zone protégée désactivée : cliquer pour l'activer"));
    locked_->setChecked(zone->locked);
    locked_->setIcon(icons::icon(zone->locked ? QStringLiteral("Lock") : QStringLiteral("Unlock")));
    describe(locked_, zone->locked ? QStringLiteral("Déverrouiller") : QStringLiteral("Verrouiller"),
             zone->locked ? QStringLiteral("Déverrouiller la zone protégée")
                          : QStringLiteral("Verrouiller la zone protégée (sa forme ne bouge plus)"));
    if (activeChanged) announceSelection(this);
}

// Asks the store rather than active_, which only holds what was last shown. A zone that is already
// active causes no dispatch.
void ZoneRow::select() {
    const auto& active = store_.scene()->activeMaskId;
    if (!active || *active != id_) store_.dispatch(action::SetActiveMask{id_});
}

// The field goes in at the index of name_, just after the icon, with the same stretch of 1. The
// new name reaches the store through the callback given to naming_.
void ZoneRow::startRenaming() {
    // The field takes the kind word's room too: a long name stays readable.
    naming_.start(name_->text(), [this](NameField* field) { layout_->insertWidget(layout_->indexOf(name_), field, 1); }, {name_, kind_});
}

void ZoneRow::cancelRenaming() { naming_.cancel(); }

void ZoneRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ZoneRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press and a left release inside the row, so dragging off before letting
    // go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) select();
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so pressed_
// stays false and the release that follows does not select again.
void ZoneRow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && !name_->isHidden() && name_->geometry().contains(event->position().toPoint())) {
        select();
        startRenaming();
    }
}

void ZoneRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the numeric keypad carries KeypadModifier, so that one is masked out; Ctrl, Shift
    // or Alt still makes the key fall through to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Keys that a child leaves unhandled travel up to the row. The hasFocus() test keeps those
    // from selecting the zone.
    if (hasFocus() && plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        select();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace velmora
