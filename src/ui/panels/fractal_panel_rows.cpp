/*
 * Supplies the widgets and helpers a panel of labelled sliders, drop-down lists and colour
 * swatches is put together from. A slider row works in whole positions, and its scale turns them
 * into values and back: a stored value comes in through `display`, and a user's move goes out
 * through the `slide` handler. The row keeps no copy of the value, so its owner has to call
 * `display` after each change. The list helpers pair labels with values and grey out entries,
 * while the buttons do their own painting for gradients and shortened text.
 */
#include "ui/panels/fractal_panel_rows.hpp"

#include "ui/panels/effect_row_head.hpp"

#include "ui/named_label.hpp"
#include "ui/panels/hint_toggle.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/panel_slider.hpp"

#include <QConicalGradient>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Positions per unit for a fractional step (20 for 0.05); 0 for whole steps.
long long positionsPerUnit(double step) { return step < 1.0 ? std::llround(1.0 / step) : 0; }

} // namespace

// Rounding matters: 0.3 / 0.1 comes out just under 3 in floating point, and truncation would lose
// the last position. At least 1, so the slider keeps a range even when min equals max.
int SliderScale::count() const { return std::max(1, static_cast<int>(std::lround((max - min) / step))); }

int SliderScale::toPosition(double value) const {
    // NaN would pass through the clamp, and converting it to int is undefined; infinities also
    // land on the minimum.
    if (!std::isfinite(value)) return 0;
    const double position = std::round((value - min) / step);
    // Clamped while still a double, because a huge value would not fit an int.
    return static_cast<int>(std::clamp(position, 0.0, static_cast<double>(count())));
}

// For fractional steps, divides two whole numbers to avoid accumulating the step's error: from 0
// by 0.05, position 3 gives 3 / 20 = 0.15, whereas 3 * 0.05 gives 0.15000000000000002. This relies
// on the step being one over a whole number and on min being a multiple of it.
double SliderScale::fromPosition(int position) const {
    const long long perUnit = positionsPerUnit(step);
    if (perUnit == 0) return min + position * step;
    return static_cast<double>(std::llround(min * static_cast<double>(perUnit)) + position) / static_cast<double>(perUnit);
}

FractalSliderRow::FractalSliderRow(Texts texts, SliderScale scale, Handlers handlers, QWidget* parent)
    : QWidget(parent), scale_(scale), handlers_(std::move(handlers)) {
    setObjectName(QStringLiteral("effect-row"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Created before the head, which takes the toggle; `hint_` stays null without a hint text. The
    // text itself goes in below the slider.
    if (!texts.hint.isEmpty()) hint_ = new HintToggle(texts.hintLabel.isEmpty() ? texts.label : texts.hintLabel, texts.hint, this);
    const EffectRowHead head = addEffectRowHead(layout, texts.label, hint_, texts.resetName, this);
    label_ = head.label;
    value_ = head.value;
    reset_ = head.reset;

    slider_ = new PanelSlider("effect-row__slider", scale_.count(), this);
    slider_->setAccessibleName(texts.label);
    slider_->installEventFilter(this);
    layout->addWidget(slider_);
    if (hint_) layout->addWidget(hint_->text());

    connect(reset_, &QPushButton::clicked, this, [this] {
        if (handlers_.reset) handlers_.reset();
    });
    // Blocked while the stored value is shown: only the user's moves get here.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (handlers_.slide) handlers_.slide(scale_.fromPosition(position));
    });
}

QSlider* FractalSliderRow::slider() const { return slider_; }

// The text comes from the caller and is not derived from the position: with min 0 and step 0.05, a
// stored 0.07 puts the slider at position 1 while the text can still say 0.07.
void FractalSliderRow::display(double value, const QString& text, bool resetEnabled) {
    if (value_->text() != text) {
        value_->setText(text);
        slider_->setAccessibleDescription(text);
    }
    reset_->setEnabled(resetEnabled);
    slider_->follow(scale_.toPosition(value));
}

void FractalSliderRow::setLabel(const QString& label) {
    if (label_->text() == label) return;
    label_->setText(label);
    slider_->setAccessibleName(label);
}

void FractalSliderRow::setScale(SliderScale scale) {
    if (scale.min == scale_.min && scale.max == scale_.max && scale.step == scale_.step) return;
    // A smaller range can force the slider to a new position, and that would otherwise be reported
    // as a user's move. The position is kept as a number but now means another value, so `display`
    // has to follow.
    const QSignalBlocker quiet(slider_);
    scale_ = scale;
    slider_->setRange(0, scale_.count());
    slider_->setPageStep(std::max(1, scale_.count() / 10));
}

// The filter sees a press before the slider does, so the old series is over before the press can
// move the handle. The event is passed on, not consumed.
bool FractalSliderRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slider_ && handlers_.endSeries) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusOut: handlers_.endSeries(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChoiceList::add(const QString& label, std::string value) {
    labels << label;
    values.push_back(std::move(value));
}

// Gives the first match, or -1, which a combo box takes as no selection.
int ChoiceList::indexOf(const std::string& value) const {
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

// Works on the standard item model a QComboBox has by default; with another model or an index out
// of range it does nothing.
void setEntryEnabled(QComboBox* box, int index, bool enabled) {
    auto* items = qobject_cast<QStandardItemModel*>(box->model());
    QStandardItem* item = items ? items->item(index) : nullptr;
    if (item && item->isEnabled() != enabled) item->setEnabled(enabled);
}

bool isEntryEnabled(const QComboBox* box, int index) {
    const auto* items = qobject_cast<const QStandardItemModel*>(box->model());
    return items && items->item(index) && items->item(index)->isEnabled();
}

// Picks the six-digit hex colours out of a gradient description in the order written; any stop
// positions in it are ignored, and the colours are spread evenly when painted.
PaletteSwatch::PaletteSwatch(const std::string& preview, QWidget* parent) : StateButton(parent) {
    setObjectName(QStringLiteral("fractal-swatch"));
    const QString text = QString::fromStdString(preview);
    conic_ = text.startsWith(QStringLiteral("conic"));
    static const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]{6}"));
    for (const QRegularExpressionMatch& m : hex.globalMatch(text)) colors_.append(QColor(m.captured()));
}

void PaletteSwatch::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (colors_.isEmpty()) return;
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    // At least 1, so a single colour does not divide by zero; three colours get stops 0, 0.5 and
    // 1.
    const qsizetype last = std::max<qsizetype>(1, colors_.size() - 1);
    QBrush fill;
    if (conic_) {
        // Clockwise from three o'clock; Qt turns the other way.
        QConicalGradient sweep(box.center(), 0);
        for (qsizetype i = 0; i < colors_.size(); ++i) sweep.setColorAt(1.0 - static_cast<double>(i) / last, colors_[i]);
        fill = QBrush(sweep);
    } else {
        QLinearGradient across(box.topLeft(), box.topRight());
        for (qsizetype i = 0; i < colors_.size(); ++i) across.setColorAt(static_cast<double>(i) / last, colors_[i]);
        fill = QBrush(across);
    }
    // Opened only after the base class has finished painting, since a widget takes one active
    // painter at a time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 3, 3);
}

ElidedButton::ElidedButton(QWidget* parent) : StateButton(parent) {
    // Ignoring the width hint keeps a long label from widening the panel; the layout alone decides
    // the width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect label = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // Only the drawn copy is shortened, so `text()` still returns the full label.
    option.text = fontMetrics().elidedText(text(), Qt::ElideRight, label.width());
    painter.drawControl(QStyle::CE_PushButton, option);
}

QLabel* noteLabel(const QString& text, QWidget* parent) {
    QLabel* note = namedLabel(text, "fractal-panel__note", parent);
    note->setWordWrap(true);
    // Keeps markup characters in the text, such as angle brackets, from being read as rich text.
    note->setTextFormat(Qt::PlainText);
    return note;
}

} // namespace velmora
