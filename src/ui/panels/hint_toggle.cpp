/*
 * Pairs a "?" button with a hint label: a click flips the stored state through setOpen, which
 * drives both the label's visibility and the button's style.
 */
#include "ui/panels/hint_toggle.hpp"

#include <QLabel>
#include <QStyle>

namespace velmora {

HintToggle::HintToggle(const QString& label, const QString& hint, QWidget* parent) : QPushButton(QStringLiteral("?"), parent) {
    setObjectName(QStringLiteral("hint-toggle"));
    setCursor(Qt::PointingHandCursor);
    setLabel(label);
    text_ = new QLabel(hint, parent);
    text_->setObjectName(QStringLiteral("hint-text"));
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    text_->setAccessibleDescription(hint);
    text_->hide();
    connect(this, &QPushButton::clicked, this, [this] { setOpen(!open_); });
}

void HintToggle::setOpen(bool open) {
    open_ = open;
    text_->setVisible(open);
    setProperty("open", open);
    // A changed dynamic property does not make Qt re-evaluate style sheet selectors, so the style
    // is reapplied by hand.
    style()->unpolish(this);
    style()->polish(this);
}

void HintToggle::setLabel(const QString& label) {
    const QString name = QStringLiteral("Explication : ") + label;
    if (accessibleName() == name) return;
    setAccessibleName(name);
    setToolTip(name);
}

} // namespace velmora
