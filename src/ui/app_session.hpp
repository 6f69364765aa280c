#pragma once

// One run of the interface: the scene store restored from the per-user
// storage, its autosave, and the main window. "Relancer l'interface" ends the
// session and starts a new one from the autosave. The remote control and the
// choice of the output screen belong to the program's run, not to a window:
// each new window is attached to them.

#include "host/key_value_store.hpp"
#include "host/scene_persistence.hpp"
#include "scene/scene_store.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/main_window.hpp"

#include <QObject>

#include <memory>

namespace velmora {

class OutputScreens;
class MidiControl;
class RemoteControl;
class ScreenProvider;
class ShowSync;

class AppSession : public QObject {
    Q_OBJECT
public:
    // `screens`: the screens the window may go to; null for the system's.
    AppSession(KeyValueStore& storage, FileDialogs& dialogs, MainWindow::Options options, ScreenProvider* screens = nullptr);
    ~AppSession() override;

    MainWindow& window() { return *window_; }
    SceneStore& store() { return *store_; }
    RemoteControl& remote() { return *remote_; }
    MidiControl& midi() { return *midi_; }
    OutputScreens& outputScreens() { return *outputScreens_; }
    ShowSync& sync() { return *sync_; }
    void reload();

private:
    void start();
    void stop();

    KeyValueStore& storage_;
    FileDialogs& dialogs_;
    MainWindow::Options options_;
    std::unique_ptr<ScreenProvider> systemScreens_;
    std::unique_ptr<RemoteControl> remote_;
    std::unique_ptr<MidiControl> midi_;
    std::unique_ptr<OutputScreens> outputScreens_;
    std::unique_ptr<ShowSync> sync_;
    std::unique_ptr<SceneStore> store_;
    std::unique_ptr<AutosaveBinding> autosave_;
    std::unique_ptr<MainWindow> window_;
    bool traced_ = false;
};

} // namespace velmora
