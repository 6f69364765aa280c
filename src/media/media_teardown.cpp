/*
 * Destroys queued objects on one lazily started worker, with the queue and its flags in a State
 * that both sides own.
 */
#include "media/media_teardown.hpp"

namespace velmora {

MediaTeardown& MediaTeardown::instance() {
    static MediaTeardown teardown;
    return teardown;
}

void MediaTeardown::dispose(std::shared_ptr<void> object) {
    if (!object) return;
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(object));
    // Tested under the mutex, so two first calls cannot start two workers. The lambda holds its
    // own reference to the state, which a detached worker still needs.
    if (!worker_.joinable()) worker_ = std::thread([state = state_] { run(state); });
    state_->changed.notify_all();
}

bool MediaTeardown::drain(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // An empty queue is not enough: the object last taken out may still be in its destructor,
    // which `busy` tells.
    return state_->changed.wait_for(lock, timeout, [this] { return state_->queue.empty() && !state_->busy; });
}

void MediaTeardown::run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
        // Reached with an empty queue only when stopping, so objects still queued are destroyed
        // before the worker ends.
        if (state->queue.empty()) return;
        std::shared_ptr<void> object = std::move(state->queue.front());
        state->queue.pop_front();
        state->busy = true;
        lock.unlock();
        // Done without the lock, so dispose() stays quick on other threads while this destructor
        // waits.
        object.reset(); // joins, closes the file: may take long
        lock.lock();
        state->busy = false;
        state->changed.notify_all();
    }
}

MediaTeardown::~MediaTeardown() {
    const bool drained = drain(kExitWait);
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->changed.notify_all();
    }
    if (!worker_.joinable()) return;
    if (drained) {
        worker_.join();
    } else {
        worker_.detach();
    }
}

} // namespace velmora
