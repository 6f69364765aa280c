#pragma once

// The main window's one global key handler: decides whether a key is for it
// (a dialog, a text field, a focused slider or a focused button may own the
// key), whether the mode allows it (show mode lets only Space, Tab and
// Escape through), then runs the bound operation.
//
// Threading: interface thread only.

class QKeyEvent;
class QWidget;

namespace velmora {

class MainWindow;

// Text fields (any input but a slider), multi-line fields, spin boxes and
// drop-down lists: they keep every key for themselves.
bool isTextField(const QWidget* widget);

class KeyHandler {
public:
    explicit KeyHandler(MainWindow& window) : window_(window) {}

    // True when the key was taken (its default suppressed).
    bool handle(const QKeyEvent& event, QWidget* focus, bool focusVisible);

private:
    MainWindow& window_;
};

} // namespace velmora
