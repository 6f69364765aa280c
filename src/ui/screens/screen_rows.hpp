#pragma once

// "Écran de sortie" in the "Projet" tab's AFFICHAGE group: the screens with
// their names and sizes; choosing one puts the output there. A chosen
// screen that is unplugged stays in the list, marked so, until it comes back.
//
// Threading: interface thread only.

#include <QWidget>

#include <vector>

namespace velmora {

class DeviceBox;
class OutputScreens;

class ScreenRows : public QWidget {
    Q_OBJECT
public:
    ScreenRows(OutputScreens& screens, QWidget* parent = nullptr);

    void showScreens();
    DeviceBox* box() const { return box_; }

private:
    OutputScreens& screens_;
    DeviceBox* box_ = nullptr;
    std::vector<QString> names_; // per entry; empty for the unplugged choice
};

} // namespace velmora
