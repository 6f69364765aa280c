#pragma once

// Shows one live input (a V4L2 device or a network stream, see LiveAddress)
// on one surface: a decoding thread of its own opens it, decodes every
// picture as it comes and keeps only the newest one; the interface thread
// takes it with update(). When the pictures stop, the last one stays dimmed
// (or turns black) and the thread tries again by itself, 1 s after a loss and
// then after a growing delay (up to 10 s) while attempts keep failing. There
// is no clock, no loop, no seek and no pause: a live input plays as it comes.
// Its sound is not decoded.
//
// Threading contract:
// - Every public member function is called on the interface thread, except
//   the wake callback given at construction, which the decoding thread calls
//   (without any lock held) whenever update() has news: a picture, a change
//   of state. It must be thread-safe and quick (post an event).
// - The newest picture and the status are shared under one mutex; a picture
//   not taken before the next one arrives is dropped, never queued.
// - The input's reads give up once the player goes (InputGuard) or once the
//   bytes stop for Options::signalLossSeconds; a read stuck in the system can
//   still hold the thread, so the interface thread never destroys a player
//   itself: release() silences the wake callback at once, interrupts the
//   reads and hands the joining to MediaTeardown's worker.

#include "media/input_guard.hpp"
#include "media/live_status.hpp"
#include "media/video_decoder.hpp"
#include "scene/records.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace velmora {

class WakeGate;

class LivePlayer {
public:
    struct Options {
        VideoDecoder::PixelRoute route = VideoDecoder::PixelRoute::Planes;
        // No bytes for this long is a lost signal.
        double signalLossSeconds = 2.0;
        // The light a lost signal's last picture keeps (LiveLossMode::Dim).
        double dimFactor = 0.35;
    };

    struct Update {
        bool newFrame = false;      // currentFrame() changed: upload it
        bool statusChanged = false; // status() changed state or error
    };

    LivePlayer(std::string url, LiveLossMode onLoss, std::function<void()> wake, Options options);
    LivePlayer(std::string url, LiveLossMode onLoss, std::function<void()> wake)
        : LivePlayer(std::move(url), onLoss, std::move(wake), Options{}) {}
    ~LivePlayer();
    // Ends `player` without waiting for its thread (see the contract above).
    static void release(std::unique_ptr<LivePlayer> player);
    LivePlayer(const LivePlayer&) = delete;
    LivePlayer& operator=(const LivePlayer&) = delete;

    const std::string& url() const { return url_; }
    LiveLossMode onLoss() const { return onLoss_; }

    Update update();
    std::shared_ptr<const VideoFrame> currentFrame() const { return current_; }
    // Now: the time since the last picture is counted to this instant.
    LiveStatus status() const;
    // Width and height of the pictures, once one came.
    std::optional<std::pair<int, int>> naturalSize() const;

    // Pictures decoded, and those dropped because a newer one came first.
    long framesReceived() const;
    long framesDropped() const;

    // For tests, benchmarks and the command line: blocks until a picture
    // newer than the one update() took last is waiting, the address is
    // refused, or the timeout passes. True when a picture is waiting.
    bool waitForPicture(int timeoutMs);

private:
    using Clock = std::chrono::steady_clock;
    void run(std::stop_token stop);
    // One connection, until it ends; true when it gave a picture.
    bool connectOnce(const LiveAddress& address, std::stop_token stop);
    void publish(std::shared_ptr<const VideoFrame> frame);
    void setStatus(LiveState state, std::string error);

    const std::string url_;
    const LiveLossMode onLoss_;
    const std::shared_ptr<WakeGate> wakeGate_;
    const std::function<void()> wake_;
    const std::shared_ptr<InputGuard> guard_;
    const Options options_;

    // ---- shared with the decoding thread, under mutex_ ----
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::shared_ptr<const VideoFrame> latest_; // not yet taken
    bool hadPicture_ = false;
    Clock::time_point lastPicture_{};
    LiveState state_ = LiveState::Connecting;
    std::string error_;
    std::uint64_t statusVersion_ = 0;
    std::optional<std::pair<int, int>> size_;
    long received_ = 0;
    long dropped_ = 0;

    // ---- interface thread only ----
    std::shared_ptr<const VideoFrame> current_;
    std::uint64_t statusSeen_ = 0;

    // ---- decoding thread only ----
    std::shared_ptr<const VideoFrame> last_; // the last picture, for the loss picture

    std::jthread thread_; // last: started when everything above exists
};

} // namespace velmora
