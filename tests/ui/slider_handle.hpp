#pragma once

// Where a slider's handle is drawn, as its own style lays it out: the point
// a user presses to drag it. Shared by the widget tests and the benchmarks.

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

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

} // namespace velmora::testing
