#pragma once

// The pieces the generator panel is built from: a setting's slider row
// (label, hint, value, reset over a slider), the drop-down lists' entries,
// the palette swatches with their gradient, and the small notes under a
// control.
//
// Threading: interface thread only.

#include "ui/panels/row_widgets.hpp"

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QSlider;

namespace velmora {

class HintToggle;
class PanelSlider;

// A slider over [min, max] by `step`, counted in whole positions 0..count().
// A value comes back from its position by one division of two integers
// where the step is a fraction (7 positions of 0.01 give exactly 0.07), as a
// scene file would hold the decimal; multiplying by the step would drift.
struct SliderScale {
    double min = 0.0;
    double max = 1.0;
    double step = 0.01;

    int count() const;
    // The nearest position; values outside the range sit at its ends.
    int toPosition(double value) const;
    double fromPosition(int position) const;
};

// One setting: its head (label, optional hint toggle, value, reset) over its
// slider, the hint's paragraph under the slider so that opening it never
// moves the slider away from the pointer. The row only reports: a moved
// slider, a reset, and the end of a series of moves (the pointer pressed or
// released on the slider, or the slider losing the focus).
class FractalSliderRow : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString label;     // shown, and the slider's accessible name
        QString hintLabel; // the hint toggle's name; empty: the label
        QString hint;      // empty: no hint toggle
        QString resetName; // the reset's title and accessible name
    };
    struct Handlers {
        std::function<void(double)> slide;
        std::function<void()> reset;
        std::function<void()> endSeries;
    };

    FractalSliderRow(Texts texts, SliderScale scale, Handlers handlers, QWidget* parent);

    // The stored value's text and position; the position is left alone while
    // the pointer holds the handle (a late one would pull it back).
    void display(double value, const QString& text, bool resetEnabled);
    void setLabel(const QString& label);
    // Another range (the zoom's depends on the generator); reports nothing.
    void setScale(SliderScale scale);

    QSlider* slider() const;
    QPushButton* reset() const { return reset_; }
    HintToggle* hint() const { return hint_; }
    QLabel* value() const { return value_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SliderScale scale_;
    Handlers handlers_;
    QLabel* label_ = nullptr;
    HintToggle* hint_ = nullptr;
    QLabel* value_ = nullptr;
    QPushButton* reset_ = nullptr;
    PanelSlider* slider_ = nullptr;
};

// A drop-down's entries: what each shows and the value the panel sends for
// it. The box shows them through DeviceBox::showEntries.
struct ChoiceList {
    QStringList labels;
    std::vector<std::string> values;

    void add(const QString& label, std::string value);
    // -1 when no entry holds `value`: the box then shows none.
    int indexOf(const std::string& value) const;
};

// A disabled entry is shown greyed and can be chosen neither from the list
// nor with the keys.
void setEntryEnabled(QComboBox* box, int index, bool enabled);
bool isEntryEnabled(const QComboBox* box, int index);

// A palette's swatch: its preview gradient in a rounded square.
class PaletteSwatch : public StateButton {
    Q_OBJECT
public:
    // `preview` is the palette's gradient in its catalogue notation
    // ("linear-gradient(90deg, #162626, …)" or "conic-gradient(from 90deg, …)").
    PaletteSwatch(const std::string& preview, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QColor> colors_;
    bool conic_ = false;
};

// A choice among a few, side by side, whose label may be longer than its
// share of the line ("Motif 2 · Tunnel d'éclairs"): the label is cut with
// "…" and the tooltip gives it whole. The buttons of a line share it equally.
class ElidedButton : public StateButton {
    Q_OBJECT
public:
    explicit ElidedButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A paragraph of explanation under a control.
QLabel* noteLabel(const QString& text, QWidget* parent);

} // namespace velmora
