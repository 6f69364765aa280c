#include "ui/key_handler.hpp"

#include "ui/canvas_overlay.hpp"
#include "ui/cue_director.hpp"
#include "ui/main_window.hpp"
#include "ui/output_view.hpp"

#include <QAbstractSlider>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace velmora {

namespace {

bool isSlider(QWidget* w) { return qobject_cast<QAbstractSlider*>(w) != nullptr; }


bool isSliderKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

} // namespace

bool isTextField(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)) return true;
    return w->inherits("QTextEdit") || w->inherits("QPlainTextEdit") || w->inherits("QAbstractSpinBox");
}

bool KeyHandler::handle(const QKeyEvent& event, QWidget* focus, bool focusVisible) {
    MainWindow& w = window_;
    // Shift+Tab arrives as Backtab: the same key here.
    const int key = event.key() == Qt::Key_Backtab ? Qt::Key_Tab : event.key();
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool edit = w.isEditMode();

    // 1. A pending confirmation handles its own keys, and is modal: keys
    //    reaching a control behind it are its too.
    if (w.confirmDialog().isPending()) return w.confirmDialog().takeStrayKey(event);
    // 2. Sliders keep their arrows; text fields keep everything.
    if (isSlider(focus) && isSliderKey(key)) return false;
    if (isTextField(focus)) return false;
    // 3. F2 renames, whatever panel is open.
    if (key == Qt::Key_F2) {
        if (edit) w.startRenamingActiveSurface();
        return true;
    }
    // 4. A focused control that shows its focus keeps Tab and Space.
    const bool bodyFocused = !focus || focus == &w;
    if (edit && (key == Qt::Key_Tab || key == Qt::Key_Space) && !bodyFocused && focusVisible) return false;
    // 5. A restarts a lost microphone, in both modes.
    if (key == Qt::Key_A && !ctrl && !alt && !(mods & Qt::MetaModifier)) {
        if (!event.isAutoRepeat() && !w.settingsPanelOpen()) w.restartLostMicrophone();
        return true;
    }
    // 5b. Page Down and Page Up go from cue to cue, in both modes. A key
    //     held down does not race through the show.
    if ((key == Qt::Key_PageDown || key == Qt::Key_PageUp) && !ctrl && !alt && !shift) {
        if (!event.isAutoRepeat()) key == Qt::Key_PageDown ? w.cues().goNext() : w.cues().goPrevious();
        return true;
    }
    // 6. Show mode lets only Space, Tab and Escape through; open panels mute the rest.
    if (!edit && key != Qt::Key_Space && key != Qt::Key_Tab && key != Qt::Key_Escape) return false;
    if (edit && w.settingsPanelOpen()) return false;
    // 7. Nudges.
    if (ctrl && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int step = shift ? 10 : 1;
        const int dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
        const int dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        // The selected mesh points, while the mesh shows, take the nudge in
        // the same output pixels as the corners.
        const QSize output = w.outputView().outputPixelSize();
        if (!output.isEmpty() && w.canvasOverlay().meshTool().nudge(double(dx) / output.width(), double(dy) / output.height())) return true;
        w.nudge(dx, dy);
        return true;
    }
    // 8. Selection in display order.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        return w.selectNeighbour(key == Qt::Key_Up);
    }
    // 9. The bindings.
    switch (key) {
    case Qt::Key_Space: w.togglePlaying(); return true;
    case Qt::Key_Tab: w.toggleMode(); return true;
    case Qt::Key_Escape: w.escape(); return true;
    case Qt::Key_U: w.setPanelCollapsed(!w.panelCollapsed()); return true;
    case Qt::Key_M:
        if (ctrl) {
            w.addZone();
        } else {
            w.toggleTimelineMute();
        }
        return true;
    case Qt::Key_N: w.addSurface(); return true;
    case Qt::Key_D: w.duplicateActiveSurface(); return true;
    case Qt::Key_Delete: w.removeActiveSurface(); return true;
    case Qt::Key_R: w.resetSurfaces(shift); return true;
    case Qt::Key_F:
        if (!shift) return false;
        w.fitActiveSurface();
        return true;
    case Qt::Key_O: w.openSources(); return true;
    case Qt::Key_S: w.save(shift); return true;
    case Qt::Key_Left: w.seekTimeline(-5.0); return true;
    case Qt::Key_Right: w.seekTimeline(5.0); return true;
    case Qt::Key_L: w.toggleTimelineLoop(); return true;
    case Qt::Key_G: w.toggleCalibrationGrid(); return true;
    case Qt::Key_H: w.toggleActiveVisible(); return true;
    case Qt::Key_Question: w.openHelp(); return true;
    case Qt::Key_Z:
        if (!ctrl) return false;
        w.undoRedo(!shift);
        return true;
    case Qt::Key_Y:
        if (!ctrl) return false;
        w.undoRedo(false);
        return true;
    default: break;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        w.selectByDigit(key - Qt::Key_0);
        return true;
    }
    return false;
}

} // namespace velmora
