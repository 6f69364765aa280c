#include "ui/panels/mask_slider_row.hpp"

#include "ui/panels/focus_wheel_slider.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace velmora {

MaskSliderRow::MaskSliderRow(const char* objectName, const QString& label, int minimum, int maximum,
                             std::function<void(int)> onChange, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QString::fromLatin1(objectName));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(2);
    auto* name = new QLabel(label, this);
    name->setObjectName(QStringLiteral("mask-row__label"));
    value_ = new QLabel(this);
    value_->setObjectName(QStringLiteral("mask-row__value"));
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider_ = new FocusWheelSlider(this);
    slider_->setRange(minimum, maximum);
    slider_->setSingleStep(1);
    slider_->setPageStep(5);
    slider_->setAccessibleName(label);
    slider_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(name, 0, 0);
    layout->addWidget(value_, 0, 1);
    layout->addWidget(slider_, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    // Blocked while the scene's value is shown, so only the user's moves
    // get here: each is one change (and one undo step).
    connect(slider_, &QSlider::valueChanged, this, [onChange = std::move(onChange)](int v) { onChange(v); });
    // Positions arriving while the pointer holds the handle are kept for the
    // release: a late one (a detached window's "panel:state") would pull the
    // handle back under the pointer.
    connect(slider_, &QSlider::sliderReleased, this, [this] { follow(); });
}

void MaskSliderRow::showValue(int value, const QString& text) {
    stored_ = std::clamp(value, slider_->minimum(), slider_->maximum());
    if (!slider_->isSliderDown()) follow();
    if (value_->text() != text) {
        value_->setText(text);
        slider_->setAccessibleDescription(text);
    }
}

void MaskSliderRow::follow() {
    if (slider_->value() == stored_) return;
    const QSignalBlocker quiet(slider_);
    slider_->setValue(stored_);
}

} // namespace velmora
