/*
 * Opens panel windows, follows their lifetime and exchanges messages with them over the bus. Each
 * kind has an entry with its window and a detached flag; state is sent only while that flag is
 * set, and messages for other panels are dropped. showState() keeps the latest surface and audio
 * flag, so that a window opened or reporting ready later can be given them.
 */
#include "ui/detached/detached_panels.hpp"

#include "host/panel_bus.hpp"
#include "ui/detached/panel_window.hpp"

#include <QApplication>

namespace velmora {

namespace {

// A window with this label that is still alive (after an interface reload
// the old one may still be there): it is used instead of a second one.
PanelWindow* existingWindow(PanelKind kind) {
    const QString label = panelWindowLabel(kind);
    // A window already closing is passed over, as it is about to go.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<PanelWindow*>(w);
        if (window && window->objectName() == label && !window->isClosing()) return window;
    }
    return nullptr;
}

} // namespace

DetachedPanels::DetachedPanels(PanelBus& bus, QWidget* mainWindow, Handlers handlers)
    : QObject(mainWindow), bus_(bus), mainWindow_(mainWindow), handlers_(std::move(handlers)) {
    connect(&bus_, &PanelBus::message, this, &DetachedPanels::onMessage);
}

void DetachedPanels::detach(PanelKind kind) {
    Entry& e = entry(kind);
    PanelWindow* window = e.window ? e.window.data() : existingWindow(kind);
    if (!window) window = new PanelWindow(kind, bus_, mainWindow_);
    // A window this entry already holds is not watched again, which would add a second connection
    // for its end.
    if (window != e.window) watch(kind, window);
    e.detached = true;
    window->show();
    window->raise();
    window->activateWindow();
    sendState(kind);
}

void DetachedPanels::watch(PanelKind kind, PanelWindow* window) {
    Entry& watched = entry(kind);
    watched.window = window;
    // If a second window is watched as number 2, the end of number 1 no longer matches and leaves
    // the entry alone.
    const int generation = ++watched.watched;
    connect(window, &QObject::destroyed, this, [this, kind, generation] {
        Entry& e = entry(kind);
        // Only the window this entry holds: an older one may go later.
        if (e.watched != generation) return;
        // The flag is cleared before the handler runs, so the handler already finds the panel
        // docked.
        const bool wasDetached = e.detached;
        e.detached = false;
        e.window = nullptr;
        if (wasDetached && handlers_.closed) handlers_.closed(kind);
    });
}

bool DetachedPanels::isDetached(PanelKind kind) const { return entry(kind).detached; }

PanelWindow* DetachedPanels::window(PanelKind kind) const { return entry(kind).window.data(); }

void DetachedPanels::showState(const SurfacePtr& active, bool hasSceneAudio) {
    // Records are immutable: the same pointer is the same record.
    const bool changed = !known_ || active != active_ || hasSceneAudio != hasSceneAudio_;
    active_ = active;
    hasSceneAudio_ = hasSceneAudio;
    known_ = true;
    if (!changed) return;
    for (PanelKind kind : kPanelKinds) {
        if (isDetached(kind)) sendState(kind);
    }
}

void DetachedPanels::close(PanelKind kind) {
    Entry& e = entry(kind);
    if (!e.detached) return;
    // Cleared before the window closes, so that its end is not reported to the `closed` handler:
    // the caller already knows.
    e.detached = false;
    if (e.window) e.window->close();
}

void DetachedPanels::sendState(PanelKind kind) {
    QJsonObject payload;
    payload.insert(QLatin1String("kind"), panelKindName(kind));
    // Without an active surface the key is still sent, with null as its value.
    payload.insert(QLatin1String("surface"), active_ ? QJsonValue(surfaceToJson(*active_)) : QJsonValue(QJsonValue::Null));
    payload.insert(QLatin1String("hasSceneAudio"), hasSceneAudio_);
    bus_.send(panel_event::kState, payload);
}

void DetachedPanels::onMessage(const QString& event, const QJsonObject& payload) {
    const auto kind = panelKindFromName(payload.value(QLatin1String("kind")).toString());
    // Drops unknown kinds and also late messages from a window whose panel has been docked again.
    if (!kind || !isDetached(*kind)) return;
    if (event == panel_event::kReady) {
        sendState(*kind);
    } else if (event == panel_event::kChange) {
        if (handlers_.change) handlers_.change(*kind, payload.value(QLatin1String("change")).toObject());
    } else if (event == panel_event::kConvert && *kind == PanelKind::Fractal) {
        if (handlers_.convert) handlers_.convert();
    }
}

} // namespace velmora
