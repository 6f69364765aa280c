#include "ui/app_session.hpp"

#include "ui/panels/project_tab.hpp"
#include "ui/remote/remote_control.hpp"
#include "ui/remote/remote_rows.hpp"
#include "ui/screens/output_screens.hpp"
#include "ui/screens/screen_rows.hpp"

#include <QTimer>

namespace velmora {

AppSession::AppSession(KeyValueStore& storage, FileDialogs& dialogs, MainWindow::Options options, ScreenProvider* screens)
    : storage_(storage), dialogs_(dialogs), options_(options) {
    if (!screens) {
        systemScreens_ = std::make_unique<SystemScreens>();
        screens = systemScreens_.get();
    }
    remote_ = std::make_unique<RemoteControl>(storage_);
    outputScreens_ = std::make_unique<OutputScreens>(storage_, *screens);
    start();
}

AppSession::~AppSession() {
    stop();
    autosave_.reset(); // writes what is pending
    store_.reset();
}

void AppSession::start() {
    store_ = std::make_unique<SceneStore>(restoreAutosavedScene(storage_));
    autosave_ = std::make_unique<AutosaveBinding>(*store_, storage_);
    window_ = std::make_unique<MainWindow>(*store_, dialogs_, options_);
    // "Relancer l'interface" resumes from the autosave, not from the file.
    options_.startProject.reset();
    connect(window_.get(), &MainWindow::reloadRequested, this, [this] { QTimer::singleShot(0, this, &AppSession::reload); });
    remote_->attach(*store_, *window_);
    if (ProjectTab* tab = window_->projectTab()) {
        tab->addDisplayRows(new RemoteRows(*remote_));
        tab->addDisplayRows(new ScreenRows(*outputScreens_));
    }
    window_->show();
    outputScreens_->attach(*window_);
}

void AppSession::stop() {
    remote_->detach();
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
