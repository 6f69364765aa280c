#pragma once

// Marks the moments of start-up that the user sees, for the start-up trace:
// the main window first exposed on screen, the output's first frame drawn,
// and the first frame that shows every surface of the restored scene that
// has something to show. It goes away once the last of these is seen.
//
// Threading: interface thread.

#include "scene/records.hpp"

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace velmora {

class MainWindow;

class StartupProbe : public QObject {
    Q_OBJECT
public:
    // After window.show(): the window's native handle must exist.
    StartupProbe(MainWindow& window, const Scene& scene);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFrameDrawn();

    MainWindow& window_;
    QPointer<QWindow> handle_;
    int expectedSurfaces_ = 0;
    bool exposed_ = false;
    bool firstFrame_ = false;
};

} // namespace velmora
