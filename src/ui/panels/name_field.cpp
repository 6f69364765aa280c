/*
 * Edits a name in place and lets each editing end only once. NameField turns Enter, Escape and the
 * loss of focus into one finish(), which reports through two callbacks; NameEditing handles the
 * swap, hiding the row's widgets and putting them back. The callbacks run inside the field's own
 * events, so the end callback leaves the removal of the field to a zero-delay timer.
 */
#include "ui/panels/name_field.hpp"

#include <QKeyEvent>
#include <QTimer>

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
    // The field's own context menu takes the focus for a moment.
    if (event->reason() == Qt::PopupFocusReason) return;
    finish(true);
}

void NameField::mousePressEvent(QMouseEvent* event) {
    // The base class places the cursor; accepting afterwards keeps the click from reaching the row
    // behind the field.
    QLineEdit::mousePressEvent(event);
    event->accept();
}

void NameField::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    event->accept();
}

void NameField::finish(bool commit) {
    // Hiding the field after Enter or Escape can make it lose the focus, which calls finish(true)
    // again; done_ stops a second commit.
    if (done_) return;
    done_ = true;
    const QString name = text().trimmed();
    // The commit comes before the end because NameEditing's end callback clears field_, and its
    // commit callback does nothing without it. " Mur " typed over "Mur" trims to the same name and
    // only ends the editing.
    if (commit && !name.isEmpty() && name != current_) onCommit_(name);
    onEnd_();
}

void NameEditing::start(const QString& currentName, const std::function<void(NameField*)>& insert, std::vector<QWidget*> replaced) {
    if (field_) {
        field_->start();
        return;
    }
    // Both callbacks keep the number of their own editing, so an older field that loses its focus
    // late can neither commit into a newer one nor end it.
    const int generation = ++generation_;
    auto* field = new NameField(
        currentName,
        [this, generation](const QString& name) {
            if (generation == generation_ && field_) commit_(name);
        },
        [this, generation] {
            if (generation != generation_ || !field_) return;
            QPointer<NameField> ended = field_;
            field_ = nullptr;
            // Enter or Escape leave the keyboard on the row; a click
            // elsewhere has already taken it.
            const bool keepFocus = ended->hasFocus();
            // The row is the timer's context: if it is destroyed first, the call is dropped.
            QTimer::singleShot(0, row_, [this, ended, keepFocus] { finish(ended, keepFocus); });
        },
        row_);
    insert(field);
    replaced_.assign(replaced.begin(), replaced.end());
    for (QWidget* w : replaced) w->hide();
    field->show();
    field_ = field;
    field->start();
}

void NameEditing::cancel() {
    if (!field_) return;
    // finish() hides the field, which may take its focus away and run its callbacks; the new
    // number makes them do nothing.
    ++generation_;
    QPointer<NameField> ended = field_;
    field_ = nullptr;
    finish(ended, false);
}

void NameEditing::finish(const QPointer<NameField>& field, bool keepFocus) {
    if (field) {
        field->hide();
        field->deleteLater();
    }
    // A new editing may have started before the timer ran; its field still stands in for these
    // widgets, so they stay hidden.
    if (!field_) {
        for (const QPointer<QWidget>& w : replaced_) {
            if (w) w->show();
        }
    }
    if (keepFocus) row_->setFocus(Qt::OtherFocusReason);
}

} // namespace velmora
