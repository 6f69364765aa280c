/*
 * Gives panel rows their shared look: a label that cuts its text to the width it has, buttons
 * whose checked look is set by code, colour swatches, tinted icons and style modifiers. Pressed
 * state flows one way: showPressed sets the checked flag, then goes through setModifier to restyle
 * the button. Setters such as describe and setFill compare with the current value first, so
 * calling them again with the same state costs little.
 */
#include "ui/panels/row_widgets.hpp"

#include "scene/records.hpp"
#include "ui/panels/icons.hpp"
#include "ui/theme.hpp"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <map>

namespace velmora {

ElidedLabel::ElidedLabel(const char* objectName, QWidget* parent) : QLabel(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Only the margins count towards the width, so a layout may shrink the label as far as it needs;
// the height stays one line of text.
QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

// Replaces QLabel's painting altogether, so the style sheet's background and border are drawn
// first through PE_Widget. The text is cut on each paint while text() keeps the full string, so
// widening the label brings the hidden end back.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QRect box = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
    style()->drawItemText(&painter, box, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown, foregroundRole());
}

StateButton::StateButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

ColorButton::ColorButton(QWidget* parent) : StateButton(parent) {}

void ColorButton::setFill(const std::optional<QColor>& color) {
    if (fill_ == color) return;
    fill_ = color;
    update();
}

void ColorButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!fill_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::kSubtle, 1));
    painter.setBrush(*fill_);
    // With a 1-pixel pen the half-pixel inset centres the outline on whole pixels: on a button 24
    // pixels wide it runs from 3.5 to 20.5, leaving the button's own edge visible.
    painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 3, 3);
}

QColor colorOfText(const std::string& text) {
    return isHexColor(text) ? QColor(QString::fromStdString(text)) : QColor(Qt::black);
}

void describe(QWidget* widget, const QString& name, const QString& tooltip) {
    if (widget->accessibleName() != name) widget->setAccessibleName(name);
    if (widget->toolTip() != tooltip) widget->setToolTip(tooltip);
}

void setModifier(QWidget* widget, const char* name, bool on) {
    // An unset property also reads as false, so isValid() lets a first call with false through,
    // and the property then exists for the style sheet to match.
    if (widget->property(name).toBool() == on && widget->property(name).isValid()) return;
    widget->setProperty(name, on);
    // Qt does not re-evaluate property selectors when a dynamic property changes; unpolishing and
    // polishing again makes the new value show.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QPushButton* labelledIconButton(const QString& label, const QString& icon, const char* objectName, QWidget* parent) {
    auto* b = new QPushButton(icons::icon(icon), label, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setIconSize(QSize(14, 14));
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

namespace {

icons::Tint tintOf(IconTone tone) {
    switch (tone) {
    case IconTone::Dim: return {theme::kTextTertiary, theme::kAccent, theme::kSubtle};
    case IconTone::Lit: return icons::defaultTint();
    case IconTone::HighlightDim: return {theme::kAccentDim, theme::kAccent, theme::kSubtle};
    case IconTone::HighlightLit: return {theme::kAccent, theme::kAccent, theme::kIdleLine};
    }
    return icons::defaultTint();
}

} // namespace

QIcon rowIcon(const QString& name, IconTone tone) {
    // Rows switch tones on every hover: the icons are made once per name and tone.
    static std::map<std::pair<QString, IconTone>, QIcon> made;
    const auto key = std::make_pair(name, tone);
    auto it = made.find(key);
    if (it == made.end()) {
        it = made.emplace(key, icons::icon(name, tintOf(tone))).first;
    }
    return it->second;
}

StateButton* toggleButton(const char* objectName, const QString& label, const QString& title, const QString& icon, QWidget* parent) {
    auto* button = new StateButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(label);
    button->setCursor(Qt::PointingHandCursor);
    describe(button, label, title);
    if (!icon.isEmpty()) {
        button->setIcon(icons::icon(icon));
        button->setIconSize(QSize(16, 16));
    }
    return button;
}

void showPressed(StateButton* button, bool pressed) {
    // setChecked still works on a StateButton: only the toggle made by a click is disabled.
    if (button->isChecked() != pressed) button->setChecked(pressed);
    setModifier(button, "current", pressed);
}

} // namespace velmora
