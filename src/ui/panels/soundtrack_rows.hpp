#pragma once

// The soundtrack's settings in the project tab: choosing or changing the
// file, muting or removing it, its name, where its analysis stands, and its
// volume. Every change is a SET_SCENE_AUDIO of the changed fields.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "ui/sound_status.hpp"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class ElidedLabel;
class FileDialogs;
class PanelSlider;
class SceneStore;
class StateButton;
class StatusLine;

class SoundtrackRows : public QWidget {
    Q_OBJECT
public:
    SoundtrackRows(SceneStore& store, FileDialogs& dialogs, QWidget* parent);

    void showSoundtrack(const AudioSettings& audio, const SoundtrackStatus& status);

    static const QString kDialogTitle;

private:
    void choose();

    SceneStore& store_;
    FileDialogs& dialogs_;
    QPushButton* choose_ = nullptr;
    StateButton* mute_ = nullptr;
    QPushButton* remove_ = nullptr;
    QWidget* details_ = nullptr; // everything shown once a file is set
    ElidedLabel* name_ = nullptr;
    StatusLine* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    PanelSlider* volume_ = nullptr;
    QLabel* volumeValue_ = nullptr;
};

} // namespace velmora
