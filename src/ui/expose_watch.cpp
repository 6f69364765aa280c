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
        // After the expose is handled: the window paints its first picture.
        QTimer::singleShot(0, this, [this] { fire(); });
        handle_->removeEventFilter(this);
    }
    return QObject::eventFilter(watched, event);
}

void ExposeWatch::fire() {
    if (!callback_) return;
    auto callback = std::move(callback_);
    callback_ = nullptr;
    deleteLater();
    callback();
}

} // namespace velmora
