#pragma once
// Writes LTC (made by libltc), silence or noise into a pipe source's FIFO
// (see PrivateSoundServer) in real time, from a thread of its own, in 5 ms
// slices: what a sound card wired to a timecode generator would capture.

#include "sync/ltc_codec.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testaudio {

// Writes LTC at `rate`, or silence, or noise, into the FIFO in real time, in
// 5 ms slices.
class PipeLtcFeeder {
public:
    enum class Mode { Timecode, Silence, Noise };
    static constexpr int kRate = 48000; // the pipe source's rate
    using Clock = std::chrono::steady_clock;
    explicit PipeLtcFeeder(std::string fifo) : fifo_(std::move(fifo)) {}
    ~PipeLtcFeeder() { stop(); }

    bool start()
    {
        ::signal(SIGPIPE, SIG_IGN);
        fd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void send(TimecodeRate rate, const Timecode& start)
    {
        std::lock_guard lock(mutex_);
        writer_ = std::make_unique<LtcWriter>(rate, start, kRate);
        pending_.clear();
        mode_ = Mode::Timecode;
    }
    void quiet(Mode mode)
    {
        std::lock_guard lock(mutex_);
        mode_ = mode;
    }

private:
    void run()
    {
        std::vector<std::int16_t> slice(240);
        const auto begin = Clock::now();
        std::int64_t written = 0;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
        while (running_) {
            const auto due = static_cast<std::int64_t>(std::chrono::duration<double>(Clock::now() - begin).count() * kRate);
            if (written > due) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                for (auto& s : slice) {
                    float v = 0.0f;
                    if (mode_ == Mode::Timecode && writer_) {
                        if (pending_.empty()) writer_->writeFrame(pending_);
                        v = pending_[next_++];
                        if (next_ == pending_.size()) {
                            pending_.clear();
                            next_ = 0;
                        }
                    } else if (mode_ == Mode::Noise) {
                        v = noise(random);
                    }
                    s = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
                }
            }
            [[maybe_unused]] const auto n = ::write(fd_, slice.data(), slice.size() * sizeof(std::int16_t));
            written += static_cast<std::int64_t>(slice.size());
        }
    }

    std::string fifo_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::unique_ptr<LtcWriter> writer_;
    std::vector<float> pending_;
    std::size_t next_ = 0;
    Mode mode_ = Mode::Silence;
};

} // namespace velmora::testaudio
