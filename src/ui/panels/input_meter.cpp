/*
 * Shows a live input level as a bar with a threshold mark. While the meter is both wanted and on
 * screen, a timer polls the level source; each reading passes through showLevel, which updates the
 * bar's style and geometry and, at a slower pace, the value given to screen readers.
 */
#include "ui/panels/input_meter.hpp"

#include "ui/panels/row_widgets.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int kBorder = 1;
constexpr int kMarkWidth = 2;
constexpr int kFrameIntervalMs = 16;

// Non-finite readings count as silence; clamp alone would let NaN through to the rounding.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

int percentOf(double level) { return static_cast<int>(std::lround(unit(level) * 100.0)); }

// Qt has no meter role; a progress bar with a value is what screen readers
// read the same way (a name, then "42 %").
class MeterInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit MeterInterface(InputMeter* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // A negative reported value reads as 0, within the range declared below.
    QVariant currentValue() const override { return std::max(0, meter()->reportedValue()); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    InputMeter* meter() const { return static_cast<InputMeter*>(widget()); }
};

QAccessibleInterface* meterFactory(const QString&, QObject* object) {
    if (auto* meter = qobject_cast<InputMeter*>(object)) return new MeterInterface(meter);
    return nullptr;
}

} // namespace

InputMeter::InputMeter(std::function<double()> readLevel, QWidget* parent) : QWidget(parent), readLevel_(std::move(readLevel)) {
    // The factory serves the whole application, so the static initialiser installs it once,
    // however many meters are built.
    static const bool installed = [] {
        QAccessible::installFactory(meterFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("mic-meter"));
    setAttribute(Qt::WA_StyledBackground, true);
    setAccessibleName(QStringLiteral("Niveau d'entrée du micro"));
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("mic-meter__bar"));
    bar_->setAttribute(Qt::WA_StyledBackground, true);
    setModifier(bar_, "open", false);
    mark_ = new QWidget(this);
    mark_->setObjectName(QStringLiteral("mic-meter__mark"));
    mark_->setAttribute(Qt::WA_StyledBackground, true);

    timer_.setInterval(kFrameIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &InputMeter::poll);
    place();
}

void InputMeter::setLevelSource(std::function<double()> readLevel) { readLevel_ = std::move(readLevel); }

void InputMeter::setThreshold(double threshold) {
    threshold = unit(threshold);
    if (threshold == threshold_) return;
    threshold_ = threshold;
    // A new threshold can open or close the bar without any change of level.
    setModifier(bar_, "open", level_ > threshold_);
    place();
}

void InputMeter::setWanted(bool wanted) {
    wanted_ = wanted;
    refreshTimer();
}

void InputMeter::poll() { showLevel(readLevel_ ? readLevel_() : 0.0); }

void InputMeter::showLevel(double level) {
    level = unit(level);
    // Compared in whole percent, the precision place() draws the bar with: going from 0.421 to
    // 0.424 moves nothing. The "open" state below still uses the exact level.
    const bool moved = percentOf(level) != percentOf(level_);
    level_ = level;
    setModifier(bar_, "open", level_ > threshold_);
    if (moved) place();

    const int value = percentOf(level_);
    if (value == reported_) return;
    // Limits the reports, not the bar. A value skipped here is not lost: reported_ keeps the old
    // one, so the next poll compares again.
    if (sinceReport_.isValid() && sinceReport_.elapsed() < kReportIntervalMs) return;
    reported_ = value;
    sinceReport_.start();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

void InputMeter::place() {
    const QRect inner = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    const int width = std::max(0, inner.width());
    const int barWidth = static_cast<int>(std::lround(width * percentOf(level_) / 100.0));
    bar_->setGeometry(inner.left(), inner.top(), barWidth, inner.height());
    bar_->setVisible(barWidth > 0);
    // Centres the mark on the threshold, then keeps it inside the border. In a widget 102 wide
    // with a threshold of 1, `at` is 100 and the clamp brings it to 99, so the mark covers pixels
    // 99 and 100. The inner max keeps the clamp's bounds in order when the widget is too narrow.
    const int at = inner.left() + static_cast<int>(std::lround(width * threshold_)) - kMarkWidth / 2;
    mark_->setGeometry(std::clamp(at, inner.left(), std::max(inner.left(), inner.right() + 1 - kMarkWidth)), inner.top(), kMarkWidth,
                       inner.height());
}

void InputMeter::refreshTimer() {
    const bool run = wanted_ && onScreen_;
    // Leaves a running timer alone, since starting it again would postpone its next tick.
    if (run == timer_.isActive()) return;
    if (run) timer_.start();
    else timer_.stop();
}

void InputMeter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    onScreen_ = true;
    refreshTimer();
}

void InputMeter::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimised counts too: nobody sees the bar move.
    onScreen_ = false;
    refreshTimer();
}

void InputMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace velmora
