#pragma once
// Plays a sine into a pipe source's FIFO (see PrivateSoundServer) in real
// time, from a thread of its own, in slices of kSliceSamples: what a
// microphone in front of a loudspeaker would hear. Silence is written too,
// since the pipe source captures nothing while nothing is written.
//
// The tone can be changed at any time, and a burst played once, with the
// instant its first slice was handed to the FIFO.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testaudio {

class PipeToneFeeder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kSliceSamples = 240;  // 5 ms at 48000 Hz
    static constexpr double kGlideSeconds = 0.02;

    PipeToneFeeder(std::string fifo, int rate) : fifo_(std::move(fifo)), rate_(rate) {}
    ~PipeToneFeeder() { stop(); }
    PipeToneFeeder(const PipeToneFeeder&) = delete;
    PipeToneFeeder& operator=(const PipeToneFeeder&) = delete;

    // False when the FIFO has no reader (no server).
    bool start() {
        // A server that goes away leaves the FIFO without reader: the write
        // fails with EPIPE rather than ending the test.
        ::signal(SIGPIPE, SIG_IGN);
        fd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // From the next slice on, the amplitude gliding there over 20 ms (a tone
    // switched on at once clicks, and a click sounds in every band);
    // amplitude 0 is silence.
    void setTone(double hz, double amplitude) {
        std::lock_guard lock(mutex_);
        tone_ = {hz, amplitude};
        burstLeft_ = 0;
    }

    // Plays `seconds` of a tone from the next slice on, at once (a hit),
    // then silence again.
    void burst(double hz, double amplitude, double seconds) {
        std::lock_guard lock(mutex_);
        burst_ = {hz, amplitude};
        tone_ = {0.0, 0.0};
        burstLeft_ = static_cast<std::int64_t>(seconds * rate_);
        burstStart_.reset();
        burstWritten_.reset();
    }

    // When the burst's first slice was handed to the FIFO, once it was.
    std::optional<Clock::time_point> burstWritten() const {
        std::lock_guard lock(mutex_);
        return burstWritten_;
    }

private:
    struct Tone {
        double hz = 0.0;
        double amplitude = 0.0;
    };

    void run() {
        std::vector<std::int16_t> slice(kSliceSamples);
        const Clock::time_point begin = Clock::now();
        std::int64_t written = 0;
        while (running_) {
            // One slice ahead of real time, no more: the source reads at once.
            const auto due = static_cast<std::int64_t>(std::chrono::duration<double>(Clock::now() - begin).count() * rate_);
            if (written > due) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                continue;
            }
            bool startsBurst = false;
            {
                std::lock_guard lock(mutex_);
                const double glide = 1.0 / (kGlideSeconds * rate_);
                for (auto& s : slice) {
                    double hz = tone_.hz;
                    double amplitude = 0.0;
                    if (burstLeft_ > 0) {
                        hz = burst_.hz;
                        amplitude = burst_.amplitude;
                        --burstLeft_;
                        if (!burstStart_) {
                            burstStart_ = written;
                            startsBurst = true;
                        }
                    } else {
                        amplitude_ += std::clamp(tone_.amplitude - amplitude_, -glide, glide);
                        amplitude = amplitude_;
                    }
                    phase_ += 2.0 * std::numbers::pi * hz / rate_;
                    if (phase_ > 2.0 * std::numbers::pi) phase_ -= 2.0 * std::numbers::pi;
                    s = static_cast<std::int16_t>(std::lrint(std::clamp(amplitude * std::sin(phase_), -1.0, 1.0) * 32767.0));
                }
            }
            const Clock::time_point at = Clock::now();
            [[maybe_unused]] const auto n = ::write(fd_, slice.data(), slice.size() * sizeof(std::int16_t));
            if (startsBurst) {
                std::lock_guard lock(mutex_);
                burstWritten_ = at;
            }
            written += kSliceSamples;
        }
    }

    std::string fifo_;
    int rate_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> running_{false};

    mutable std::mutex mutex_;
    Tone tone_;
    Tone burst_;
    std::int64_t burstLeft_ = 0;
    std::optional<std::int64_t> burstStart_;
    std::optional<Clock::time_point> burstWritten_;
    double phase_ = 0.0;
    double amplitude_ = 0.0;  // of the tone, gliding
};

} // namespace velmora::testaudio
