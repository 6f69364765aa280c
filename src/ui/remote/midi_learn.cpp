/*
 * Turns a press on a marked control into that control's remote address. While active, a filter on
 * the application sees events before the widgets do: it climbs from the pressed widget to the
 * nearest mark, resolves it against the scene of that moment, emits the address and swallows the
 * press. A press that yields no address goes on to its widget.
 */
#include "ui/remote/midi_learn.hpp"

#include "ui/surface_selection.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace velmora {

namespace {

// Rows count from 1. Asking surfaceOfRow() keeps the row order defined in one place instead of
// assuming that of scene.surfaces.
std::optional<int> rowOfSurface(const Scene& scene, const std::string& id) {
    for (int row = 1; row <= static_cast<int>(scene.surfaces.size()); ++row) {
        if (surfaceOfRow(scene, row) == id) return row;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> remoteAddressOf(const QWidget* widget, const Scene& scene) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant mark = w->property("velmoraRemote");
        if (!mark.isValid()) continue;
        const std::string text = mark.toString().toStdString();
        if (text.rfind("/velmora/", 0) == 0) return text;
        std::optional<int> row;
        std::string rest;
        if (text.rfind("active/", 0) == 0) {
            if (scene.activeSurfaceId) row = rowOfSurface(scene, *scene.activeSurfaceId);
            // 7 is the length of "active/". With the active surface in row 2,
            // "active/effects/blur" becomes "/velmora/surface/2/effects/blur".
            rest = text.substr(7);
        } else if (text.rfind("surface:", 0) == 0) {
            const auto slash = text.find('/');
            if (slash == std::string::npos) return std::nullopt;
            row = rowOfSurface(scene, text.substr(8, slash - 8));
            rest = text.substr(slash + 1);
        }
        // Reached without a row when no surface is active, the surface is gone or the mark has
        // another form. Marks further out are not tried.
        if (!row) return std::nullopt;
        return "/velmora/surface/" + std::to_string(*row) + "/" + rest;
    }
    return std::nullopt;
}

MidiLearn::MidiLearn(SceneOf scene, QObject* parent) : QObject(parent), scene_(std::move(scene)) {}

MidiLearn::~MidiLearn() { stop(); }

void MidiLearn::start() {
    if (active_) return;
    active_ = true;
    qApp->installEventFilter(this);
}

void MidiLearn::stop() {
    if (!active_) return;
    // Cleared before the signal, so a handler that calls stop() again returns at once.
    active_ = false;
    qApp->removeEventFilter(this);
    emit ended();
}

bool MidiLearn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        stop();
        return true;
    }
    // Qt reports the second press of a double click as its own event type; unless caught too, it
    // would reach the control.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    const ScenePtr scene = scene_ ? scene_() : nullptr;
    if (!widget || !scene) return false;
    const auto address = remoteAddressOf(widget, *scene);
    if (!address) return false;
    // The touch names the control; it does not move it.
    emit touched(*address);
    return true;
}

} // namespace velmora
