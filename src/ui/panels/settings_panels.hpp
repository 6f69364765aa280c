#pragma once

// The settings panels that float over the output in edit mode: image
// settings and mask. Each shows the active surface and follows it; any
// number may be open at once. This class opens, closes and places them,
// applies the Escape rule, and closes them when the projection starts.
//
// Threading: interface thread only.

#include "scene/scene_store.hpp"

#include <QObject>
#include <QSize>

class QWidget;

namespace velmora {

class EffectsPanel;
class FileDialogs;
class FloatingPanel;
class MaskPanel;

class SettingsPanels : public QObject {
    Q_OBJECT
public:
    enum class Kind { Effects, Mask };

    // The panels are children of `window` and stay hidden until opened.
    SettingsPanels(SceneStore& store, FileDialogs& dialogs, QWidget* window);

    void open(Kind kind);
    void close(Kind kind);
    bool isOpen(Kind kind) const;
    bool anyOpen() const;
    void closeAll();

    // After every state change: the open panels show the active surface.
    void showState(const AppState& state);
    // After the window resized.
    void place(QSize windowSize);

    // Escape pressed with `focus` holding the keyboard: closes every open
    // panel unless the key belongs to a text field or a drop-down list.
    // True when it closed something (the key then goes no further).
    bool handleEscape(QWidget* focus);

    EffectsPanel& effects() const { return *effects_; }
    MaskPanel& mask() const { return *mask_; }

signals:
    void reloadRequested();

private:
    FloatingPanel& panel(Kind kind) const;
    void refresh(Kind kind);

    SceneStore& store_;
    QWidget* window_;
    EffectsPanel* effects_ = nullptr;
    MaskPanel* mask_ = nullptr;
};

// True when `focus` sits in a widget that closes itself on Escape (a menu
// marked with the "ownsEscape" property): the key is its, not the window's.
bool ownsEscape(const QWidget* focus);

// True for widgets that keep Escape for themselves: text fields (any input
// but a slider), drop-down lists, and what `ownsEscape` says.
bool keepsEscape(const QWidget* focus);

} // namespace velmora
