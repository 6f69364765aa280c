#pragma once

// Where a slider's handle is drawn, as its own style lays it out: the point
// a user presses to drag it, and a notch of the wheel over a widget. Shared by
// the widget tests and the benchmarks.

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace velmora::testing {

inline QPoint sliderHandleCentre(QSlider* slider) {
    // initStyleOption is protected: reached through a pointer to member taken
    // in a derived class, which is allowed, where casting the slider to a
    // type it is not would be undefined.
    struct Peek : QSlider {
        static void init(const QSlider& s, QStyleOptionSlider* option) { (s.*(&Peek::initStyleOption))(option); }
    };
    QStyleOptionSlider option;
    Peek::init(*slider, &option);
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// One notch of the wheel over the middle of `w`, up for a positive `delta`.
inline void turnWheel(QWidget* w, int delta) {
    const QPointF at = QRectF(w->rect()).center();
    QWheelEvent event(at, w->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

} // namespace velmora::testing
