#pragma once

// Following a timecode: from the frames read (each with the steady-clock
// instant it started), where the show's shared position is now, whether it
// plays, and how each player catches up.
//
// - The shared position is the timecode minus the start offset.
// - Frames that follow each other keep everything playing; a frame that does
//   not follow its predecessor is a jump: every player seeks.
// - When frames stop coming, playback freewheels for 10 frames on the last
//   known speed, then pauses.
// - A player off by more than two frames seeks; a smaller difference is taken
//   up by slewing its clock, a little each step.
//
// Pure: no Qt, no audio; one object per chasing window, one thread.

#include "sync/timecode.hpp"

#include <optional>

namespace velmora {

inline constexpr int kFreewheelFrames = 10;
inline constexpr double kSeekFrames = 2.0;

class LtcChase {
public:
    struct State {
        bool reading = false;          // a timecode arrives (or freewheels)
        bool playing = false;          // the global play flag while chasing
        bool jumped = false;           // since the last step: every player seeks
        std::optional<double> position; // shared position, seconds (timecode - offset)
        std::optional<Timecode> timecode; // the last frame read
        std::optional<TimecodeRate> rate;
    };

    // Seconds taken off the timecode: the video's 0 is at this timecode.
    void setOffset(double seconds) { offset_ = seconds; }
    double offset() const { return offset_; }

    // A frame read: its label and the steady-clock instant of its start.
    void frameRead(const Timecode& tc, TimecodeRate rate, double startedAt);
    // Where things stand at `now` (steady seconds). Clears the jump flag.
    State step(double now);
    // Forgets everything read (chasing switched off or the input changed).
    void reset();

    struct Correction {
        std::optional<double> seekTo; // seek there
        double slew = 0.0;            // else shift the clock by this much now
    };
    // How a player at `actual` (its clock) reaches `target`, stepping every
    // `dt` seconds at `fps`. Slewing takes at most 5 % of the step, so the
    // picture never visibly speeds up; anything past two frames seeks. For a
    // video that loops over `loopLength` seconds, the difference is taken the
    // short way round its seam.
    static Correction correct(double target, double actual, double fps, double dt, double loopLength = 0.0);
    // Where a looping video of `length` seconds stands at shared `position`;
    // without loop it stays at its end.
    static double videoPosition(double position, double length, bool loop);

private:
    double offset_ = 0.0;
    bool have_ = false;
    bool jumped_ = false;
    Timecode last_{};
    TimecodeRate rate_ = TimecodeRate::Fps25;
    double lastSeconds_ = 0.0; // timecode seconds at lastAt_
    double lastAt_ = 0.0;
};

} // namespace velmora
