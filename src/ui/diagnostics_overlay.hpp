#pragma once

// The read-out in the output's bottom-right corner of how hard the compositor
// works: renders per second, the surfaces of the last render by kind, and
// texture uploads per second. Off at start; while on it samples the
// compositor's counters every 500 ms and rates them against the previous
// sample, so the first figures appear after two samples, one second after it
// was switched on. It never takes the pointer.
//
// Threading: interface thread only.

#include "render/render_types.hpp"

#include <QFont>
#include <QLabel>

#include <functional>
#include <optional>

class QKeyEvent;
class QTimer;

namespace velmora {

class DiagnosticsOverlay : public QLabel {
    Q_OBJECT
public:
    // None: no compositor right now; that sample is skipped.
    using StatsReader = std::function<std::optional<CompositorStats>()>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    struct Values {
        double fps = 0.0;
        double uploadsPerSecond = 0.0;
        int surfacesDrawn = 0;
        int video = 0;
        int image = 0;
        int color = 0;
    };

    static constexpr int kPeriodMs = 500;
    static constexpr int kMargin = 12; // from the parent's right and bottom edges

    DiagnosticsOverlay(StatsReader readStats, QWidget* parent);

    void setClock(Clock nowMs);
    // Lines read at each sample and shown under the four lines (the remote
    // control's counters); none by default.
    using ExtraLines = std::function<QStringList()>;
    void setExtraLines(ExtraLines lines);

    // On or off. Off forgets the previous sample and the figures.
    void toggle();
    bool isOn() const { return on_; }
    // The read-out's corner in a parent of this size; followed by itself when
    // its parent resizes.
    void placeIn(QSize parentSize);

    // One tick of the sampling timer (which is the child
    // "diagnostics-overlay__timer").
    void sample();
    const std::optional<Values>& values() const { return values_; }

    // The four lines shown for `values`.
    static QString textOf(const Values& values);
    // "p" or "P", whatever the modifiers, unless the focus is in an input
    // control of any kind, where the letter belongs to the control.
    static bool keyToggles(const QKeyEvent& key, QWidget* focus);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Drawn by hand: line height has no style-sheet property.
    void paintEvent(QPaintEvent* event) override;

private:
    struct Sample {
        qint64 time;
        long renders;
        long uploads;
    };

    void reposition();

    StatsReader readStats_;
    Clock now_;
    ExtraLines extraLines_;
    QTimer* timer_ = nullptr;
    QFont font_;
    bool on_ = false;
    std::optional<Sample> previous_;
    std::optional<Values> values_;
    std::optional<QSize> area_;
};

} // namespace velmora
