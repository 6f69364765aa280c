#pragma once

// Calls back once, the first time a window is exposed on screen (mapped and
// visible), before Qt paints for that expose, so what the callback shows is
// in the window's first picture; then goes away. Created after the window's native handle exists
// (after show()); parented to the widget, so it never outlives it.
//
// Threading: interface thread.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class QWidget;

namespace velmora {

class ExposeWatch : public QObject {
    Q_OBJECT
public:
    // Watches `window`'s top-level window; a window already exposed calls
    // back on the next turn of the event loop.
    static void whenExposed(QWidget& window, std::function<void()> callback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ExposeWatch(QWidget& owner, QWindow* handle, std::function<void()> callback);
    void fire();

    QPointer<QWindow> handle_;
    std::function<void()> callback_;
};

} // namespace velmora
