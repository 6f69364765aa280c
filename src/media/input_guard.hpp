#pragma once

// What keeps a media file on a slow or stalled medium (a USB stick that went
// to sleep, a network share, a pipe whose writer stopped) from holding its
// reader for ever: a stop that any thread may pull, and the record of how
// long the reader has been waiting for bytes.
//
// Every FFmpeg container of the media library is read with one (a default
// one when the caller gives none): its reads wait in short steps and give up
// once the guard is interrupted, or once nothing came for stallSeconds(); the
// container's interrupt callback polls the same stop.
//
// Threading contract: interrupt(), interrupted(), stalled() and timedOut()
// may be called from any thread (atomics, no lock). beginWait()/endWait()
// and markTimedOut() are called by the one thread reading the file.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace velmora {

// What the user is told when a media file stops answering.
inline constexpr const char* kMediaStallMessage =
    "Le fichier ne répond pas.\nLe support (clé USB, disque réseau) est peut-être lent ou débranché.";

class InputGuard {
public:
    using Clock = std::chrono::steady_clock;

    // Long enough for a disk that spins up, short enough for a show.
    static constexpr double kDefaultStallSeconds = 5.0;

    explicit InputGuard(double stallSeconds = kDefaultStallSeconds) : stallSeconds_(stallSeconds) {}
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

    double stallSeconds() const { return stallSeconds_; }

    // Any thread: every wait ends at its next step, and reads fail from then on.
    void interrupt() { interrupted_.store(true, std::memory_order_relaxed); }
    bool interrupted() const { return interrupted_.load(std::memory_order_relaxed); }

    // The reading thread: a read is waiting for bytes since `since`.
    void beginWait(Clock::time_point since) { waitingSince_.store(since.time_since_epoch().count(), std::memory_order_relaxed); }
    void endWait() { waitingSince_.store(0, std::memory_order_relaxed); }
    // The reading thread: a read gave up after stallSeconds().
    void markTimedOut() { timedOut_.store(true, std::memory_order_relaxed); }

    // Any thread: a read has been waiting longer than stallSeconds() (it may
    // still be blocked in the system), or one gave up.
    bool stalled(Clock::time_point now = Clock::now()) const {
        if (timedOut()) return true;
        const auto since = waitingSince_.load(std::memory_order_relaxed);
        if (since == 0) return false;
        const std::chrono::duration<double> waited = now - Clock::time_point(Clock::duration(since));
        return waited.count() >= stallSeconds_;
    }
    bool timedOut() const { return timedOut_.load(std::memory_order_relaxed); }

private:
    const double stallSeconds_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<Clock::duration::rep> waitingSince_{0};
};

} // namespace velmora
