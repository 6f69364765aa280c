#pragma once

// The side panel's "Projet" tab (`settings-tab`): loading and saving the
// project, the scene's sound source (a soundtrack file or the live input)
// with its settings and states, and the display aids (calibration grid,
// camera). Every change is a SET_SCENE_AUDIO the tab dispatches itself, or a
// call to the window; the tab never opens or closes the input.
//
// Threading: interface thread only.

#include "audio/io/mic_input.hpp"
#include "scene/records.hpp"
#include "ui/panels/mic_panel.hpp"
#include "ui/sound_status.hpp"

#include <QWidget>

#include <functional>
#include <vector>

namespace velmora {

class FileDialogs;
class SceneStore;
class SoundtrackRows;
class StateButton;

class ProjectTab : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onLoad;
        std::function<void()> onSave;
        std::function<void()> toggleGrid;
        std::function<void()> toggleCamera;
        std::function<void()> onNew; // "Nouveau projet"
    };
    ProjectTab(SceneStore& store, FileDialogs& dialogs, MicInput& mic, Callbacks callbacks, QWidget* parent = nullptr);
    // After every state change, and whenever the soundtrack status or the camera panel changes.
    void showState(const AppState& state, const SoundtrackStatus& soundtrack, bool cameraOpen);
    // After every status change of the input and every device-list refresh.
    void showMic(const MicStatus& status, const std::vector<CaptureDevice>& devices);
    // Rows of the display group that the window does not own itself (the
    // remote control, the output screen), under the grid and the camera.
    void addDisplayRows(QWidget* rows);
    // A group of its own under the others, holding `rows`.
    void addRowsGroup(const QString& label, const char* objectName, QWidget* rows);

private:
    QWidget* addGroup(const QString& label, const char* objectName);

    SceneStore& store_;
    Callbacks callbacks_;
    QWidget* body_ = nullptr;
    QWidget* display_ = nullptr;
    StateButton* fileSource_ = nullptr;
    StateButton* micSource_ = nullptr;
    MicPanel* micPanel_ = nullptr;
    SoundtrackRows* soundtrack_ = nullptr;
    StateButton* grid_ = nullptr;
    StateButton* camera_ = nullptr;
};

} // namespace velmora
