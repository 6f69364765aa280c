#pragma once

// The main window's side of the detached panel windows. Per kind of panel
// (image settings, generator, mask): detaching opens the window labelled
// "panel-" + kind (or focuses the one that exists) and, while detached,
// keeps it supplied with "panel:state": when it detaches, whenever the
// active surface's record or the scene's having audio changes, and on each
// "panel:ready". Its "panel:change" and "panel:convert" messages go to the
// handlers, which apply them exactly as the docked panel's would be. When
// the window goes (its close button, the system, Escape), the panel is no
// longer detached and the `closed` handler closes it.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "ui/detached/panel_messages.hpp"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QWidget;

namespace velmora {

class PanelBus;
class PanelWindow;

class DetachedPanels : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(PanelKind, const QJsonObject& change)> change;
        std::function<void()> convert;
        std::function<void(PanelKind)> closed;
    };

    // The windows are owned by `mainWindow`: above it, closed with it.
    DetachedPanels(PanelBus& bus, QWidget* mainWindow, Handlers handlers);

    // Opens (or focuses) the kind's window; it gets the state below at once.
    void detach(PanelKind kind);
    bool isDetached(PanelKind kind) const;
    // After every state change. Only a changed record or audio flag is sent.
    void showState(const SurfacePtr& active, bool hasSceneAudio);
    // The panel was closed in the main window (entering projection): its
    // window closes and it is docked again.
    void close(PanelKind kind);
    PanelWindow* window(PanelKind kind) const;

private:
    struct Entry {
        bool detached = false;
        QPointer<PanelWindow> window;
        // Counts the windows watched for this panel: a window's end matters
        // only while it is the latest. (Its QPointer cannot tell: read while
        // the window is being destroyed, it casts what is left of it.)
        int watched = 0;
    };

    Entry& entry(PanelKind kind) { return entries_[static_cast<std::size_t>(kind)]; }
    const Entry& entry(PanelKind kind) const { return entries_[static_cast<std::size_t>(kind)]; }
    void onMessage(const QString& event, const QJsonObject& payload);
    void sendState(PanelKind kind);
    void watch(PanelKind kind, PanelWindow* window);

    PanelBus& bus_;
    QWidget* mainWindow_;
    Handlers handlers_;
    std::array<Entry, 3> entries_{};
    SurfacePtr active_;
    bool hasSceneAudio_ = false;
    bool known_ = false; // a state was given
};

} // namespace velmora
