#pragma once

// Where media objects whose end may wait go to end: a player whose decoding
// thread sits in a read of a stalled file is joined here, on one worker
// thread of the process, never on the interface thread.
//
// Threading contract:
// - dispose() may be called from any thread; it only queues (no wait). The
//   objects are destroyed on the worker, one after the other, in the order
//   they came; their destructors must not call dispose() and wait for it.
// - drain() waits, at most `timeout`, until everything queued before it has
//   been destroyed: what quitting calls, so that no decoding thread outlives
//   the program's own teardown unseen. False when time ran out (something is
//   stuck in the system); the program may then end all the same.
// - The worker starts with the first dispose() and ends with the process:
//   the instance's destructor (static destruction, after main returns)
//   drains for at most kExitWait, then joins the worker, or lets a stuck one
//   go (detached, with the state it uses) rather than hang the exit.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora {

class MediaTeardown {
public:
    static constexpr std::chrono::milliseconds kExitWait{2000};

    static MediaTeardown& instance();

    void dispose(std::shared_ptr<void> object);
    bool drain(std::chrono::milliseconds timeout);

    MediaTeardown(const MediaTeardown&) = delete;
    MediaTeardown& operator=(const MediaTeardown&) = delete;
    ~MediaTeardown();

private:
    // Shared with the worker, so that a detached one never outlives it.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::shared_ptr<void>> queue;
        bool busy = false; // the worker is destroying one
        bool stopping = false;
    };

    MediaTeardown() = default;
    static void run(const std::shared_ptr<State>& state);

    const std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread worker_; // started under state_->mutex
};

} // namespace velmora
