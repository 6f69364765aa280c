#pragma once

// The show-sync rows in the "Projet" tab: the "Link" switch with the number
// of peers and the session's tempo, "Proposer le tempo", and the timecode
// chase: "Suivre le timecode", its audio input, the start offset, and the
// timecode read with its frame rate ("Aucun timecode" when none arrives).
//
// Threading: interface thread only.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class DeviceBox;
class ShowSync;
class StateButton;

class SyncRows : public QWidget {
    Q_OBJECT
public:
    explicit SyncRows(ShowSync& sync, QWidget* parent = nullptr);

    void showStatus();

private:
    void refreshDevices();
    void chooseDevice(int index);
    void editOffset();

    ShowSync& sync_;
    StateButton* link_ = nullptr;
    QLabel* linkStatus_ = nullptr;
    QPushButton* propose_ = nullptr;
    StateButton* chase_ = nullptr;
    DeviceBox* device_ = nullptr;
    QLineEdit* offset_ = nullptr;
    QLabel* timecode_ = nullptr;
    QLabel* input_ = nullptr;
    QStringList deviceIds_; // beside the box's entries; "" is the default input
};

} // namespace velmora
