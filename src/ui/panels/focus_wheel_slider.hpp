#pragma once

// A slider that the wheel moves only once it has the keyboard focus. The
// lists and panels scroll with the wheel: crossing a slider on the way must
// not change what it sets (a zone's radius above all, whose growth would
// light what must stay dark).
//
// Threading: interface thread only.

#include <QSlider>
#include <QWheelEvent>

namespace velmora {

class FocusWheelSlider : public QSlider {
public:
    explicit FocusWheelSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus()) QSlider::wheelEvent(event);
        else event->ignore();
    }
};

} // namespace velmora
