#include "sync/ltc_chase.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

void LtcChase::frameRead(const Timecode& tc, TimecodeRate rate, double startedAt)
{
    const double seconds = secondsOf(tc, rate);
    const double frame = 1.0 / framesPerSecond(rate);
    if (have_) {
        // Where the timecode would be if it had run on since the last frame.
        const double expected = lastSeconds_ + (startedAt - lastAt_);
        if (rate != rate_ || std::abs(seconds - expected) > 1.5 * frame) jumped_ = true;
    } else {
        jumped_ = true; // the first frame: everything goes there
    }
    have_ = true;
    last_ = tc;
    rate_ = rate;
    lastSeconds_ = seconds;
    lastAt_ = startedAt;
}

LtcChase::State LtcChase::step(double now)
{
    State s;
    if (!have_) return s;
    const double frame = 1.0 / framesPerSecond(rate_);
    const double since = std::max(0.0, now - lastAt_);
    // A frame is known one frame after its start; the next one is late once
    // a second frame has passed.
    const bool running = since <= (1.0 + kFreewheelFrames) * frame;
    s.timecode = last_;
    s.rate = rate_;
    s.reading = running;
    s.playing = running;
    s.jumped = jumped_;
    jumped_ = false;
    s.position = lastSeconds_ + std::min(since, (1.0 + kFreewheelFrames) * frame) - offset_;
    if (!running) have_ = false;
    return s;
}

void LtcChase::reset()
{
    have_ = false;
    jumped_ = false;
}

LtcChase::Correction LtcChase::correct(double target, double actual, double fps, double dt, double loopLength)
{
    Correction c;
    double diff = target - actual;
    // A player's clock runs on across passes (10.2 s is 0.2 s into the
    // second pass of a 10 s loop).
    if (loopLength > 0.0) diff = std::remainder(diff, loopLength);
    if (std::abs(diff) > kSeekFrames / fps) {
        c.seekTo = target;
        return c;
    }
    const double most = 0.05 * std::max(0.0, dt);
    c.slew = std::clamp(diff, -most, most);
    return c;
}

double LtcChase::videoPosition(double position, double length, bool loop)
{
    if (!(length > 0.0)) return std::max(0.0, position);
    if (loop) {
        const double r = std::fmod(position, length);
        return r < 0.0 ? r + length : r;
    }
    return std::clamp(position, 0.0, length);
}

} // namespace velmora
