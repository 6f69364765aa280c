/*
 * Fills one row of the surfaces list and turns its controls into scene actions, or into signals
 * where the work belongs to the list. The constructor builds the widgets without content;
 * showSurface() then compares each new record with the last one, kept in surface_, and refreshes
 * only the parts that differ through showName(), showSource() and showButtons(). Live status and
 * failure texts also arrive separately, through calls of their own. Hover, focus and the active
 * state meet in refreshLit(), which sets the frame's property and re-tones the icons.
 */
#include "ui/panels/surface_row.hpp"

#include "scene/scene_store.hpp"
#include "ui/live_board.hpp"
#include "ui/missing_media.hpp"
#include "ui/panels/focus_wheel_slider.hpp"
#include "ui/panels/hint_toggle.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/name_field.hpp"
#include "ui/panels/number_format.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/source_labels.hpp"
#include "ui/panels/source_menu.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

template <class Button> Button* rowButton(const char* name, const QString& label, const QString& title, QWidget* parent) {
    auto* b = new Button(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(15, 15));
    describe(b, label, title);
    return b;
}

// Sets an icon only when its name or tone changed: rows re-tone on every hover.
void setRowIcon(QPushButton* b, const QString& name, IconTone tone) {
    // Name and tone together identify the picture. The key is kept on the button as a property, so
    // a second call with the same pair returns before an icon is made.
    const QString key = name + QChar(u'/') + QString::number(static_cast<int>(tone));
    if (b->property("velmora-icon").toString() == key) return;
    b->setProperty("velmora-icon", key);
    b->setIcon(rowIcon(name, tone));
}

// Gives the slider's whole percent: 0.456 becomes 46 and 1.7 is clamped to 100. A value that is
// not finite gives 0, since it cannot be rounded to an integer.
int percentOf(double opacity) {
    return std::isfinite(opacity) ? static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 100.0)) : 0;
}

QString sourceIconName(SourceKind kind) {
    switch (kind) {
    case SourceKind::Video: return QStringLiteral("Film");
    case SourceKind::Image: return QStringLiteral("Image");
    case SourceKind::Fractal: return QStringLiteral("Fractal");
    case SourceKind::Live: return QStringLiteral("Film");
    case SourceKind::Color:
    case SourceKind::None: break;
    }
    return QStringLiteral("Empty");
}

const QString kOpacityHint =
    QStringLiteral("Opacité de la surface : 100 % la montre pleinement, 0 % la rend invisible. Utile pour superposer deux surfaces.");

} // namespace

// The id is fixed for the row's life and build() puts it into the remote-control names, so it must
// be set before build() runs. Of the surface only the id is taken; the content waits for
// showSurface().
SurfaceRow::SurfaceRow(SceneStore& store, const SurfacePtr& surface, QWidget* parent)
    : QFrame(parent), store_(store), id_(surface->id) {
    setObjectName(QStringLiteral("scene-row"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
    markAsOption(this);
    build();
}

void SurfaceRow::build() {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(8, 7, 8, 7);
    layout_->setSpacing(5);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    icon_ = rowButton<ColorButton>("scene-row__icon", QString(), QStringLiteral("Changer la source : vidéo ou image, couleur, fractale"), this);
    icon_->setIconSize(QSize(18, 18));
    icon_->setFixedSize(32, 32);
    head->addWidget(icon_, 0, Qt::AlignTop);
    nameColumn_ = new QVBoxLayout;
    nameColumn_->setSpacing(1);
    name_ = new ElidedLabel("scene-row__name", this);
    nameColumn_->addWidget(name_);
    sourceLine_ = new ElidedLabel("scene-row__source", this);
    nameColumn_->addWidget(sourceLine_);
    failureLine_ = new QLabel(this);
    failureLine_->setObjectName(QStringLiteral("scene-row__failure"));
    failureLine_->setTextFormat(Qt::PlainText);
    failureLine_->setWordWrap(true);
    failureLine_->hide();
    nameColumn_->addWidget(failureLine_);
    chooseSource_ = new QPushButton(QStringLiteral("Choisir une source"), this);
    chooseSource_->setObjectName(QStringLiteral("scene-row__choose-source"));
    chooseSource_->setAccessibleName(chooseSource_->text());
    chooseSource_->setCursor(Qt::PointingHandCursor);
    chooseSource_->hide();
    nameColumn_->addWidget(chooseSource_, 0, Qt::AlignLeft);
    locate_ = new QPushButton(kSearchLabel, this);
    locate_->setObjectName(QStringLiteral("scene-row__locate"));
    locate_->setCursor(Qt::PointingHandCursor);
    locate_->hide();
    nameColumn_->addWidget(locate_, 0, Qt::AlignLeft);
    head->addLayout(nameColumn_, 1);
    layout_->addLayout(head);

    auto* opacityLine = new QHBoxLayout;
    opacityLine->setSpacing(6);
    opacity_ = new FocusWheelSlider(this);
    opacity_->setObjectName(QStringLiteral("scene-row__opacity"));
    // What MIDI learn maps when this control is touched.
    opacity_->setProperty("velmoraRemote", QString::fromStdString("surface:" + id_ + "/opacity"));
    opacity_->setRange(0, 100);
    opacity_->setSingleStep(1);
    opacity_->setPageStep(10);
    opacityLine->addWidget(opacity_, 1);
    opacityValue_ = new QLabel(this);
    opacityValue_->setObjectName(QStringLiteral("scene-row__opacity-value"));
    opacityValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "100 %": the line never reflows while the slider moves.
    opacityValue_->setFixedWidth(opacityValue_->fontMetrics().horizontalAdvance(fmt::percent(100)) + 6);
    opacityLine->addWidget(opacityValue_);
    opacityHint_ = new HintToggle(QString(), kOpacityHint, this);
    opacityLine->addWidget(opacityHint_);
    layout_->addLayout(opacityLine);
    layout_->addWidget(opacityHint_->text());

    auto* actionsBox = new QWidget(this);
    actionsBox->setObjectName(QStringLiteral("scene-row__actions"));
    auto* actions = new QHBoxLayout(actionsBox);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(3);
    rename_ = rowButton<QPushButton>("scene-row__rename", QStringLiteral("Renommer"), QStringLiteral("Renommer la surface (F2, ou double-clic sur le nom)"), actionsBox);
    effects_ = rowButton<QPushButton>("scene-row__effects", QStringLiteral("Réglages image"),
                                      QStringLiteral("Réglages image : luminosité, contraste, saturation, flou, bruit"), actionsBox);
    generator_ = rowButton<QPushButton>("scene-row__generator", QStringLiteral("Réglages de la fractale"),
                                        QStringLiteral("Réglages de la fractale : motif, couleurs, zoom, finesse de l'image"), actionsBox);
    mask_ = rowButton<QPushButton>("scene-row__mask", QStringLiteral("Masque"), QStringLiteral("Masque : découpe la surface en forme ou depuis un fichier"), actionsBox);
    hidden_ = rowButton<StateButton>("scene-row__visibility", QStringLiteral("Masquer"), QStringLiteral("Masquer la surface"), actionsBox);
    hidden_->setProperty("velmoraRemote", QString::fromStdString("surface:" + id_ + "/visible"));
    locked_ = rowButton<StateButton>("scene-row__lock", QStringLiteral("Verrouiller"), QStringLiteral("Verrouiller la surface (plus aucun point ne bouge)"), actionsBox);
    up_ = rowButton<QPushButton>("scene-row__up", QStringLiteral("Monter (premier plan)"), QStringLiteral("Passer devant la surface du dessus"), actionsBox);
    down_ = rowButton<QPushButton>("scene-row__down", QStringLiteral("Descendre (arrière-plan)"), QStringLiteral("Passer derrière la surface du dessous"), actionsBox);
    setModifier(generator_, "highlighted", true);
    for (QPushButton* b : {rename_, effects_, generator_, mask_, static_cast<QPushButton*>(hidden_), static_cast<QPushButton*>(locked_), up_, down_})
        actions->addWidget(b);
    actions->addStretch(1);
    layout_->addWidget(actionsBox);

    connect(icon_, &QPushButton::clicked, this, [this] {
        select();
        // True lets a second click close the open menu. The link below passes false, which opens
        // the menu or moves the focus to it but does not close it.
        emit sourceMenuRequested(true);
    });
    connect(chooseSource_, &QPushButton::clicked, this, [this] {
        select();
        emit sourceMenuRequested(false);
    });
    connect(locate_, &QPushButton::clicked, this, [this] {
        select();
        emit locateRequested();
    });
    connect(opacity_, &QSlider::valueChanged, this, [this](int value) {
        // The slider counts in whole percents and the scene in fractions: 37 is stored as 0.37.
        // The surface is not selected by this, so a background surface can be faded without
        // becoming the active one.
        store_.dispatch(action::SetSurfaceOpacity{id_, value / 100.0});
    });
    connect(rename_, &QPushButton::clicked, this, [this] {
        select();
        startRenaming();
    });
    connect(effects_, &QPushButton::clicked, this, [this] {
        // Selected before the signal, because the signal carries no id: the active surface is what
        // tells the receiver which one is meant. The mask button relies on the same order.
        select();
        emit effectsRequested();
    });
    // No select() here: SurfaceList::openGeneratorFor() activates the surface itself, after giving
    // it a fractal source if it had another kind.
    connect(generator_, &QPushButton::clicked, this, [this] { emit generatorRequested(); });
    connect(mask_, &QPushButton::clicked, this, [this] {
        select();
        emit maskRequested();
    });
    connect(hidden_, &QPushButton::clicked, this, [this] {
        // The new value is the opposite of the last record shown, not the button's own checked
        // state, which showButtons() sets from the scene. Before the first showSurface() there is
        // no record and the click does nothing.
        if (surface_) store_.dispatch(action::SetSurfaceVisible{id_, !surface_->visible});
    });
    connect(locked_, &QPushButton::clicked, this, [this] {
        if (surface_) store_.dispatch(action::SetSurfaceLocked{id_, !surface_->locked});
    });
    // The rows run front-most first, so "Monter" brings the surface one step
    // forward: towards the end of the drawing order, which the store calls
    // "down" (and "up" goes towards the back).
    connect(up_, &QPushButton::clicked, this, [this] { store_.dispatch(action::MoveSurface{id_, "down"}); });
    connect(down_, &QPushButton::clicked, this, [this] { store_.dispatch(action::MoveSurface{id_, "up"}); });
}

QPushButton* SurfaceRow::sourceButton() const { return icon_; }

void SurfaceRow::showSurface(const SurfacePtr& surface, bool active, bool front, bool back) {
    const SurfacePtr before = surface_;
    // Records are compared by pointer, so the same pointer means nothing to redraw; a record
    // changed in place would go unnoticed. The position is checked too, as neighbours can come and
    // go while this surface stays the same.
    if (before == surface && active == active_ && front == front_ && back == back_) return;
    surface_ = surface;
    const Surface& s = *surface;
    if (!before || before->name != s.name) showName(QString::fromStdString(s.name));
    // A drag of a mesh point changes the mesh, not its counts: the line stays.
    const auto meshShape = [](const Surface& r) { return r.warp ? std::make_pair(r.warp->columns, r.warp->rows) : std::make_pair(0, 0); };
    if (!before || before->source != s.source || before->mask != s.mask || meshShape(*before) != meshShape(s)) showSource(s);
    if (!before || before->opacity != s.opacity) {
        const int percent = percentOf(s.opacity);
        // A slider under the pointer keeps the user's value: the refresh its
        // own change causes must not fight the drag.
        if (opacity_->value() != percent && !opacity_->isSliderDown()) {
            // Without the blocker setValue() would emit valueChanged and store the rounded value
            // back: an opacity of 0.456 puts the slider at 46 and would then turn into 0.46 in the
            // scene.
            const QSignalBlocker quiet(opacity_);
            opacity_->setValue(percent);
        }
        const QString text = fmt::percent(s.opacity * 100.0);
        opacityValue_->setText(text);
        opacity_->setAccessibleDescription(text);
    }
    if (!before || before->visible != s.visible || before->locked != s.locked || before->mask != s.mask ||
        before->source->kind != s.source->kind || front != front_ || back != back_)
        showButtons(s, front, back);
    // The first record goes through even for an inactive row, so that the property is set from the
    // start. active_ is assigned before refreshLit(), which reads it.
    if (active != active_ || !before) {
        active_ = active;
        setModifier(this, "active", active);
        announceSelection(this);
        refreshLit();
    }
    if (menu_ && (!before || before->source != s.source || before->name != s.name)) menu_->showSurface(s);
}

void SurfaceRow::showName(const QString& name) {
    name_->setText(name);
    name_->setToolTip(name + QStringLiteral(" (double-clic ou F2 pour renommer)"));
    name_->update();
    setAccessibleName(name);
    opacity_->setAccessibleName(QStringLiteral("Opacité de ") + name);
    opacityHint_->setLabel(QStringLiteral("Opacité de ") + name);
}

void SurfaceRow::showSource(const Surface& s) {
    const SurfaceSource& source = *s.source;
    const QString label = sourceLabel(source);
    describe(icon_, QStringLiteral("Source : %1. Changer la source").arg(label), icon_->toolTip());
    if (source.kind == SourceKind::Color) {
        icon_->setFill(colorOfText(source.color));
        icon_->setIcon(QIcon());
        // Clearing the key goes with clearing the icon. If the old key stayed, going from image to
        // colour and back to image would match it in setRowIcon(), which would return early and
        // leave the button without a picture.
        icon_->setProperty("velmora-icon", QVariant());
    } else {
        icon_->setFill(std::nullopt);
        setRowIcon(icon_, sourceIconName(source.kind), IconTone::Lit);
    }
    const bool empty = source.kind == SourceKind::None;
    sourceLine_->setVisible(!empty);
    chooseSource_->setVisible(empty);
    // A file that is not where the project says: the reference stays, and
    // the row offers to look for it.
    const bool missing = sourceFileMissing(source);
    setModifier(this, "missing", missing);
    setModifier(this, "meshed", s.warp != nullptr);
    locate_->setVisible(missing);
    describe(locate_, kSearchLabel, missing ? QStringLiteral("Rechercher le fichier %1 (introuvable à son ancien emplacement)").arg(QString::fromStdString(source.name)) : QString());
    if (empty) {
        chooseSource_->setToolTip(label);
    } else {
        // The line grows from left to right, each part only if it applies: a missing clip.mp4 with
        // no mask and a 4 by 3 mesh reads "Fichier introuvable : clip.mp4 · maillage 4 × 3".
        QString line = missing ? QStringLiteral("Fichier introuvable : %1").arg(QString::fromStdString(source.name)) : label;
        if (s.mask) line += QStringLiteral(" · masque ") + maskLabel(*s.mask);
        if (s.warp) line += QStringLiteral(" · maillage %1 × %2").arg(s.warp->columns).arg(s.warp->rows);
        sourceLine_->setText(line);
        // Where the missing file was looked for.
        sourceLine_->setToolTip(missing ? QString::fromStdString(source.path) : label);
        sourceLine_->update();
    }
    if (source.kind == SourceKind::Live) showLiveStatus();
}

void SurfaceRow::showLiveStatus() {
    // The list calls this on a status change without looking at the source, so a row that is not
    // live has to be turned away here, or its source line would be overwritten.
    if (!surface_ || surface_->source->kind != SourceKind::Live) return;
    const SurfaceSource& source = *surface_->source;
    const std::optional<LiveStatus> status = LiveStatusBoard::instance().status(id_);
    const QString state = status ? QString::fromStdString(liveStatusText(*status)) : QStringLiteral("Connexion…");
    QString line = sourceLabel(source) + QStringLiteral(" · ") + state;
    if (surface_->mask) line += QStringLiteral(" · masque ") + maskLabel(*surface_->mask);
    // Without a status yet the row reads "Connexion…" and does not count as lost; only a known
    // state other than Live does.
    setModifier(this, "live-lost", status && status->state != LiveState::Live);
    sourceLine_->setText(line);
    sourceLine_->setToolTip(QString::fromStdString(source.url) + QStringLiteral("\n") + state);
    sourceLine_->setAccessibleName(line);
    sourceLine_->update();
}

void SurfaceRow::showFailure(const QString& message) {
    // Section -1 is the last line: "a", newline, "b" shows "b", and a one-line message shows
    // whole. The tooltip keeps the full text, and an empty message hides the line.
    const QString line = message.section(QLatin1Char('\n'), -1);
    if (line == failureLine_->text() && failureLine_->isVisibleTo(this) == !line.isEmpty()) return;
    failureLine_->setText(line);
    failureLine_->setToolTip(message);
    failureLine_->setAccessibleName(line);
    failureLine_->setVisible(!line.isEmpty());
    setProperty("failed", !line.isEmpty());
}

void SurfaceRow::showButtons(const Surface& s, bool front, bool back) {
    front_ = front;
    back_ = back;
    generator_->setVisible(s.source->kind == SourceKind::Fractal);
    setModifier(mask_, "highlighted", s.mask != nullptr);
    // Checked means hidden, so the button holds the opposite of visible. setChecked() does not
    // emit clicked, so showing the state dispatches nothing back.
    hidden_->setChecked(!s.visible);
    describe(hidden_, s.visible ? QStringLiteral("Masquer") : QStringLiteral("Afficher"),
             s.visible ? QStringLiteral("Masquer la surface") : QStringLiteral("Afficher la surface"));
    setModifier(hidden_, "highlighted", !s.visible);
    locked_->setChecked(s.locked);
    describe(locked_, s.locked ? QStringLiteral("Déverrouiller") : QStringLiteral("Verrouiller"),
             s.locked ? QStringLiteral("Déverrouiller la surface") : QStringLiteral("Verrouiller la surface (plus aucun point ne bouge)"));
    setModifier(locked_, "highlighted", s.locked);
    up_->setEnabled(!front);
    down_->setEnabled(!back);
    applyIcons();
}

void SurfaceRow::applyIcons() {
    // The pointer can enter the row before its first record, and refreshLit() then gets here with
    // no surface to read.
    if (!surface_) return;
    const IconTone plain = lit_ ? IconTone::Lit : IconTone::Dim;
    const IconTone strong = lit_ ? IconTone::HighlightLit : IconTone::HighlightDim;
    setRowIcon(rename_, QStringLiteral("Edit"), plain);
    setRowIcon(effects_, QStringLiteral("Adjust"), plain);
    setRowIcon(generator_, QStringLiteral("Fractal"), strong);
    setRowIcon(mask_, QStringLiteral("Mask"), surface_->mask ? strong : plain);
    setRowIcon(hidden_, surface_->visible ? QStringLiteral("Eye") : QStringLiteral("EyeOff"), plain);
    setRowIcon(locked_, surface_->locked ? QStringLiteral("Lock") : QStringLiteral("Unlock"), plain);
    setRowIcon(up_, QStringLiteral("ChevronUp"), plain);
    setRowIcon(down_, QStringLiteral("ChevronDown"), plain);
}

void SurfaceRow::refreshLit() {
    const QWidget* focus = QApplication::focusWidget();
    const bool lit = active_ || hovered_ || (focus && (focus == this || isAncestorOf(focus)));
    // The property test lets the first call through even when the row is unlit, so that "lit" is
    // set once from the start; later calls stop here if nothing changed.
    if (lit == lit_ && property("lit").isValid()) return;
    lit_ = lit;
    setModifier(this, "lit", lit);
    applyIcons();
}

void SurfaceRow::select() {
    const auto& active = store_.scene()->activeSurfaceId;
    if (!active || *active != id_) store_.dispatch(action::SetActiveSurface{id_});
}

void SurfaceRow::startRenaming() {
    naming_.start(name_->text(), [this](NameField* field) { nameColumn_->insertWidget(0, field); }, {name_});
}

void SurfaceRow::cancelRenaming() { naming_.cancel(); }

void SurfaceRow::attachMenu(SourceMenu* menu) {
    menu_ = menu;
    layout_->addWidget(menu);
    // Filled before it is shown, and added at the end of the layout, so it opens under the row's
    // buttons.
    if (surface_) menu->showSurface(*surface_);
    menu->show();
}

void SurfaceRow::detachMenu() {
    if (!menu_) return;
    SourceMenu* menu = menu_;
    // Cleared first, so showSurface() no longer reaches a menu that is going. Deletion is put off
    // because the menu's own callback can be what led here: choosing a file runs
    // SurfaceList::closeMenu(), which calls this.
    menu_ = nullptr;
    menu->hide();
    menu->deleteLater();
}

void SurfaceRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void SurfaceRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the left button both ways and a release inside the row, so pressing and
    // dragging out of it selects nothing. pressed_ is read before it is reset.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) select();
}

void SurfaceRow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // name_ is a direct child of the row, so its geometry and the event position share the same
    // coordinates. Qt sends this event in place of the second press, so pressed_ stays false and
    // the release after it does not select again.
    if (event->button() == Qt::LeftButton && !name_->isHidden() && name_->geometry().contains(event->position().toPoint())) {
        select();
        startRenaming();
    }
}

void SurfaceRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // hasFocus() keeps out keys that a child widget passed up unused. The keypad's Enter carries
    // KeypadModifier, which is masked out so that it works like the main one; with Shift, Ctrl or
    // Alt held the key goes to the base class.
    if (hasFocus() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        select();
        return;
    }
    QFrame::keyPressEvent(event);
}

void SurfaceRow::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    // Set before refreshLit(), which derives the lit state from it. leaveEvent() mirrors this, and
    // there the row stays lit if it is active or holds the focus.
    hovered_ = true;
    refreshLit();
}

void SurfaceRow::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    hovered_ = false;
    refreshLit();
}

} // namespace velmora
