#pragma once

// Smooths the device's reports of how much it has played into a clock that
// moves at the sample rate.
//
// Qt's PulseAudio sink tells the played position as the server's read index
// minus an average of its recent latency measurements, interpolated to the
// moment of the call. Each new timing update of the server moves that figure
// by up to the sink's latency (measured: steps of 15 to 20 ms that last for
// seconds, with a buffer of 60 to 80 ms), while the sound itself runs on evenly: once
// a stream plays, only an underrun or the drift of the device's clock (a few
// hundredths of a percent) moves it off the steady clock. The filter keeps a
// line of slope "sample rate" and pulls it slowly toward the reports, so that
// the clock follows the sound within a few milliseconds instead of jumping
// with each update. A stall of the device (start-up, a suspended server)
// stops the line; a report far off the line (a jump) puts it on the report at
// once; after an underrun the owner starts the filter afresh (reset).
//
// Threading: belongs to the thread that owns the sink (the mixer's audio
// thread); not shared.

#include <chrono>

namespace velmora {

class PlayedPositionFilter {
public:
    using Clock = std::chrono::steady_clock;

    // Whether a stalled device has started is judged over at least this span
    // (the sink asks for several blocks in a burst: reports closer together
    // tell nothing)...
    static constexpr double kStartWindowSeconds = 0.005;
    // ...and whether a playing device has stopped, over at least this one:
    // long beside the steps of the reports (one can stand still for a pull
    // or two while Qt holds its figure back), short beside a stall.
    static constexpr double kStallWindowSeconds = 0.15;
    // A report this far from the line is a jump: followed at once.
    static constexpr double kSnapSeconds = 0.1;
    // Time constant of the pull toward the reports: long beside the steps of
    // the reports, short beside the drift of a device's clock.
    static constexpr double kSmoothingSeconds = 16.0;

    explicit PlayedPositionFilter(int sampleRate);

    // The device says it has played `playedFrames` frames at `at`. Reports
    // come in time order.
    void report(double playedFrames, Clock::time_point at);

    // Frames played at `at` (at or after the last report), on the line.
    double playedFrames(Clock::time_point at) const;
    // The device plays on: the line moves between reports.
    bool advancing() const { return advancing_; }

    void reset();

private:
    double rate_;
    bool started_ = false;
    bool advancing_ = false;
    // The line: `anchorFrames` at `anchorAt`.
    double anchorFrames_ = 0.0;
    Clock::time_point anchorAt_{};
    // The report the next motion test compares with.
    double motionFrames_ = 0.0;
    Clock::time_point motionAt_{};
    Clock::time_point lastAt_{};
};

} // namespace velmora
