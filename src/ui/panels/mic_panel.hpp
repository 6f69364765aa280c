#pragma once

// The live input's settings in the project tab (`mic-panel`): which capture
// device, its level meter, gain and noise threshold, and where the input
// stands. Every change is a SET_SCENE_AUDIO of the one field; the panel never
// opens or closes the input, the window does.
//
// Threading: interface thread only.

#include "audio/io/mic_input.hpp"
#include "scene/records.hpp"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace velmora {

class DeviceBox;
class HintToggle;
class InputMeter;
class PanelSlider;
class SceneStore;
class StatusLine;

// The gain slider's logarithmic scale: position 0..1 onto gain 0.2..8.
double gainAtPosition(double position);   // 0.2 × 40^position
double positionOfGain(double gain);       // ln(gain / 0.2) / ln(40), clamped 0..1

// Capture devices whose label says Bluetooth, a headset or a hands-free
// profile: their sound is narrow, late and shaped for the voice.
bool looksLikeBluetooth(const QString& label);

class MicPanel : public QWidget {
    Q_OBJECT
public:
    MicPanel(SceneStore& store, MicInput& mic, QWidget* parent);

    // `isSource`: the input is the scene's sound source (the meter reads only then).
    void showSettings(const AudioSettings& audio, bool isSource);
    void showMic(const MicStatus& status, const std::vector<CaptureDevice>& devices);

    InputMeter* meter() const { return meter_; }

    static const QString kDefaultEntry;
    static const QString kMissingEntry;

private:
    void showDevices();
    void chooseEntry(int index);

    SceneStore& store_;
    DeviceBox* device_ = nullptr;
    InputMeter* meter_ = nullptr;
    PanelSlider* gain_ = nullptr;
    QLabel* gainValue_ = nullptr;
    PanelSlider* threshold_ = nullptr;
    QLabel* thresholdValue_ = nullptr;
    StatusLine* status_ = nullptr;
    QLabel* warning_ = nullptr;

    std::vector<CaptureDevice> devices_;
    std::optional<std::string> storedId_;
    // What each entry of the drop-down stands for: none = the default device.
    std::vector<std::optional<QString>> entries_;
};

} // namespace velmora
