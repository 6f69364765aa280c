#pragma once

// The live input's level meter (`mic-meter`): a bar as wide as the level of
// the input's latest analysis step, in the accent while that level passes the
// noise threshold, and a thin mark where the threshold stands, so the user
// sets it just above the bar in silence.
//
// While it is shown and wanted, it reads the level once per display frame
// (about 60 times a second). It asks the input for a frame itself: with no
// generator surface in the scene nothing else would, and the bar would freeze
// while the user tunes the gain.
//
// Threading: interface thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace velmora {

class InputMeter : public QWidget {
    Q_OBJECT
public:
    // `readLevel` gives the current level, 0 to 1.
    InputMeter(std::function<double()> readLevel, QWidget* parent);

    void setLevelSource(std::function<double()> readLevel);
    void setThreshold(double threshold);
    // The input is the scene's sound source; the meter reads only then, and
    // only while it is on screen.
    void setWanted(bool wanted);

    // One reading, as the frame timer takes it.
    void poll();

    double level() const { return level_; }
    bool isPolling() const { return timer_.isActive(); }
    // The value assistive technology is given, 0 to 100; -1 before the first.
    int reportedValue() const { return reported_; }

    static constexpr int kReportIntervalMs = 250;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showLevel(double level);
    void place();
    void refreshTimer();

    std::function<double()> readLevel_;
    QWidget* bar_ = nullptr;
    QWidget* mark_ = nullptr;
    QTimer timer_;
    QElapsedTimer sinceReport_;
    double level_ = 0.0;
    double threshold_ = 0.0;
    bool wanted_ = false;
    bool onScreen_ = false;
    int reported_ = -1;
};

} // namespace velmora
