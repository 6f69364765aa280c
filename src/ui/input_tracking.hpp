#pragma once

// How the window follows the person's hands, apart from what a key or click
// does: the cursor hides itself during the projection when the pointer
// rests, and focus is drawn only when the keyboard moved it.
//
// Threading: interface thread only.

#include <QObject>
#include <QTimer>

class QEvent;
class QWidget;

namespace velmora {

// Hides `window`'s cursor two seconds after the projection starts or the
// pointer last moved; any movement brings it back. The delay is a named
// child timer ("cursor-hide-timer") so a test can fire it.
class ShowModeCursor : public QObject {
    Q_OBJECT
public:
    explicit ShowModeCursor(QWidget& window);

    void setEditMode(bool edit);
    void pointerMoved();

private:
    void show();

    QWidget& window_;
    QTimer timer_;
    bool editMode_ = true;
    bool hidden_ = false;
};

// Focus shows itself when the keyboard moved it, not after a click. The
// focus event's reason alone cannot tell: Qt reports a Tab move when a
// clicked button is disabled under the pointer, and the program's own moves
// after a key press carry no reason at all.
class FocusVisibility {
public:
    // Fed with every event the application delivers.
    void observe(const QEvent& event);
    bool focusVisible() const { return focusVisible_; }

private:
    bool focusVisible_ = false;
    bool keyboardLast_ = false; // the last input was a key, not the pointer
};

} // namespace velmora
