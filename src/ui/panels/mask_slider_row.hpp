#pragma once

// A named slider with its value written beside the name, as the zone editor
// and the mask panel show "Rayon" and "Contour adouci". The row shows what
// it is told and reports each user change at once; values set from the scene
// are never reported back. The wheel moves the slider only once it has the
// focus.
//
// Threading: interface thread only.

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace velmora {

class MaskSliderRow : public QWidget {
    Q_OBJECT
public:
    MaskSliderRow(const char* objectName, const QString& label, int minimum, int maximum, std::function<void(int)> onChange,
                  QWidget* parent);

    // The slider at `value` (held inside its range) and `text` as the value.
    // While the pointer holds the handle only the text follows; the handle
    // takes the last value on release.
    void showValue(int value, const QString& text);

    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }

private:
    void follow();

    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
    int stored_ = 0; // the last value shown
};

} // namespace velmora
