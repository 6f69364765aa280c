#pragma once

// The remote control's rows in the "Projet" tab's AFFICHAGE group: the
// switch "Télécommande OSC", "Réseau local", the port, and a line that says
// where the program listens or why it cannot.
//
// Threading: interface thread only.

#include <QWidget>

class QLabel;
class QSpinBox;

namespace velmora {

class RemoteControl;
class StateButton;

class RemoteRows : public QWidget {
    Q_OBJECT
public:
    RemoteRows(RemoteControl& remote, QWidget* parent = nullptr);

    void showStatus();

private:
    void edit(bool enabled, bool localNetwork, int port);

    RemoteControl& remote_;
    StateButton* enabled_ = nullptr;
    StateButton* localNetwork_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace velmora
