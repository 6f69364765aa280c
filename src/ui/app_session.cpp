#include "ui/app_session.hpp"

#include "host/startup_trace.hpp"
#include "ui/expose_watch.hpp"
#include "ui/output_view.hpp"
#include "ui/panels/project_tab.hpp"
#include "ui/remote/midi_control.hpp"
#include "ui/remote/midi_rows.hpp"
#include "ui/remote/remote_control.hpp"
#include "ui/remote/remote_rows.hpp"
#include "ui/screens/output_screens.hpp"
#include "ui/screens/screen_rows.hpp"
#include "ui/panels/sync_rows.hpp"
#include "ui/show_sync.hpp"
#include "ui/startup_probe.hpp"

#include <QPointer>
#include <QTimer>

namespace velmora {

AppSession::AppSession(KeyValueStore& storage, FileDialogs& dialogs, MainWindow::Options options, ScreenProvider* screens)
    : storage_(storage), dialogs_(dialogs), options_(options) {
    if (!screens) {
        systemScreens_ = std::make_unique<SystemScreens>();
        screens = systemScreens_.get();
    }
    remote_ = std::make_unique<RemoteControl>(storage_);
    midi_ = std::make_unique<MidiControl>(storage_);
    outputScreens_ = std::make_unique<OutputScreens>(storage_, *screens);
    sync_ = std::make_unique<ShowSync>(storage_);
    remote_->answer("/velmora/sync/status", [this] { return sync_->oscStatus(); });
    start();
}

AppSession::~AppSession() {
    remote_->answer("/velmora/sync/status", {});
    stop();
    autosave_.reset(); // writes what is pending
    store_.reset();
}

void AppSession::start() {
    // Read before the autosave rewrites its entry: the project record goes
    // with the autosave it was written beside.
    options_.resumedProject = restoreProjectRecord(storage_);
    store_ = std::make_unique<SceneStore>(restoreAutosavedScene(storage_));
    autosave_ = std::make_unique<AutosaveBinding>(*store_, storage_);
    startupTrace::mark("scène restaurée");
    options_.projectMemory = &storage_;
    window_ = std::make_unique<MainWindow>(*store_, dialogs_, options_);
    startupTrace::mark("fenêtre construite");
    // "Relancer l'interface" resumes from the autosave, not from the file.
    options_.startProject.reset();
    connect(window_.get(), &MainWindow::reloadRequested, this, [this] { QTimer::singleShot(0, this, &AppSession::reload); });
    remote_->attach(*store_, *window_);
    sync_->attach(*store_, *window_);
    midi_->attach(*store_, *window_);
    // The project tab comes with the side panel, which may be built after
    // the first frame.
    auto addRows = [this] {
        if (ProjectTab* tab = window_->projectTab()) {
            tab->addDisplayRows(new RemoteRows(*remote_));
            tab->addDisplayRows(new MidiRows(*midi_, dialogs_));
            tab->addDisplayRows(new ScreenRows(*outputScreens_));
            tab->addRowsGroup(QStringLiteral("SYNCHRONISATION"), "settings-tab__sync", new SyncRows(*sync_));
        }
    };
    if (window_->projectTab()) addRows();
    else connect(window_.get(), &MainWindow::panelBuilt, this, addRows, Qt::SingleShotConnection);
    // The window goes on screen at its final size, with the splash over it,
    // and the output is shown only once it is exposed, so the output's first
    // frame is not drawn once at the created size and again after the
    // switch; that frame is then in the window's first picture.
    window_->outputView().hide();
    if (options_.earlyGenerators) window_->outputView().offerGeneratorContext();
    if (options_.fullScreenPolicy) {
        window_->ensureFullScreen();
    } else {
        window_->show();
    }
    outputScreens_->attach(*window_);
    ExposeWatch::whenExposed(*window_, [output = QPointer<OutputView>(&window_->outputView())] {
        if (!output) return;
        // The generators have been drawing since the window was built; their
        // first frames, when they come soon, are in that first picture too.
        output->takeFirstGeneratorFrame(std::chrono::milliseconds(150));
        output->show();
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

void AppSession::stop() {
    remote_->detach();
    sync_->detach();
    midi_->detach();
    outputScreens_->detach();
    window_.reset();
}

void AppSession::reload() {
    stop();
    autosave_.reset();
    store_.reset();
    start();
}

} // namespace velmora
