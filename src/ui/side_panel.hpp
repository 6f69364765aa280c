#pragma once

// The side panel: its tabs (surfaces, protected zones, project, cues), the
// transport under them and the status bar at the bottom, each control wired
// to the window's operations. The window builds it with itself, or after its
// first frame (MainWindow::Options::deferPanel), and shows the state in it.
//
// Threading: interface thread.

#include "audio/io/mic_input.hpp"
#include "scene/records.hpp"

#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QKeyEvent;
class QPushButton;

namespace velmora {

class CueTab;
class FileDialogs;
class MainWindow;
class PanelTabs;
class ProjectTab;
class SceneStore;
class StatusBar;
class SurfaceList;
class TransportBar;
class ZoneList;

class SidePanel : public QWidget {
    Q_OBJECT
public:
    // `window` owns what the controls act on and takes the tabs' keys first
    // (MainWindow::eventFilter); its settings panels and confirmation may be
    // made after this panel.
    SidePanel(MainWindow& window, SceneStore& store, FileDialogs& dialogs, int activeTab, QSize outputSize,
              QWidget* parent = nullptr);

    // The lists, the project tab and the transport.
    void showState(const AppState& state);
    void showProject(const std::optional<QString>& path, bool modified);
    void noteSaved();
    void setOutputSize(QSize devicePixels);
    void showMic(const MicStatus& status, const std::vector<CaptureDevice>& devices);

    int activeTab() const;
    void selectTab(int index);
    // The arrows, Home and End on a focused tab; true when taken.
    bool handleTabKey(QObject* watched, const QKeyEvent& key);
    QPushButton* tab(int index) const;
    void startRenamingActiveSurface();

    ProjectTab& projectTab() { return *projectTab_; }
    TransportBar& transport() { return *transport_; }

private:
    void buildLists(SceneStore& store, FileDialogs& dialogs);

    MainWindow& window_;
    SurfaceList* surfaceList_ = nullptr;
    ZoneList* zoneList_ = nullptr;
    QWidget* zonesPage_ = nullptr;
    ProjectTab* projectTab_ = nullptr;
    CueTab* cueTab_ = nullptr;
    PanelTabs* tabs_ = nullptr;
    TransportBar* transport_ = nullptr;
    StatusBar* statusBar_ = nullptr;
};

} // namespace velmora
