#pragma once
// Opens a live address with FFmpeg, tuned for latency: protocols limited to
// the address's own (see LiveAddress), a short probe, and an interrupt
// callback that ends a read once the player goes or once the bytes stop
// coming. Internal to src/media.
//
// Threading: a LiveWatch belongs to the thread reading the stream, apart
// from its guard, which any thread may interrupt.

#include "media/ffmpeg_util.hpp"
#include "media/input_guard.hpp"
#include "media/live_address.hpp"

#include <chrono>
#include <string>

namespace velmora::ffmpeg {

struct LiveWatch {
    LiveWatch(InputGuard& g, double lossSeconds) : guard(g), lossSeconds(lossSeconds) {}
    InputGuard& guard;
    const double lossSeconds;
    // Polled by the interrupt callback on the reading thread.
    AVFormatContext* format = nullptr;
    std::int64_t bytesSeen = -1;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    bool lost = false;
    // The reading thread: a packet came (what tells that a device or a
    // session without a byte count of its own still sends).
    void progressed() { lastProgress = std::chrono::steady_clock::now(); }
};

// The opened container, or null with a French reason in *error. The watch
// must outlive the returned context.
FormatPtr openLive(const LiveAddress& address, LiveWatch& watch, std::string* error);

} // namespace velmora::ffmpeg
