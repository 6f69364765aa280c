#pragma once

// Decides when the current scene is written to the autosave entry: at once
// after a quiet second, otherwise once, one second after the last write, with
// the latest scene. Clock and timer are injected so tests run without
// sleeping.
//
// Threading: interface thread only; the timer must call back on that thread.

#include "scene/records.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class AutosaveTimer {
public:
    virtual ~AutosaveTimer() = default;
    // Replaces any pending call.
    virtual void start(std::int64_t delayMs, std::function<void()> callback) = 0;
    virtual void cancel() = 0;
};

class AutosaveScheduler {
public:
    static constexpr std::int64_t kIntervalMs = 1000;

    using Clock = std::function<std::int64_t()>; // monotonic milliseconds
    using Writer = std::function<void(const Scene&)>;

    AutosaveScheduler(Clock clock, AutosaveTimer& timer, Writer writer);
    ~AutosaveScheduler();

    // Call after every new scene record, the first one at start included.
    void sceneChanged(ScenePtr scene);

    bool hasPendingWrite() const { return pending_ != nullptr; }

    // Writes a pending scene now (the program is closing: nothing is lost).
    void flush();

private:
    void write(const ScenePtr& scene);

    Clock clock_;
    AutosaveTimer& timer_;
    Writer writer_;
    std::optional<std::int64_t> lastWrite_;
    ScenePtr pending_;
};

} // namespace velmora
