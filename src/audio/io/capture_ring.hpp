#pragma once

// The captured sound between Qt's audio thread and the interface thread:
// mono samples in a ring that the capture side appends to and the analysis
// side reads the newest window of, without either ever waiting for the other.
//
// The reader does not consume: it copies the latest N samples whenever it
// likes, while the writer goes on. So that a reader put to sleep mid-copy
// never analyses a window the writer has since overwritten, the writer
// announces how far it is about to write before it writes (`reserved_`), and
// the reader checks that announcement after its copy (the check of a
// sequence lock), copying again when its window was reached.
//
// Threading: one writer thread (write), any reader thread (the rest). Every
// sample is an atomic of its own, read and written relaxed, so the tearing a
// slow reader may see is a detected retry, never a data race.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velmora {

class CaptureRing {
public:
    using Clock = std::chrono::steady_clock;

    // capacity: rounded up to a power of two.
    explicit CaptureRing(std::size_t capacity)
        : capacity_(std::bit_ceil(std::max<std::size_t>(capacity, 2))),
          mask_(capacity_ - 1),
          samples_(std::make_unique<std::atomic<float>[]>(capacity_)),
          lastWriteNs_(nowNs()) {}
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    std::size_t capacity() const { return capacity_; }

    // ---- writer ----
    void write(std::span<const float> samples) {
        // Announced in slices, so that a reader is never held off by more than
        // a slice it could not read anyway.
        std::uint64_t w = written_.load(std::memory_order_relaxed);
        while (!samples.empty()) {
            const std::size_t n = std::min(samples.size(), capacity_ / 4);
            reserved_.store(w + n, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_release);
            for (std::size_t i = 0; i < n; ++i)
                samples_[(w + i) & mask_].store(samples[i], std::memory_order_relaxed);
            w += n;
            written_.store(w, std::memory_order_release);
            samples = samples.subspan(n);
        }
        lastWriteNs_.store(nowNs(), std::memory_order_relaxed);
    }

    // ---- readers ----
    // Samples written since the ring was made.
    std::uint64_t written() const { return written_.load(std::memory_order_acquire); }

    // When the writer last appended (the ring's making before that).
    Clock::time_point lastWrite() const {
        return Clock::time_point(Clock::duration(lastWriteNs_.load(std::memory_order_relaxed)));
    }

    // Copies the newest out.size() samples, oldest first; places before the
    // first sample ever written, or beyond the capacity, read as silence.
    // Returns the number of samples written at the copy's end.
    std::uint64_t readLatest(std::span<float> out) const {
        const std::size_t n = std::min(out.size(), capacity_);
        std::fill_n(out.begin(), out.size() - n, 0.0f);
        out = out.last(n);
        for (;;) {
            const std::uint64_t end = written_.load(std::memory_order_acquire);
            const std::uint64_t available = std::min<std::uint64_t>(end, n);
            const std::size_t pad = n - static_cast<std::size_t>(available);
            std::fill_n(out.begin(), pad, 0.0f);
            const std::uint64_t begin = end - available;
            for (std::uint64_t i = 0; i < available; ++i)
                out[pad + static_cast<std::size_t>(i)] = samples_[(begin + i) & mask_].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            // The writer overwrites index i - capacity when it writes index i.
            if (reserved_.load(std::memory_order_relaxed) <= begin + capacity_) return end;
        }
    }

private:
    static Clock::rep nowNs() { return Clock::now().time_since_epoch().count(); }

    const std::size_t capacity_;
    const std::size_t mask_;
    std::unique_ptr<std::atomic<float>[]> samples_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> reserved_{0};
    std::atomic<Clock::rep> lastWriteNs_;
};

} // namespace velmora
