#pragma once

// The buttons at the top right of the window in edit mode: the zone status
// (when the scene has zones), "Projeter", the help and quitting.
//
// Threading: interface thread only.

#include "scene/records.hpp"

#include <QWidget>

#include <functional>

class QPushButton;

namespace velmora {

class CornerActions : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onZones;
        std::function<void()> onProject;
        std::function<void()> onHelp;
        std::function<void()> onQuit;
    };

    CornerActions(Callbacks callbacks, QWidget* parent);

    // The zone status follows the scene's zones.
    void showScene(const Scene& scene);
    QPushButton* zoneStatus() const { return zoneStatus_; }
    QPushButton* projectButton() const { return project_; }

private:
    QPushButton* zoneStatus_ = nullptr;
    QPushButton* project_ = nullptr;
};

} // namespace velmora
