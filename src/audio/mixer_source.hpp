#pragma once

// One stream of sound into the output mixer: the audio of a video, or the
// soundtrack. A decoder writes interleaved stereo float frames at the mixer's
// sample rate; the mixer's audio thread reads and mixes them.
//
// Frames are numbered from 0 in the order they are written (64-bit indices
// that never wrap): the "stream index" of a frame. A discard moves the
// consumer past everything written so far; the next frame written keeps
// counting from where the writer was.
//
// The source also keeps the clock of what has been heard: `playedFrames`
// tells the stream index sounding now. While a mixer with a device consumes
// the source ("attached"), the mixer publishes the frame the device reports
// as played; otherwise (no device, or the device failed) the clock runs on
// steady_clock while the source is playing.
//
// Threading contract (single producer, single consumer, no locks):
// - Producer side (write, writableFrames, discardQueued, queuedFrames,
//   writtenFrames): one decoding thread.
// - Consumer side (mixInto, publishPlayed): the mixer's audio thread only.
// - Control side (setVolume, setMuted, setPlaying and the getters): any thread;
//   values are atomics read by the consumer at its next block.
// - Clock (playedFrames, readFrames): any thread, lock-free (a sequence lock
//   of atomics: readers retry, they never block the writer).
// - Mixer side (attachToDevice, detachFromDevice, setSampleRate): the output
//   mixer, while the audio thread does not use the source (before it is
//   handed over, after it is taken back, or on the audio thread itself).
//   Attach a source before its producer starts writing.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

class MixerSource {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kChannels = 2;
    static constexpr int kDefaultSampleRate = 48000;
    // A change of volume or mute glides over this many frames (no click).
    static constexpr std::size_t kGainRampFrames = 256;

    explicit MixerSource(std::size_t capacityFrames, int sampleRate = kDefaultSampleRate);
    MixerSource(const MixerSource&) = delete;
    MixerSource& operator=(const MixerSource&) = delete;

    std::size_t capacityFrames() const { return capacity_; }

    // ---- producer ----
    std::size_t writableFrames() const;
    // Appends up to `frames` frames; returns how many fitted.
    std::size_t write(const float* interleaved, std::size_t frames);
    // Frames written before this call are never played (a seek, a new file).
    void discardQueued();
    std::size_t queuedFrames() const;
    // Stream index the next written frame gets (frames written so far).
    std::uint64_t writtenFrames() const { return writeIndex_.load(std::memory_order_relaxed); }

    // ---- control ----
    void setVolume(float volume); // 0..1
    void setMuted(bool muted);
    // A paused source keeps what it has queued and contributes nothing.
    void setPlaying(bool playing);
    float volume() const { return volume_.load(std::memory_order_relaxed); }
    bool muted() const { return muted_.load(std::memory_order_relaxed); }
    bool playing() const { return playing_.load(std::memory_order_relaxed); }
    int sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // ---- clock ----
    // Stream index (fractional) of the frame heard at `now`. Between two
    // reports of the device it moves on at the sample rate, never past the
    // frames already handed to the device without a break.
    double playedFrames(Clock::time_point now = Clock::now()) const;
    // The same, and whether the heard sound moves on at `now`: false while
    // paused, before the device has played the first frame, and once it has
    // played everything it was given (nothing more to hear).
    struct Played {
        double frames = 0.0;
        bool moving = false;
    };
    Played played(Clock::time_point now = Clock::now()) const;
    // Stream index of the next frame the consumer takes: everything before it
    // has been handed to the mixer (or skipped by a discard).
    std::uint64_t readFrames() const { return readIndex_.load(std::memory_order_acquire); }
    bool attachedToDevice() const { return attached_.load(std::memory_order_acquire); }

    // ---- consumer ----
    // Adds up to `frames` frames, scaled by the volume (nothing while muted),
    // into `out`. Returns the frames taken from the queue: 0 while paused.
    std::size_t mixInto(float* out, std::size_t frames);
    // The same, for a mixer that keeps the clock: `mixerFrame` numbers the
    // block's first frame in the mixer's own output (frames handed to the
    // device before it), so that a played mixer frame can be traced back.
    std::size_t mixInto(float* out, std::size_t frames, std::uint64_t mixerFrame);
    // The device reports that mixer frame `playedMixerFrame` is heard at `at`
    // (`advancing`: the device is playing on). The last 128 blocks (two
    // seconds or more) are remembered: far more than a device holds.
    void publishPlayed(double playedMixerFrame, Clock::time_point at, bool advancing);

    // ---- mixer side ----
    void setSampleRate(int sampleRate);
    // From now on the clock follows the device's reports.
    void attachToDevice();
    // Back to the steady clock, from the position reached.
    void detachFromDevice();

private:
    struct ClockState {
        double base = 0.0;          // stream index at `at`
        std::int64_t atNs = 0;      // steady_clock, nanoseconds since its epoch
        bool advancing = false;
        double limit = 0.0;         // the index never goes past this
    };
    struct Block {
        std::uint64_t mixerStart = 0;
        std::uint64_t streamStart = 0;
        std::uint32_t frames = 0;   // block length in the mixer
        std::uint32_t taken = 0;    // frames this source gave to the block
        bool playing = false;
    };
    static constexpr std::size_t kBlockLog = 128;

    std::size_t mix(float* out, std::size_t frames, std::uint64_t& start);
    std::uint64_t producerReadIndex() const;
    double positionOf(const ClockState& s, std::int64_t nowNs) const;
    ClockState readClock() const;
    // Writers of the clock exclude each other through the sequence number.
    bool lockClock(bool wait);
    void unlockClock(const ClockState& s);
    void rebaseOnSteadyClock(const double* base);

    std::vector<float> ring_;
    std::size_t capacity_;
    std::atomic<std::uint64_t> writeIndex_{0};
    std::atomic<std::uint64_t> readIndex_{0};
    std::atomic<std::uint64_t> discardUpTo_{0};
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> muted_{false};
    std::atomic<bool> playing_{false};
    std::atomic<int> sampleRate_;
    std::atomic<bool> attached_{false};

    // Consumer-only state.
    float gain_ = -1.0f;  // gain of the last mixed frame; < 0 before the first
    std::array<Block, kBlockLog> blocks_{};
    std::size_t blockCount_ = 0;
    std::size_t blockNext_ = 0;

    // The published clock (sequence lock).
    std::atomic<std::uint64_t> clockSeq_{0};
    std::atomic<double> clockBase_{0.0};
    std::atomic<std::int64_t> clockAtNs_{0};
    std::atomic<bool> clockAdvancing_{false};
    std::atomic<double> clockLimit_{0.0};
};

} // namespace velmora
