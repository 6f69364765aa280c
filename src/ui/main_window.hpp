#pragma once

// The main window: at once the projector output and the workplace. It shows
// the composited output over its whole area and, in edit mode, the floating
// panel, the corner buttons, the banners and the drop zone over it. Every
// change to the scene goes through the store as an action.
//
// Threading: interface thread only.

#include "host/scene_persistence.hpp"
#include "scene/scene_store.hpp"
#include "ui/confirm_dialog.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/input_tracking.hpp"
#include "ui/window_texts.hpp"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace velmora {

class AudioDirector;
class BannerStack;
class CameraSource;
class CanvasOverlay;
class CornerActions;
class CueDirector;
class DiagnosticsOverlay;
class DropZone;
class HelpOverlay;
class KeyHandler;
class OutputView;
class PictureFit;
class ProjectFiles;
class ProjectTab;
class RegionGuard;
class SettingsPanels;
class SidePanel;
class TransportBar;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool fullScreenPolicy = true; // keep the window full screen
        bool splash = true;
        CameraSource* camera = nullptr; // the camera aid's pictures; null: the system's cameras
        // Loaded at start as "Charger" loads a file, in place of the restored scene.
        std::optional<QString> startProject = std::nullopt;
        // The side panel is built by completeStart(), not with the window:
        // the window and its first frame come sooner (the splash is over it).
        bool deferPanel = false;
        // The generators' context is made with the window, and the first
        // frames drawn while it comes up (OutputView::startGeneratorsEarly):
        // whoever shows the window calls OutputView::offerGeneratorContext.
        bool earlyGenerators = false;
        bool generatorsOnInterfaceThread = false; // the old way, for the benchmark comparing both
        // Keeps the project path and saved scene across restarts; null: this
        // window only. `resumedProject`: what it held when the scene was restored.
        KeyValueStore* projectMemory = nullptr;
        std::optional<ProjectRecord> resumedProject = std::nullopt;
    };

    MainWindow(SceneStore& store, FileDialogs& dialogs, Options options, QWidget* parent = nullptr);
    ~MainWindow() override;
    // Full screen under the policy (shown, if it was not).
    void ensureFullScreen();
    // Builds what deferPanel left out; nothing when it is there.
    void completeStart();

    // Operations the panels, keys and buttons call.
    void toggleMode();
    void returnToEditing();
    void openSources();
    void placeFiles(const QStringList& paths, const std::optional<std::string>& target);
    void dropFiles(const QStringList& paths, QPointF positionInWindow);
    void save(bool saveAs);
    void load();
    void newProject();
    void quit();
    void showError(const QString& message);
    void clearError();
    // Zones switched off from the zone list stay named in the zone banner
    // until they are on again or the banner is closed.
    void noteZoneDisabled(const std::string& id, const QString& name);
    void noteZoneEnabled(const std::string& id);
    QString zoneBannerText() const;
    void selectTab(int index);
    void setPanelCollapsed(bool collapsed);
    // Runs the missing-file check on the current scene and reports it.
    void checkMissingFiles();

    // Keyboard operations.
    bool isEditMode() const { return store_.state().editMode; }
    // The image-settings, generator or mask panel, or the help.
    bool settingsPanelOpen() const;
    void startRenamingActiveSurface();
    void restartLostMicrophone();
    void nudge(int dxPixels, int dyPixels);
    bool selectNeighbour(bool up);
    void selectByDigit(int digit);
    void togglePlaying();
    // Transport: every video back to 0, then pause everything.
    void stopPlayback();
    // Mute, volume, loop and position of the timeline video.
    void toggleTimelineMute();
    void setTimelineVolume(double volume);
    void toggleTimelineLoop();
    void seekTimeline(double delta);
    void escape();
    void addSurface();
    void duplicateActiveSurface();
    void removeActiveSurface();
    void addZone();
    void resetSurfaces(bool all);
    void fitActiveSurface() { fitSurfaces(false); }
    // Fits the active surface, or every surface, to its picture's aspect;
    // surfaces whose picture size is not known yet are left as they are.
    void fitSurfaces(bool all);
    void toggleCalibrationGrid();
    void toggleActiveVisible();
    void undoRedo(bool undo);
    void openHelp();
    void openEffects();
    void openMask();

    // State the tests and other parts read.
    QString errorMessage() const;
    std::optional<QString> projectPath() const;
    bool isModified() const;
    ConfirmDialog& confirmDialog() { return *confirm_; }
    OutputView& outputView() { return *output_; }
    RegionGuard& panelRegion() { return *panelRegion_; }
    RegionGuard& outputRegion() { return *outputRegion_; }
    RegionGuard& editRegion() { return *editRegion_; }
    CanvasOverlay& canvasOverlay() { return *overlay_; }
    SettingsPanels& settingsPanels() { return *panels_; }
    HelpOverlay& help() { return *help_; }
    DiagnosticsOverlay& diagnostics() { return *diagnostics_; }
    TransportBar& transport();
    // None before the panel is built, or when it failed to build.
    ProjectTab* projectTab();
    // The last text given to the polite live region.
    QString announcement() const { return announcement_; }
    SoundReadiness soundReadiness() const;
    AudioDirector& audio() { return *audio_; }
    CueDirector& cues() { return *cues_; }
    int activeTab() const;
    bool panelCollapsed() const { return panelCollapsed_; }

    // A failure of the window's own handlers: the whole window gives way to
    // its crash screen, with "Relancer l'interface".
    void crashWhole(const QString& message);
    bool hasCrashed() const;

signals:
    void reloadRequested();
    // The side panel was built late, by completeStart().
    void panelBuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool filterEvent(QObject* watched, QEvent* event);
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void buildPanel();
    void layoutChildren();
    void onStateChanged(const AppState& before, const AppState& after);
    void refresh();
    void refreshStatus();
    void applyMode();
    void enterShowMode();
    void focusAfterZoneBanner();
    void buildEditOverlay();
    // Keys the window takes before its shortcuts: the help's, the read-out's
    // P, the settings panels' Escape.
    bool handleOwnKey(QObject* watched, QKeyEvent& key);
    void announce(const QString& text);

    SceneStore& store_;
    FileDialogs& dialogs_;
    Options options_;
    std::size_t subscription_ = 0;

    // Regions and pieces.
    RegionGuard* outputRegion_ = nullptr;
    OutputView* output_ = nullptr;
    DropZone* dropZone_ = nullptr;
    RegionGuard* editRegion_ = nullptr;
    RegionGuard* wholeRegion_ = nullptr; // made at the first failure of the window itself
    CanvasOverlay* overlay_ = nullptr;
    QLabel* liveRegion_ = nullptr;
    QWidget* welcomeCard_ = nullptr;
    RegionGuard* panelRegion_ = nullptr;
    SidePanel* panel_ = nullptr; // null until built, or when building it failed
    QWidget* rail_ = nullptr;
    CornerActions* corner_ = nullptr;
    BannerStack* banners_ = nullptr;
    QWidget* splash_ = nullptr;
    ConfirmDialog* confirm_ = nullptr;
    std::unique_ptr<AudioDirector> audio_;
    std::unique_ptr<CueDirector> cues_;
    SettingsPanels* panels_ = nullptr;
    HelpOverlay* help_ = nullptr;
    DiagnosticsOverlay* diagnostics_ = nullptr;

    // Window state beside the scene.
    std::unique_ptr<ProjectFiles> files_;
    std::unique_ptr<PictureFit> fit_;
    bool panelCollapsed_ = false;
    int activeTab_ = 0;
    QSize outputSize_;
    ShowModeCursor* cursor_ = nullptr;
    FocusVisibility focus_;
    // The corner last grabbed by the pointer or focused: {surface id, corner
    // index}. Replaced by the next one, never cleared.
    std::optional<std::pair<std::string, int>> keyboardTarget_;
    QString announcement_;
    std::unique_ptr<KeyHandler> keys_;
};

} // namespace velmora
