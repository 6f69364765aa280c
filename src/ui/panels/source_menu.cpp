/*
 * A small panel of four checkable buttons that passes each choice on through a callback and leaves
 * the scene alone. The colour button differs from the others: it only opens or closes the embedded
 * picker, which receives the chooseColor callback itself. In the other direction, showSurface()
 * brings buttons, picker and current-source line in line with a surface, and does little when the
 * source is the one already shown.
 */
#include "ui/panels/source_menu.hpp"

#include "ui/panels/color_picker.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/source_labels.hpp"
#include "ui/theme.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

StateButton* choice(const QString& label, const char* name, QWidget* parent) {
    auto* b = new StateButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(label);
    b->setAccessibleName(label);
    b->setIconSize(QSize(14, 14));
    return b;
}

// Draws at twice the logical size: 28 pixels at ratio 2 make a 14-unit chip, matching the icon
// size set in choice(). The square spans 1 to 13, which leaves room for its outline.
QIcon colorChip(const QColor& color) {
    QPixmap chip(QSize(28, 28));
    chip.setDevicePixelRatio(2.0);
    chip.fill(Qt::transparent);
    QPainter p(&chip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::kIdleLine, 1));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(1, 1, 12, 12), 2, 2);
    // Painting has to be finished before the pixmap is handed to the icon.
    p.end();
    QIcon icon;
    // The colour button is checked while its chip shows, so the same pixmap serves both states and
    // the checked one gets no derived image.
    icon.addPixmap(chip, QIcon::Normal, QIcon::Off);
    icon.addPixmap(chip, QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

// The parameter has been moved from, so the body reads callbacks_ only. chooseFile,
// chooseGenerator and close are called without a test and must be set, because calling an empty
// std::function throws. chooseLive may be left empty; its button then does nothing.
SourceMenu::SourceMenu(Callbacks callbacks, QWidget* parent) : QFrame(parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("source-menu"));
    // Escape inside the menu closes the menu, before any window shortcut.
    setProperty("ownsEscape", true);
    markAsGroup(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(4);
    file_ = choice(QStringLiteral("Fichier…"), "source-menu__file", this);
    file_->setIcon(icons::icon(QStringLiteral("Film")));
    color_ = choice(QStringLiteral("Couleur"), "source-menu__color", this);
    fractal_ = choice(QStringLiteral("Fractale"), "source-menu__fractal", this);
    fractal_->setIcon(icons::icon(QStringLiteral("Fractal")));
    for (auto* b : {file_, color_, fractal_}) choices->addWidget(b, 1);
    layout->addLayout(choices);
    // A row of its own: its label is the longest.
    live_ = choice(QStringLiteral("Entrée en direct…"), "source-menu__live", this);
    live_->setIcon(icons::icon(QStringLiteral("Film")));
    layout->addWidget(live_);

    picker_ = new ColorPicker(callbacks_.chooseColor, this);
    // Hidden explicitly, so isPickerOpen() answers false from the start.
    picker_->hide();
    layout->addWidget(picker_);

    current_ = new QLabel(this);
    current_->setObjectName(QStringLiteral("source-menu__current"));
    current_->setWordWrap(true);
    // Plain text keeps a file name containing "<" from being read as markup.
    current_->setTextFormat(Qt::PlainText);
    layout->addWidget(current_);

    connect(file_, &QPushButton::clicked, this, [this] { callbacks_.chooseFile(); });
    connect(color_, &QPushButton::clicked, this, [this] { setPickerOpen(!isPickerOpen()); });
    connect(fractal_, &QPushButton::clicked, this, [this] { callbacks_.chooseGenerator(); });
    connect(live_, &QPushButton::clicked, this, [this] {
        if (callbacks_.chooseLive) callbacks_.chooseLive();
    });
}

// isHidden() looks at the picker's own flag. isVisible() would also be false while the menu or one
// of its parents is off screen, and an open picker would count as closed.
bool SourceMenu::isPickerOpen() const { return !picker_->isHidden(); }

void SourceMenu::setPickerOpen(bool open) {
    picker_->setVisible(open);
    setModifier(color_, "open", open);
}

void SourceMenu::takeFocus() { file_->setFocus(Qt::OtherFocusReason); }

// The surface must have a source record, since the pointer is dereferenced; a surface without
// content has one of kind None.
void SourceMenu::showSurface(const Surface& surface) {
    const QString name = QString::fromStdString(surface.name);
    // Checked before the early return below, because a rename can arrive with an unchanged source.
    if (name != surfaceName_) {
        surfaceName_ = name;
        setAccessibleName(QStringLiteral("Source de ") + name);
    }
    // This compares pointers, not contents, so a changed source must come as a new record. Keeping
    // source_ also keeps the old record alive, so a new one cannot reuse its address and pass for
    // the same.
    if (shown_ && surface.source == source_) return;
    const SurfaceSource& source = *surface.source;
    // Read before shown_ is set, for the picker decision further down.
    const bool firstTime = !shown_;
    shown_ = true;
    source_ = surface.source;

    const bool isFile = source.kind == SourceKind::Video || source.kind == SourceKind::Image;
    const bool isColor = source.kind == SourceKind::Color;
    const bool isGenerator = source.kind == SourceKind::Fractal;
    // setChecked() does not emit clicked, so updating the buttons calls none of the callbacks.
    file_->setChecked(isFile);
    describe(file_, file_->text(), isFile ? QStringLiteral("Choisir un autre fichier vidéo ou image") : QStringLiteral("Choisir une vidéo ou une image"));
    color_->setChecked(isColor);
    color_->setIcon(isColor ? colorChip(colorOfText(source.color)) : QIcon());
    fractal_->setChecked(isGenerator);
    describe(fractal_, fractal_->text(),
             isGenerator ? QStringLiteral("Ouvrir les réglages de la fractale") : QStringLiteral("Transformer en fractale et ouvrir ses réglages"));
    const bool isLive = source.kind == SourceKind::Live;
    live_->setChecked(isLive);
    describe(live_, live_->text(),
             isLive ? QStringLiteral("Changer de caméra ou d'adresse de flux") : QStringLiteral("Une caméra, une carte d'acquisition ou un flux réseau"));
    // Later switches to a colour leave the picker as the user last had it.
    if (firstTime && isColor) setPickerOpen(true);
    picker_->showColor(isColor ? std::optional<std::string>(source.color) : std::nullopt);

    const bool hasSource = source.kind != SourceKind::None;
    current_->setVisible(hasSource);
    if (hasSource) current_->setText(QStringLiteral("Actuelle : %1. Un autre type la remplace, Ctrl+Z pour revenir.").arg(sourceLabel(source)));
}

void SourceMenu::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the menu; Shift+Escape and the like go to the base class. The
    // event is accepted first and nothing of the menu is touched after close() returns.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        callbacks_.close();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace velmora
