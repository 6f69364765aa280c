/*
 * Keeps a decoding thread that connects to the address, passes on pictures until the stream ends,
 * waits, and connects again. publish() and setStatus() change the shared fields under mutex_, then
 * notify and call the wake callback once it is unlocked; the interface thread collects both kinds
 * of news in update(). A refused address ends the thread, while a failed connection only lengthens
 * the next wait.
 */
#include "media/live_player.hpp"

#include "media/live_address.hpp"
#include "media/media_teardown.hpp"
#include "media/wake_gate.hpp"

#include <chrono>
#include <variant>

namespace velmora {

LivePlayer::LivePlayer(std::string url, LiveLossMode onLoss, std::function<void()> wake, Options options)
    : url_(std::move(url)), onLoss_(onLoss), wakeGate_(std::make_shared<WakeGate>(std::move(wake))),
      wake_(WakeGate::gated(wakeGate_)), guard_(std::make_shared<InputGuard>()), options_(options) {
    // The thread uses `this` at once, so it starts in the body, after the members it reads have
    // been initialised.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// The guard is interrupted before the join, since a read in progress would otherwise hold the join
// until it gave up by itself.
LivePlayer::~LivePlayer() {
    guard_->interrupt();
    thread_.request_stop();
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LivePlayer::release(std::unique_ptr<LivePlayer> player) {
    if (!player) return;
    player->wakeGate_->close();
    player->guard_->interrupt();
    player->thread_.request_stop();
    player->changed_.notify_all();
    // The shared_ptr remembers how to delete a LivePlayer even when held as shared_ptr<void>, so
    // the destructor and its join run on the teardown worker.
    MediaTeardown::instance().dispose(std::shared_ptr<LivePlayer>(std::move(player)));
}

LivePlayer::Update LivePlayer::update() {
    Update u;
    std::lock_guard lock(mutex_);
    if (latest_) {
        current_ = std::move(latest_);
        latest_.reset();
        u.newFrame = true;
    }
    // Several status changes between two calls are reported as one; status() gives the latest.
    if (statusVersion_ != statusSeen_) {
        statusSeen_ = statusVersion_;
        u.statusChanged = true;
    }
    return u;
}

LiveStatus LivePlayer::status() const {
    std::lock_guard lock(mutex_);
    LiveStatus s;
    s.state = state_;
    s.error = error_;
    // Before a first picture there is no instant to count from, and sinceLastPicture stays at 0.
    if (state_ == LiveState::NoSignal && hadPicture_)
        s.sinceLastPicture = std::chrono::duration<double>(Clock::now() - lastPicture_).count();
    return s;
}

std::optional<std::pair<int, int>> LivePlayer::naturalSize() const {
    std::lock_guard lock(mutex_);
    return size_;
}

long LivePlayer::framesReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

long LivePlayer::framesDropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool LivePlayer::waitForPicture(int timeoutMs) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return latest_ || state_ == LiveState::Refused; });
    return latest_ != nullptr;
}

void LivePlayer::setStatus(LiveState state, std::string error) {
    {
        std::lock_guard lock(mutex_);
        // connectOnce() sets Live for each picture; without this test, each would also count as a
        // status change.
        if (state_ == state && error_ == error) return;
        state_ = state;
        error_ = std::move(error);
        ++statusVersion_;
    }
    changed_.notify_all();
    // Called after the lock is released: a callback that led straight back to update() would
    // otherwise lock mutex_ twice.
    if (wake_) wake_();
}

void LivePlayer::publish(std::shared_ptr<const VideoFrame> frame) {
    {
        std::lock_guard lock(mutex_);
        // The loss picture comes through here too, so it can replace, and count as dropped, a live
        // picture not yet taken.
        if (latest_) ++dropped_;
        latest_ = std::move(frame);
        size_ = std::make_pair(latest_->width(), latest_->height());
    }
    changed_.notify_all();
    if (wake_) wake_();
}

bool LivePlayer::connectOnce(const LiveAddress& address, std::stop_token stop) {
    VideoDecoder::Options options;
    options.route = options_.route;
    options.tryHardware = false; // a download from the GPU costs more latency than it saves
    options.lowDelay = true;
    options.threads = 2;
    options.guard = guard_;
    options.signalLossSeconds = options_.signalLossSeconds;
    bool gotPicture = false;
    std::string error;
    try {
        VideoDecoder decoder(address, options);
        while (!stop.stop_requested()) {
            std::unique_ptr<VideoFrame> frame = decoder.next();
            if (!frame) break;
            std::shared_ptr<const VideoFrame> shared(std::move(frame));
            last_ = shared;
            gotPicture = true;
            {
                std::lock_guard lock(mutex_);
                hadPicture_ = true;
                lastPicture_ = Clock::now();
                ++received_;
            }
            setStatus(LiveState::Live, {});
            publish(std::move(shared));
        }
    } catch (const VideoSignalLost&) {
    } catch (const VideoDecodeError& e) {
        error = e.what();
    }
    // When stopping, nobody needs a loss picture or a new status.
    if (stop.stop_requested()) return gotPicture;
    bool hadPicture = false;
    {
        // hadPicture_ covers earlier connections as well, so a failed retry after a loss stays
        // NoSignal instead of going back to Connecting.
        std::lock_guard lock(mutex_);
        hadPicture = hadPicture_;
    }
    // Whatever stopped the stream, the picture left on the wall says so.
    if (gotPicture && last_) {
        // A factor of 0.0 stands for the modes other than Dim. A retry without a picture skips
        // this step, leaving the earlier loss picture in place.
        if (auto lossPicture = last_->dimmed(onLoss_ == LiveLossMode::Dim ? options_.dimFactor : 0.0))
            publish(std::shared_ptr<const VideoFrame>(std::move(lossPicture)));
    }
    setStatus(hadPicture ? LiveState::NoSignal : LiveState::Connecting, std::move(error));
    return gotPicture;
}

void LivePlayer::run(std::stop_token stop) {
    const LiveAddressCheck check = checkLiveAddress(url_);
    if (const auto* refusal = std::get_if<std::string>(&check)) {
        setStatus(LiveState::Refused, *refusal);
        return;
    }
    const LiveAddress& address = std::get<LiveAddress>(check);
    int failures = 0;
    while (!stop.stop_requested()) {
        // One picture is enough to reset the count. After a loss the waits are 1 s, then 1, 2, 4,
        // 8 and 10 s while attempts keep failing.
        failures = connectOnce(address, stop) ? 0 : failures + 1;
        const auto delay = std::chrono::duration<double>(liveRetryDelay(failures));
        std::unique_lock lock(mutex_);
        // The predicate is always false so that notifications meant for other waiters cannot
        // shorten the delay; only a stop request or the time ends it.
        changed_.wait_for(lock, stop, std::chrono::duration_cast<Clock::duration>(delay), [] { return false; });
    }
    last_.reset();
}

} // namespace velmora
