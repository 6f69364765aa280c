/*
 * A filter on the native window waits for its first expose, and a zero timer takes over when there
 * is no handle or the window is already exposed; both paths end in fire, which runs the callback
 * at most once.
 */
#include "ui/expose_watch.hpp"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace velmora {

void ExposeWatch::whenExposed(QWidget& window, std::function<void()> callback) {
    QWindow* handle = window.window()->windowHandle();
    auto* watch = new ExposeWatch(window, handle, std::move(callback));
    if (!handle || handle->isExposed()) QTimer::singleShot(0, watch, [watch] { watch->fire(); });
}

ExposeWatch::ExposeWatch(QWidget& owner, QWindow* handle, std::function<void()> callback)
    : QObject(&owner), handle_(handle), callback_(std::move(callback)) {
    if (handle_) handle_->installEventFilter(this);
}

bool ExposeWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed()) {
        // Before Qt paints for the expose: what the callback shows is in the
        // window's first picture.
        handle_->removeEventFilter(this);
        fire();
    }
    return QObject::eventFilter(watched, event);
}

void ExposeWatch::fire() {
    if (!callback_) return;
    // Moved out before the call, so a second fire during the callback finds nothing left to run.
    auto callback = std::move(callback_);
    callback_ = nullptr;
    deleteLater();
    callback();
}

} // namespace velmora
