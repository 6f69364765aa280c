#include "scene/autosave_scheduler.hpp"

#include <utility>

namespace velmora {

AutosaveScheduler::AutosaveScheduler(Clock clock, AutosaveTimer& timer, Writer writer)
    : clock_(std::move(clock)), timer_(timer), writer_(std::move(writer)) {}

// Whoever closes the program calls flush() first; without it a pending write
// is dropped, never written torn or out of order.
AutosaveScheduler::~AutosaveScheduler() { timer_.cancel(); }

void AutosaveScheduler::flush() {
    timer_.cancel();
    ScenePtr due = std::move(pending_);
    pending_.reset();
    if (due) write(due);
}

void AutosaveScheduler::sceneChanged(ScenePtr scene) {
    const std::int64_t now = clock_();
    timer_.cancel();
    if (!lastWrite_ || now - *lastWrite_ >= kIntervalMs) {
        pending_.reset();
        write(scene);
        return;
    }
    pending_ = std::move(scene);
    timer_.start(*lastWrite_ + kIntervalMs - now, [this] {
        ScenePtr due = std::move(pending_);
        pending_.reset();
        if (due) write(due);
    });
}

void AutosaveScheduler::write(const ScenePtr& scene) {
    lastWrite_ = clock_();
    try {
        writer_(*scene);
    } catch (...) {
        // Storage full or unavailable: the next change tries again.
    }
}

} // namespace velmora
