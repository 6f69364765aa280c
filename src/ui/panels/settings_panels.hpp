#pragma once

// The settings panels that float over the output in edit mode: image
// settings, generator, mask and the camera aid. Each shows the active
// surface and follows it; any number may be open at once. This class opens,
// closes and places them, applies the Escape rule, closes them when the
// projection starts, and detaches the first three into windows of their own
// (a detached panel stays open; its docked form is hidden).
//
// Threading: interface thread only.

#include "scene/scene_store.hpp"
#include "ui/detached/panel_messages.hpp"

#include <QJsonObject>
#include <QObject>
#include <QSize>

#include <array>
#include <memory>

class QWidget;

namespace velmora {

class CameraPanel;
class CameraSource;
class DetachedPanels;
class EffectsPanel;
class FileDialogs;
class FloatingPanel;
class FractalPanel;
class MaskPanel;
class PanelBus;

class SettingsPanels : public QObject {
    Q_OBJECT
public:
    enum class Kind { Effects, Fractal, Mask, Camera };

    // The panels are children of `window` and stay hidden until opened.
    // `camera`: the video inputs the camera aid uses; null: the system's.
    SettingsPanels(SceneStore& store, FileDialogs& dialogs, QWidget* window, CameraSource* camera = nullptr);
    ~SettingsPanels() override;

    void open(Kind kind);
    void close(Kind kind);
    void toggle(Kind kind) { isOpen(kind) ? close(kind) : open(kind); }
    bool isOpen(Kind kind) const;
    // Image settings, generator or mask, docked or detached: the window's
    // shortcuts wait while one is open.
    bool anyOpen() const;
    void closeAll();
    // Entering projection: everything but what the projection keeps.
    void closeForProjection() { closeAll(); }

    // Opens the panel in a window of its own (or focuses the one open).
    void detach(Kind kind);
    bool isDetached(Kind kind) const;

    // After every state change: the open panels show the active surface.
    void showState(const AppState& state);
    // After the window resized.
    void place(QSize windowSize);

    // Escape pressed with `focus` holding the keyboard: the camera aid takes
    // it first, wherever the focus is; otherwise it closes every open docked
    // panel unless the key belongs to a text field or a drop-down list. True when it closed
    // something (the key then goes no further).
    bool handleEscape(QWidget* focus);

    // Turns the active surface into the first catalogue generator (when it
    // is not one already) and opens the generator panel.
    void convertActiveToGenerator();

    EffectsPanel& effects() const { return *effects_; }
    FractalPanel& fractal() const { return *fractal_; }
    CameraPanel& camera() const { return *camera_; }
    // The video inputs the camera aid lists (the system's, or the one given).
    CameraSource& cameraSource() const { return *cameraSource_; }
    MaskPanel& mask() const { return *mask_; }
    DetachedPanels& detached() const { return *detached_; }
    PanelBus& bus() const { return *bus_; }

signals:
    void reloadRequested();
    // A panel opened or closed (the camera button shows whether its panel is open).
    void openChanged();

private:
    FloatingPanel& panel(Kind kind) const;
    // Opens `p` on the side of the window away from the active surface.
    void chooseSide(FloatingPanel& p);
    void refresh(Kind kind);
    void applyDetachedChange(PanelKind kind, const QJsonObject& change);
    void setOpen(Kind kind, bool open);

    SceneStore& store_;
    FileDialogs& dialogs_;
    QWidget* window_;
    EffectsPanel* effects_ = nullptr;
    FractalPanel* fractal_ = nullptr;
    MaskPanel* mask_ = nullptr;
    std::unique_ptr<CameraSource> ownCamera_; // the system's cameras, unless one was given
    CameraPanel* camera_ = nullptr;
    CameraSource* cameraSource_ = nullptr;
    PanelBus* bus_ = nullptr;
    DetachedPanels* detached_ = nullptr;
    std::array<bool, 4> open_{};
};

// True when `focus` sits in a widget that closes itself on Escape (a menu
// marked with the "ownsEscape" property): the key is its, not the window's.
bool ownsEscape(const QWidget* focus);

// True for widgets that keep Escape for themselves: text fields (any input
// but a slider), drop-down lists, and what `ownsEscape` says.
bool keepsEscape(const QWidget* focus);

// The scene has a soundtrack or listens to the microphone.
bool sceneHasAudio(const Scene& scene);

} // namespace velmora
