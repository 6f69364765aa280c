#pragma once

// The project tab's settings: a head (label, hint toggle, value) over a
// slider. The wheel scrolls the tab: turning it over a slider must not change
// the gain or the volume the pointer happens to cross.

#include "ui/named_label.hpp"
#include "ui/panels/hint_toggle.hpp"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>

namespace velmora {

class PanelSlider final : public QSlider {
public:
    PanelSlider(const char* objectName, int steps, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
        setObjectName(QString::fromLatin1(objectName));
        setFocusPolicy(Qt::StrongFocus);
        setRange(0, steps);
        setSingleStep(1);
        // Page Up / Page Down move a tenth of the range.
        setPageStep(std::max(1, steps / 10));
        setCursor(Qt::PointingHandCursor);
    }

    // The stored value's position, unless the pointer holds the handle: a
    // position arriving late would pull it back under the pointer.
    void follow(int steps) {
        if (isSliderDown() || value() == steps) return;
        const QSignalBlocker quiet(this);
        setValue(steps);
    }

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// The head of a setting: its label, its hint toggle when it has one, and its
// value on the right. The hint's paragraph is the caller's to place.
inline QLabel* addSettingHead(QBoxLayout* column, const QString& label, HintToggle* hint, QWidget* parent) {
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(namedLabel(label, "settings-tab__label", parent));
    if (hint) head->addWidget(hint);
    head->addStretch(1);
    QLabel* value = namedLabel(QString(), "settings-tab__value", parent);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    head->addWidget(value);
    column->addLayout(head);
    return value;
}

} // namespace velmora
