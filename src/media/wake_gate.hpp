#pragma once
// The owner's wake callback of a decoding thread, which the owner can close:
// once close() returns, no call runs or starts. Internal to src/media.
//
// Threading: call() from the decoding thread (no other lock held), close()
// from the owner's thread; shared between them.

#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

class WakeGate {
public:
    explicit WakeGate(std::function<void()> wake) : wake_(std::move(wake)) {}
    bool open() const { return static_cast<bool>(wake_); }
    void call() {
        std::lock_guard lock(mutex_);
        if (wake_) wake_();
    }
    // Waits for a call in progress; none starts after.
    void close() {
        std::lock_guard lock(mutex_);
        wake_ = nullptr;
    }

    // A callback that goes through `gate`; none when the gate has no callback.
    static std::function<void()> gated(const std::shared_ptr<WakeGate>& gate) {
        if (!gate->open()) return nullptr;
        return [gate] { gate->call(); };
    }

private:
    std::mutex mutex_;
    std::function<void()> wake_;
};

} // namespace velmora
