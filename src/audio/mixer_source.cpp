/*
 * Queues one source's stereo frames in a ring between a producer and a consumer, and keeps a clock
 * of how many have sounded. write() advances writeIndex_ and mix() advances readIndex_; both are
 * running frame counts, reduced modulo the capacity only to find a slot. discardQueued() raises
 * discardUpTo_, and mix() jumps to it. The clock is a line guarded by a sequence counter. While
 * attached, publishPlayed() sets it from device reports by way of the log of mixed blocks; while
 * detached, it runs on the steady clock.
 */
#include "audio/mixer_source.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace velmora {

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::infinity();

std::int64_t nanosecondsOf(MixerSource::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

MixerSource::MixerSource(std::size_t capacityFrames, int sampleRate)
    : ring_(std::max<std::size_t>(capacityFrames, 1) * kChannels, 0.0f),
      capacity_(std::max<std::size_t>(capacityFrames, 1)),
      sampleRate_(sampleRate > 0 ? sampleRate : kDefaultSampleRate) {}

// ---- producer ----

std::uint64_t MixerSource::producerReadIndex() const {
    std::uint64_t r = readIndex_.load(std::memory_order_acquire);
    // Without a consumer nobody skips the discarded frames: their room is
    // free at once (and nobody reads the slots being rewritten).
    if (!attached_.load(std::memory_order_acquire)) r = std::max(r, discardUpTo_.load(std::memory_order_relaxed));
    return r;
}

std::size_t MixerSource::writableFrames() const {
    const std::uint64_t queued = writeIndex_.load(std::memory_order_relaxed) - producerReadIndex();
    // The difference can exceed the capacity: frames written over discarded room while detached
    // count again once a device is attached, until mix() has skipped the discarded ones. Without
    // the test the subtraction would wrap.
    return queued >= capacity_ ? 0 : capacity_ - static_cast<std::size_t>(queued);
}

// Leaves discarded frames out at once, whereas writableFrames() counts them as occupied until an
// attached consumer has skipped them.
std::size_t MixerSource::queuedFrames() const {
    const std::uint64_t w = writeIndex_.load(std::memory_order_relaxed);
    const std::uint64_t r = std::max(readIndex_.load(std::memory_order_acquire), discardUpTo_.load(std::memory_order_relaxed));
    return w > r ? static_cast<std::size_t>(w - r) : 0;
}

std::size_t MixerSource::write(const float* interleaved, std::size_t frames) {
    const std::size_t n = std::min(frames, writableFrames());
    if (n == 0) return 0;
    const std::uint64_t w = writeIndex_.load(std::memory_order_relaxed);
    const auto pos = static_cast<std::size_t>(w % capacity_);
    // Splits the copy at the end of the ring: with capacity 100, w = 250 and n = 70, 50 frames go
    // to slots 50..99 and 20 to the front.
    const std::size_t first = std::min(n, capacity_ - pos);
    std::memcpy(ring_.data() + pos * kChannels, interleaved, first * kChannels * sizeof(float));
    if (n > first) std::memcpy(ring_.data(), interleaved + first * kChannels, (n - first) * kChannels * sizeof(float));
    // Published only after the samples are in place; the release pairs with the acquire in mix(),
    // which would otherwise read slots not yet filled.
    writeIndex_.store(w + n, std::memory_order_release);
    return n;
}

void MixerSource::discardQueued() {
    const std::uint64_t w = writeIndex_.load(std::memory_order_relaxed);
    discardUpTo_.store(w, std::memory_order_release);
    // On the steady clock the next frame written is what sounds from now on.
    if (!attached_.load(std::memory_order_acquire)) {
        const double base = static_cast<double>(w);
        rebaseOnSteadyClock(&base);
    }
}

// ---- control ----

void MixerSource::setVolume(float volume) {
    // clamp() would pass a NaN through and mix() would spread it over the shared output, so a
    // volume that is not finite becomes silence.
    volume_.store(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f, std::memory_order_relaxed);
}

void MixerSource::setMuted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }

void MixerSource::setPlaying(bool playing) {
    // The new state is stored before the rebase, which reads playing_ to decide whether the line
    // advances. Setting the same state again leaves the clock alone.
    if (playing_.exchange(playing, std::memory_order_acq_rel) != playing && !attached_.load(std::memory_order_acquire))
        rebaseOnSteadyClock(nullptr);
}

void MixerSource::setSampleRate(int sampleRate) {
    if (sampleRate > 0) sampleRate_.store(sampleRate, std::memory_order_relaxed);
}

// ---- clock ----

MixerSource::ClockState MixerSource::readClock() const {
    for (;;) {
        const std::uint64_t before = clockSeq_.load(std::memory_order_acquire);
        // An odd sequence means a writer is at work on the fields.
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        ClockState s;
        s.base = clockBase_.load(std::memory_order_relaxed);
        s.atNs = clockAtNs_.load(std::memory_order_relaxed);
        s.advancing = clockAdvancing_.load(std::memory_order_relaxed);
        s.limit = clockLimit_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // A changed sequence means the fields may stem from two different states, so they are read
        // again.
        if (clockSeq_.load(std::memory_order_relaxed) == before) return s;
    }
}

// Makes the sequence odd, which keeps out other writers and holds readers back. After true, the
// caller must make it even again, through unlockClock() or its own increment, or readers spin for
// ever. Without wait it gives up on the first failure.
bool MixerSource::lockClock(bool wait) {
    std::uint64_t seq = clockSeq_.load(std::memory_order_relaxed);
    for (;;) {
        if (!(seq & 1u) && clockSeq_.compare_exchange_strong(seq, seq + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            std::atomic_thread_fence(std::memory_order_release);
            return true;
        }
        if (!wait) return false;
        std::this_thread::yield();
        seq = clockSeq_.load(std::memory_order_relaxed);
    }
}

void MixerSource::unlockClock(const ClockState& s) {
    clockBase_.store(s.base, std::memory_order_relaxed);
    clockAtNs_.store(s.atNs, std::memory_order_relaxed);
    clockAdvancing_.store(s.advancing, std::memory_order_relaxed);
    clockLimit_.store(s.limit, std::memory_order_relaxed);
    clockSeq_.fetch_add(1, std::memory_order_release);
}

// Extends the line to nowNs but never past its limit: base 1000 and 10 ms at 48000 Hz give 1480,
// or 1200 if the limit is 1200. A time before the anchor counts as the anchor itself.
double MixerSource::positionOf(const ClockState& s, std::int64_t nowNs) const {
    if (!s.advancing) return s.base;
    const double elapsed = static_cast<double>(std::max<std::int64_t>(nowNs - s.atNs, 0)) * 1e-9;
    return std::min(s.base + elapsed * static_cast<double>(sampleRate()), s.limit);
}

double MixerSource::playedFrames(Clock::time_point now) const { return positionOf(readClock(), nanosecondsOf(now)); }

MixerSource::Played MixerSource::played(Clock::time_point now) const {
    const ClockState s = readClock();
    Played p;
    p.frames = positionOf(s, nanosecondsOf(now));
    p.moving = s.advancing && p.frames < s.limit;
    return p;
}

// Restarts the line now, at *base or, given null, at the position reached so far, so that the
// clock neither jumps nor repeats. The old state is read under the lock, so no device report can
// slip in between reading and replacing it.
void MixerSource::rebaseOnSteadyClock(const double* base) {
    lockClock(true);
    // The writer holds the sequence: the fields can be read as they stand.
    ClockState s;
    s.base = clockBase_.load(std::memory_order_relaxed);
    s.atNs = clockAtNs_.load(std::memory_order_relaxed);
    s.advancing = clockAdvancing_.load(std::memory_order_relaxed);
    s.limit = clockLimit_.load(std::memory_order_relaxed);
    const std::int64_t now = nanosecondsOf(Clock::now());
    ClockState next;
    next.base = base ? *base : positionOf(s, now);
    next.atNs = now;
    next.advancing = playing_.load(std::memory_order_acquire);
    next.limit = kUnlimited;
    unlockClock(next);
}

void MixerSource::attachToDevice() {
    attached_.store(true, std::memory_order_release);
    // With the log empty, publishPlayed() does nothing until mixInto() has recorded a block, and
    // the clock rests where it is set below.
    blockCount_ = 0;
    blockNext_ = 0;
    lockClock(true);
    // Nothing is heard until the device reports the first block played.
    ClockState s;
    s.base = static_cast<double>(std::max(readIndex_.load(std::memory_order_acquire), discardUpTo_.load(std::memory_order_acquire)));
    s.atNs = nanosecondsOf(Clock::now());
    s.advancing = false;
    s.limit = s.base;
    unlockClock(s);
}

void MixerSource::detachFromDevice() {
    // Cleared before the clock is locked, so that publishPlayed(), which looks again under the
    // lock, cannot overwrite the rebased line. A second call does nothing.
    if (!attached_.exchange(false, std::memory_order_acq_rel)) return;
    rebaseOnSteadyClock(nullptr);
}

void MixerSource::publishPlayed(double playedMixerFrame, Clock::time_point at, bool advancing) {
    if (blockCount_ == 0 || !attached_.load(std::memory_order_relaxed)) return;
    // Age 0 is the block logged last, one slot before blockNext_; adding kBlockLog keeps the
    // unsigned sum from going below zero.
    const auto slot = [&](std::size_t age) { return (blockNext_ + kBlockLog - 1 - age) % kBlockLog; };
    // The newest block that started at or before the played frame.
    std::size_t age = 0;
    while (age < blockCount_ && static_cast<double>(blocks_[slot(age)].mixerStart) > playedMixerFrame) ++age;

    ClockState s;
    s.atNs = nanosecondsOf(at);
    if (age == blockCount_) {
        // Older than anything remembered: the source had not sounded yet.
        s.base = static_cast<double>(blocks_[slot(blockCount_ - 1)].streamStart);
        s.advancing = false;
        s.limit = s.base;
    } else {
        const Block& b = blocks_[slot(age)];
        const double offset = playedMixerFrame - static_cast<double>(b.mixerStart);
        s.advancing = advancing && b.playing && offset < static_cast<double>(b.taken);
        // The offset is capped at what the source delivered: in a block of 512 frames with 200
        // taken, offset 300 still means streamStart + 200, and the clock stands there.
        s.base = static_cast<double>(b.streamStart) + std::min(offset, static_cast<double>(b.taken));
        // How far the frames run on without a break: to the end of the
        // blocks that follow gaplessly, all of them already with the device.
        std::uint64_t end = b.streamStart + b.taken;
        bool full = b.taken == b.frames;
        for (std::size_t next = age; full && next > 0; --next) {
            const Block& n = blocks_[slot(next - 1)];
            // A start other than the expected one shows that queued frames were discarded in
            // between; running on across that break would count frames that never sound.
            if (!n.playing || n.streamStart != end) break;
            end += n.taken;
            full = n.taken == n.frames;
        }
        s.limit = s.advancing ? static_cast<double>(end) : s.base;
    }
    // A control thread rebasing the clock at this very moment wins; the next
    // report comes a few milliseconds later.
    if (!lockClock(false)) return;
    if (!attached_.load(std::memory_order_relaxed)) {
        // Taken back meanwhile: keep what was published for the steady clock.
        clockSeq_.fetch_add(1, std::memory_order_release);
        return;
    }
    unlockClock(s);
}

// ---- consumer ----

std::size_t MixerSource::mix(float* out, std::size_t frames, std::uint64_t& start) {
    std::uint64_t r = readIndex_.load(std::memory_order_relaxed);
    // Loaded before writeIndex_: the mark is copied from an index already written, so the later
    // load is at least as large and w - r cannot wrap.
    const std::uint64_t discard = discardUpTo_.load(std::memory_order_acquire);
    if (discard > r) r = discard;
    start = r;
    if (frames == 0 || !playing_.load(std::memory_order_acquire)) {
        // Stored even while paused, so that skipping discarded frames gives their room back to the
        // producer.
        readIndex_.store(r, std::memory_order_release);
        return 0;
    }
    const std::uint64_t w = writeIndex_.load(std::memory_order_acquire);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(w - r, frames));

    const float target = muted_.load(std::memory_order_relaxed) ? 0.0f : volume_.load(std::memory_order_relaxed);
    // A negative gain is replaced by the target outright, so no ramp runs from it.
    if (gain_ < 0.0f) gain_ = target;
    constexpr float step = 1.0f / static_cast<float>(kGainRampFrames);
    // Only as many frames are ramped as the distance needs: from 1 to 0.5 takes half of
    // kGainRampFrames. A ramp longer than the block goes on in the next call from the stored
    // gain_.
    const auto ramp = std::min(n, static_cast<std::size_t>(std::ceil(std::abs(target - gain_) / step)));

    auto pos = static_cast<std::size_t>(r % capacity_);
    const float* ring = ring_.data();
    float g = gain_;
    std::size_t i = 0;
    for (; i < ramp; ++i) {
        g = g < target ? std::min(target, g + step) : std::max(target, g - step);
        out[2 * i] += ring[2 * pos] * g;
        out[2 * i + 1] += ring[2 * pos + 1] * g;
        if (++pos == capacity_) pos = 0;
    }
    if (i < n) g = target;
    while (i < n) {
        const std::size_t run = std::min(n - i, capacity_ - pos);
        const float* in = ring + 2 * pos;
        float* o = out + 2 * i;
        // At zero gain nothing is added, but the frames are still consumed, so a muted source
        // keeps its place in time.
        if (g != 0.0f)
            for (std::size_t k = 0; k < 2 * run; ++k) o[k] += in[k] * g;
        i += run;
        pos += run;
        if (pos == capacity_) pos = 0;
    }
    gain_ = g;
    readIndex_.store(r + n, std::memory_order_release);
    return n;
}

std::size_t MixerSource::mixInto(float* out, std::size_t frames) {
    std::uint64_t start = 0;
    return mix(out, frames, start);
}

// Mixes and also logs which stream frames went into the block at mixerFrame, which publishPlayed()
// needs to turn a device position into a stream position. Blocks that took nothing are logged too;
// otherwise a pause would be read as part of the block before it. Once the log is full, the oldest
// entry is overwritten.
std::size_t MixerSource::mixInto(float* out, std::size_t frames, std::uint64_t mixerFrame) {
    std::uint64_t start = 0;
    const std::size_t taken = mix(out, frames, start);
    Block& b = blocks_[blockNext_];
    b.mixerStart = mixerFrame;
    b.streamStart = start;
    b.frames = static_cast<std::uint32_t>(frames);
    b.taken = static_cast<std::uint32_t>(taken);
    b.playing = taken > 0;
    blockNext_ = (blockNext_ + 1) % kBlockLog;
    blockCount_ = std::min(blockCount_ + 1, kBlockLog);
    return taken;
}

} // namespace velmora
