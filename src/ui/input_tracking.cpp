/*
 * Follows pointer and key activity to decide whether the window's cursor is blank and whether
 * focus is drawn. ShowModeCursor restarts a single-shot timer on pointer movement outside edit
 * mode; FocusVisibility remembers the last kind of input for when focus arrives.
 */
#include "ui/input_tracking.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace velmora {

namespace {
constexpr int kCursorHideMs = 2000;
}

ShowModeCursor::ShowModeCursor(QWidget& window) : QObject(&window), window_(window) {
    // Parented to the window itself, where a test looks for it by name.
    timer_.setParent(&window);
    timer_.setObjectName(QStringLiteral("cursor-hide-timer"));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (editMode_) return;
        hidden_ = true;
        window_.setCursor(Qt::BlankCursor);
        window_.setProperty("cursor-hidden", true);
    });
}

void ShowModeCursor::setEditMode(bool edit) {
    editMode_ = edit;
    if (edit) {
        timer_.stop();
        show();
    } else {
        timer_.start(kCursorHideMs);
    }
}

void ShowModeCursor::pointerMoved() {
    if (editMode_) return;
    if (hidden_) show();
    // Starting a running timer begins the full delay again: a last movement at 1.5 s hides the
    // cursor at 3.5 s.
    timer_.start(kCursorHideMs);
}

void ShowModeCursor::show() {
    hidden_ = false;
    window_.unsetCursor();
    window_.setProperty("cursor-hidden", false);
}

void FocusVisibility::observe(const QEvent& event) {
    if (event.type() == QEvent::MouseButtonPress) {
        keyboardLast_ = false;
        focusVisible_ = false;
    } else if (event.type() == QEvent::FocusIn) {
        const auto reason = static_cast<const QFocusEvent&>(event).reason();
        // A reason other than Tab or mouse leaves focusVisible_ as it was.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) focusVisible_ = keyboardLast_;
        else if (reason == Qt::MouseFocusReason) focusVisible_ = false;
    } else if (event.type() == QEvent::KeyPress) {
        keyboardLast_ = true;
    }
}

} // namespace velmora
