#pragma once

// One run of the interface: the scene store restored from the per-user
// storage, its autosave, and the main window. "Relancer l'interface" ends the
// session and starts a new one from the autosave.

#include "host/key_value_store.hpp"
#include "host/scene_persistence.hpp"
#include "scene/scene_store.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/main_window.hpp"

#include <QObject>

#include <memory>

namespace velmora {

class AppSession : public QObject {
    Q_OBJECT
public:
    AppSession(KeyValueStore& storage, FileDialogs& dialogs, MainWindow::Options options);
    ~AppSession() override;

    MainWindow& window() { return *window_; }
    SceneStore& store() { return *store_; }
    void reload();

private:
    void start();

    KeyValueStore& storage_;
    FileDialogs& dialogs_;
    MainWindow::Options options_;
    std::unique_ptr<SceneStore> store_;
    std::unique_ptr<AutosaveBinding> autosave_;
    std::unique_ptr<MainWindow> window_;
    bool traced_ = false;
};

} // namespace velmora
