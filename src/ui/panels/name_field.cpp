#include "ui/panels/name_field.hpp"

#include <QKeyEvent>

namespace velmora {

NameField::NameField(const QString& currentName, std::function<void(const QString&)> onCommit, std::function<void()> onEnd,
                     QWidget* parent)
    : QLineEdit(currentName, parent), current_(currentName), onCommit_(std::move(onCommit)), onEnd_(std::move(onEnd)) {
    setObjectName(QStringLiteral("scene-row__name-input"));
    setAccessibleName(QStringLiteral("Nouveau nom"));
}

void NameField::start() {
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void NameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        finish(true);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        setText(current_);
        finish(false);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    finish(true);
}

void NameField::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    event->accept();
}

void NameField::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    event->accept();
}

void NameField::finish(bool commit) {
    if (done_) return;
    done_ = true;
    const QString name = text().trimmed();
    if (commit && !name.isEmpty() && name != current_) onCommit_(name);
    onEnd_();
}

} // namespace velmora
