/*
 * Keeps a straight line through an anchor, a pair of frame count and time, and corrects that
 * anchor with each report. report() first judges from a separate motion point whether the device
 * is advancing, then either pins the anchor to the report or nudges it. playedFrames() extends the
 * line from the anchor at the sample rate, and report() uses it for its prediction, so the anchor
 * must stay untouched until that call has returned.
 */
#include "audio/io/played_position_filter.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

double secondsBetween(PlayedPositionFilter::Clock::time_point from, PlayedPositionFilter::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

PlayedPositionFilter::PlayedPositionFilter(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : 48000) {}

void PlayedPositionFilter::reset() {
    started_ = false;
    advancing_ = false;
    anchorFrames_ = 0.0;
}

void PlayedPositionFilter::report(double playedFrames, Clock::time_point at) {
    if (!started_) {
        started_ = true;
        advancing_ = false;
        anchorFrames_ = motionFrames_ = playedFrames;
        anchorAt_ = motionAt_ = lastAt_ = at;
        return;
    }
    const double sinceLast = std::max(0.0, secondsBetween(lastAt_, at));
    lastAt_ = at;

    const double motionSpan = secondsBetween(motionAt_, at);
    if (motionSpan >= (advancing_ ? kStallWindowSeconds : kStartWindowSeconds)) {
        // A device that plays moves by about the elapsed time; one that is
        // stalled (or refills after an underrun) hardly moves at all.
        const bool moving = playedFrames - motionFrames_ >= 0.5 * motionSpan * rate_;
        // The motion point moves only once a full window has been judged, so closely spaced
        // reports add up. At 48000 Hz a span of 0.15 s needs at least 3600 frames to count as
        // moving.
        motionFrames_ = playedFrames;
        motionAt_ = at;
        if (!moving) {
            advancing_ = false;
        } else if (!advancing_) {
            advancing_ = true;
            anchorFrames_ = playedFrames;
            anchorAt_ = at;
            return;
        }
    }
    if (!advancing_) {
        anchorFrames_ = playedFrames;
        anchorAt_ = at;
        return;
    }
    const double predicted = this->playedFrames(at);
    const double error = playedFrames - predicted;
    if (std::abs(error) > kSnapSeconds * rate_) {
        anchorFrames_ = playedFrames;
    } else {
        // With 16 ms since the last report the weight is 0.001, so an error of 480 frames shifts
        // the line by 0.48 frame.
        anchorFrames_ = predicted + error * std::min(1.0, sinceLast / kSmoothingSeconds);
    }
    anchorAt_ = at;
}

double PlayedPositionFilter::playedFrames(Clock::time_point at) const {
    if (!advancing_) return anchorFrames_;
    return anchorFrames_ + std::max(0.0, secondsBetween(anchorAt_, at)) * rate_;
}

} // namespace velmora
