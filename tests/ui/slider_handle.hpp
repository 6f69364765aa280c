#pragma once

// Where a slider's handle is drawn, as its own style lays it out: the point
// a user presses to drag it. Shared by the widget tests and the benchmarks.

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace velmora::testing {

inline QPoint sliderHandleCentre(QSlider* slider) {
    struct Peek : QSlider {
        using QSlider::initStyleOption;
    };
    QStyleOptionSlider option;
    static_cast<Peek*>(slider)->initStyleOption(&option);
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace velmora::testing
