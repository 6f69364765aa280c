#include "ui/app_session.hpp"

#include "host/startup_trace.hpp"
#include "ui/expose_watch.hpp"
#include "ui/output_view.hpp"
#include "ui/startup_probe.hpp"

#include <QPointer>
#include <QTimer>

namespace velmora {

AppSession::AppSession(KeyValueStore& storage, FileDialogs& dialogs, MainWindow::Options options)
    : storage_(storage), dialogs_(dialogs), options_(options) {
    start();
}

AppSession::~AppSession() {
    window_.reset();
    autosave_.reset(); // writes what is pending
    store_.reset();
}

void AppSession::start() {
    store_ = std::make_unique<SceneStore>(restoreAutosavedScene(storage_));
    autosave_ = std::make_unique<AutosaveBinding>(*store_, storage_);
    startupTrace::mark("scène restaurée");
    window_ = std::make_unique<MainWindow>(*store_, dialogs_, options_);
    startupTrace::mark("fenêtre construite");
    connect(window_.get(), &MainWindow::reloadRequested, this, [this] { QTimer::singleShot(0, this, &AppSession::reload); });
    // The window comes on screen first, with the splash over it, and at its
    // final size, so the output's first frame is not drawn once at the
    // created size and again after the switch. The output's context,
    // programs and first frame follow on the next turn: the window never
    // waits on the GPU to appear.
    window_->outputView().hide();
    if (options_.fullScreenPolicy) {
        window_->ensureFullScreen();
    } else {
        window_->show();
    }
    ExposeWatch::whenExposed(*window_, [output = QPointer<OutputView>(&window_->outputView())] {
        if (output) output->show();
    });
    // The side panel, under the splash anyway, once the first frame is out
    // (or the output failed and will draw none).
    MainWindow* window = window_.get();
    auto* once = new QObject(window);
    auto complete = [window, once] {
        once->deleteLater(); // ends both connections
        QTimer::singleShot(0, window, [window] { window->completeStart(); });
    };
    connect(&window->outputView(), &OutputView::frameDrawn, once, complete);
    connect(&window->outputView(), &OutputView::renderFailed, once, complete);
    if (startupTrace::enabled() && !traced_) {
        traced_ = true; // the first window only, not a reload's
        new StartupProbe(*window_, *store_->scene());
        startupTrace::mark("fenêtre montrée");
    }
}

void AppSession::reload() {
    window_.reset();
    autosave_.reset();
    store_.reset();
    start();
}

} // namespace velmora
