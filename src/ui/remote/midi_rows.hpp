#pragma once

// MIDI's rows in the "Projet" tab: the input ("Contrôleur MIDI", or "Aucun
// périphérique MIDI détecté"), the connection's status, the last message
// received, "Apprendre" with what learning waits for (and the actions a
// note can trigger), the list of mappings (message, control, range; each
// with its "Retirer"), and the export and import of the mappings.
//
// Threading: interface thread only.

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QComboBox;
class QVBoxLayout;

namespace velmora {

class DeviceBox;
class FileDialogs;
class MidiControl;
class StateButton;

class MidiRows : public QWidget {
    Q_OBJECT
public:
    MidiRows(MidiControl& midi, FileDialogs& dialogs, QWidget* parent = nullptr);

    void showDevices();
    void showStatus();
    void showLearning();
    void showMappings();

private:
    void exportMappings();
    void importMappings();

    MidiControl& midi_;
    FileDialogs& dialogs_;
    DeviceBox* box_ = nullptr;
    std::vector<QString> labels_; // per entry of box_: the device label, empty for "Désactivé"
    QLabel* none_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* last_ = nullptr;
    StateButton* learn_ = nullptr;
    QLabel* prompt_ = nullptr;
    QComboBox* action_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* fileResult_ = nullptr;
};

} // namespace velmora
