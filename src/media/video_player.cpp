#include "media/video_player.hpp"

#include "audio/mixer_source.hpp"
#include "media/media_teardown.hpp"
#include "media/wake_gate.hpp"

#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Sound packets this close to where the sound written so far ends count as
// following on: above the rounding of time stamps and the resampler's delay,
// far below what a viewer notices. Beyond it the sound is put back in its
// place (a gap filled with silence, an overlap dropped).
constexpr double kAudioContinuity = 0.005;
// A sound heard this far from the picture's clock is not the sound of these
// pictures (a device back after a loss played what was queued long ago):
// the queue is emptied and the sound placed again.
constexpr double kResyncSeconds = 0.5;
constexpr std::size_t kSilenceFrames = 1024;
const float kSilence[kSilenceFrames * MixerSource::kChannels] = {};

MixerSource::Clock::time_point timePointOf(double seconds) {
    return MixerSource::Clock::time_point(
        std::chrono::duration_cast<MixerSource::Clock::duration>(std::chrono::duration<double>(seconds)));
}

constexpr int kDecoderNice = 10;

// The decoder's frame threads each allocate in an arena of their own, and an
// arena keeps what is freed in it: after a scene that played many videos at
// once, a smaller one would still hold the bigger one's memory. Once a
// decoder is gone, the free pages of every arena go back to the system. That
// takes a millisecond or two, on a pool thread: the interface thread, which
// joins this one, never waits for it. One pending release covers every
// player that ends before it starts.
void giveBackFreedMemory() {
#if defined(__GLIBC__)
    static std::atomic<bool> pending{false};
    QThreadPool* pool = QThreadPool::globalInstance(); // none once the program is ending
    if (!pool || pending.exchange(true)) return;
    pool->start([] {
        pending = false;
        malloc_trim(0);
    });
#endif
}

} // namespace

VideoPlayer::VideoPlayer(std::string path, std::function<void()> wake, Options options)
    : path_(std::move(path)), wakeGate_(std::make_shared<WakeGate>(std::move(wake))), wake_(WakeGate::gated(wakeGate_)),
      guard_(std::make_shared<InputGuard>(options.stallSeconds)), options_(std::move(options)),
      audio_(options_.audioRate > 0 ? options_.audio : nullptr), audioRate_(audio_ ? options_.audioRate : 0) {
    wallBase_ = now();
    if (audio_) audio_->setPlaying(false);
    soundWasAttached_ = audio_ && audio_->attachedToDevice();
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

VideoPlayer::~VideoPlayer() {
    guard_->interrupt();
    thread_.request_stop();
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (audio_) audio_->setPlaying(false);
}

void VideoPlayer::release(std::unique_ptr<VideoPlayer> player) {
    if (!player) return;
    player->wakeGate_->close();
    player->guard_->interrupt();
    player->thread_.request_stop();
    player->changed_.notify_all();
    if (player->audio_) player->audio_->setPlaying(false);
    MediaTeardown::instance().dispose(std::shared_ptr<VideoPlayer>(std::move(player)));
}

double VideoPlayer::now() const { return options_.clock ? options_.clock() : steadySeconds(); }

double VideoPlayer::position(double at) const {
    if (!playing_ || waitingFirst_) return clockBase_;
    return clockBase_ + std::max(0.0, at - wallBase_);
}

void VideoPlayer::setVolume(double volume) {
    if (audio_) audio_->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
}

void VideoPlayer::setMuted(bool muted) {
    if (audio_) audio_->setMuted(muted);
    std::lock_guard lock(mutex_);
    audible_ = !muted;
    changed_.notify_all();
}

void VideoPlayer::setLoop(bool loop) {
    bool restart = false;
    {
        std::lock_guard lock(mutex_);
        if (loop_ == loop) return;
        loop_ = loop;
        restart = loop && ended_ && !seekPending_;
        changed_.notify_all();
    }
    // A file that had ended starts again from its beginning.
    if (restart) seek(0.0);
}

void VideoPlayer::setPlaying(bool playing) {
    std::lock_guard lock(mutex_);
    if (playing_ == playing) return;
    // Play once a video without loop has ended starts it again, as a browser does.
    if (playing && !loop_ && ended_ && queue_.empty() && !seekPending_ && !waitingFirst_) seekLocked(0.0);
    const double t = now();
    clockBase_ = position(t);
    wallBase_ = t;
    playing_ = playing;
    if (audio_) audio_->setPlaying(playing_ && !waitingFirst_);
    changed_.notify_all();
}

void VideoPlayer::seek(double seconds) {
    std::lock_guard lock(mutex_);
    seekLocked(seconds);
}

void VideoPlayer::slewClock(double seconds) {
    std::lock_guard lock(mutex_);
    if (!playing_ || waitingFirst_ || !std::isfinite(seconds)) return;
    clockBase_ = std::max(0.0, clockBase_ + seconds);
}

double VideoPlayer::clockTime() const {
    std::lock_guard lock(mutex_);
    return position(now());
}

void VideoPlayer::seekLocked(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0.0;
    seconds = std::max(0.0, seconds);
    // Past the end the clock waits at the end (found by the decoding thread
    // when not known yet): with loop on, the next pass follows at once
    // instead of its pictures counting as late.
    if (endTime_) seconds = std::min(seconds, *endTime_);
    ++generation_;
    seekPending_ = true;
    seekTarget_ = seconds;
    queue_.clear();
    ended_ = false;
    clockBase_ = seconds;
    wallBase_ = now();
    waitingFirst_ = true;
    seekInFlight_ = true;
    endReported_ = false;
    if (audio_) audio_->setPlaying(false);
    changed_.notify_all();
}

void VideoPlayer::followSound(double t) {
    // Interface thread, mutex held.
    if (!audio_) return;
    const bool attached = audio_->attachedToDevice();
    const bool returned = attached && !soundWasAttached_;
    soundWasAttached_ = attached;
    if (!attached || !audible_ || !playing_ || waitingFirst_ || !audioAnchored_ || audioGeneration_ != generation_) return;
    if (returned) {
        // What the queue held while nobody played it is long past.
        realignAudio_ = true;
        changed_.notify_all();
        return;
    }
    const MixerSource::Played played = audio_->played(timePointOf(t));
    if (!played.moving || played.frames < static_cast<double>(audioIndex_)) return;
    const double heard = audioTimeline_ + (played.frames - static_cast<double>(audioIndex_)) / audioRate_;
    if (std::abs(heard - position(t)) > kResyncSeconds) {
        realignAudio_ = true;
        changed_.notify_all();
        return;
    }
    clockBase_ = heard;
    wallBase_ = t;
}

VideoPlayer::Update VideoPlayer::update() {
    Update u;
    bool consumed = false;
    {
        std::lock_guard lock(mutex_);
        if (opened_ && !openedReported_) {
            openedReported_ = true;
            u.opened = true;
        }
        if (error_ && !errorReported_) {
            errorReported_ = true;
            failed_ = true;
            const bool stall = guard_->timedOut();
            // A stall already told is not told twice when the read gives up.
            if (!(stall && stallReported_)) {
                u.error = error_;
                u.stalled = stall;
                // The file opened, so its pictures, not its format, are at fault.
                u.damaged = opened_ && !stall;
            }
            stallReported_ = stallReported_ || stall;
        } else if (!stallReported_ && !errorReported_ && guard_->stalled()) {
            // A read stuck in the system: told once, the player stays (the
            // medium may come back).
            stallReported_ = true;
            u.error = kMediaStallMessage;
            u.stalled = true;
        }
        while (!queue_.empty() && queue_.front()->generation != generation_) {
            queue_.pop_front();
            consumed = true;
        }
        const double t = now();
        followSound(t);
        if (waitingFirst_) {
            if (!queue_.empty()) {
                current_ = std::move(queue_.front());
                queue_.pop_front();
                consumed = true;
                u.newFrame = true;
                waitingFirst_ = false;
                // The clock starts from the picture's instant (0 for a new
                // file), or stays on the exact time asked for by a seek.
                if (!seekInFlight_) clockBase_ = current_->timeline;
                wallBase_ = t;
                if (seekInFlight_) {
                    seekInFlight_ = false;
                    u.seekDone = true;
                }
                if (audio_) audio_->setPlaying(playing_);
            } else if (ended_ && seekInFlight_) {
                // Nothing to show at that instant: the seek is over all the same.
                seekInFlight_ = false;
                u.seekDone = true;
            }
        } else if (playing_) {
            const double pos = position(t);
            while (!queue_.empty() && queue_.front()->timeline <= pos) {
                if (queue_.size() >= 2 && queue_[1]->timeline <= pos) {
                    // Its successor is due too: this one is never shown.
                    queue_.pop_front();
                    ++late_;
                    consumed = true;
                    continue;
                }
                current_ = std::move(queue_.front());
                queue_.pop_front();
                consumed = true;
                u.newFrame = true;
                if (pos - current_->timeline > current_->duration) ++late_;
                break;
            }
        }
        if (!endReported_ && ended_ && queue_.empty() && !waitingFirst_ && playing_ &&
            (!current_ || position(t) >= current_->timeline + current_->duration)) {
            endReported_ = true;
            u.ended = true;
        }
        const std::optional<double> d = endTime_ ? endTime_ : durationHint_;
        if (d != reportedDuration_ && d) {
            reportedDuration_ = d;
            u.durationChanged = true;
        }
    }
    if (u.newFrame) ++shown_;
    if (consumed) changed_.notify_all();
    return u;
}

double VideoPlayer::currentTime() const {
    std::lock_guard lock(mutex_);
    if (!current_) return waitingFirst_ ? clockBase_ : 0.0;
    if (waitingFirst_) return clockBase_;
    const double into = std::clamp(position(now()) - current_->timeline, 0.0, current_->duration);
    double t = current_->time + into;
    if (endTime_) t = std::min(t, *endTime_);
    return t;
}

std::optional<double> VideoPlayer::duration() const {
    std::lock_guard lock(mutex_);
    return endTime_ ? endTime_ : durationHint_;
}

std::optional<std::pair<int, int>> VideoPlayer::naturalSize() const {
    std::lock_guard lock(mutex_);
    if (!opened_) return std::nullopt;
    return std::make_pair(width_, height_);
}

bool VideoPlayer::wantsFrames() const {
    std::lock_guard lock(mutex_);
    // An ended file still wants frames until its last picture has run out:
    // the end is reported then (a seek that found no picture has nothing to run out).
    return playing_ && !error_ && !(ended_ && queue_.empty() && (endReported_ || waitingFirst_));
}

bool VideoPlayer::waitBuffered(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return error_ || ended_ || (!seekPending_ && queue_.size() >= options_.queueFrames);
    });
}

// ---- decoding thread ----

void VideoPlayer::run(std::stop_token stop) {
    // Decoding works ahead of the clock; the display and the interface must
    // never wait behind it. On Linux a thread's nice value is its own and the
    // decoder's worker threads, started from here, take it too.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kDecoderNice);
    std::unique_ptr<VideoDecoder> decoder;
    try {
        VideoDecoder::Options decoderOptions = options_.decoder;
        decoderOptions.guard = guard_;
        decoder = std::make_unique<VideoDecoder>(path_, decoderOptions);
        std::lock_guard lock(mutex_);
        opened_ = true;
        std::tie(width_, height_) = decoder->displaySize();
        durationHint_ = decoder->durationHint();
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        error_ = e.what();
    }
    changed_.notify_all();
    if (wake_) wake_();
    if (decoder) {
        try {
            decodeLoop(*decoder, stop);
        } catch (const std::exception& e) {
            {
                std::lock_guard lock(mutex_);
                error_ = e.what();
            }
            changed_.notify_all();
            if (wake_) wake_();
        }
        decoder.reset();
    }
    giveBackFreedMemory();
}

void VideoPlayer::writeAudio(const float* samples, std::size_t frames, double timeline, double passEnd,
                             std::uint64_t generation) {
    // Runs on the decoding thread with the mutex held by no one. Never waits
    // for room in the queue: what does not fit is dropped, and the next
    // packet's place on the timeline tells how much silence stands for it.
    const double rate = audioRate_;
    const auto writtenEnd = [&] {
        return audioAnchorTimeline_ + static_cast<double>(audio_->writtenFrames() - audioAnchorIndex_) / rate;
    };
    double pos;
    {
        std::lock_guard lock(mutex_);
        pos = position(now());
    }
    // The sound written so far ends before the picture's clock: the queue ran
    // dry (the decoder was held back by its pictures, a track with nothing
    // for a while). What was never heard is not waited for: the sound goes
    // on from the picture's instant.
    if (audioAligned_ && writtenEnd() < pos - kAudioContinuity) audioAligned_ = false;
    if (!audioAligned_) {
        // The sound written from now on starts at the picture's clock.
        audio_->discardQueued();
        std::lock_guard lock(mutex_);
        audioAnchorIndex_ = audio_->writtenFrames();
        audioAnchorTimeline_ = position(now());
        audioIndex_ = audioAnchorIndex_;
        audioTimeline_ = audioAnchorTimeline_;
        audioGeneration_ = generation;
        audioAnchored_ = true;
        audioAligned_ = true;
    }
    if (passEnd > 0.0) {
        // A pass's sound never runs past its pictures: the next pass starts
        // on time however long the file's sound track is.
        const double room = passEnd - timeline;
        if (room <= 0.0) return;
        frames = std::min(frames, static_cast<std::size_t>(std::llround(room * rate)));
    }
    const double gap = timeline - writtenEnd();
    if (gap < -kAudioContinuity) {
        // Sound for instants already written (or before the picture): skip it.
        const auto skip = static_cast<std::size_t>(std::llround(-gap * rate));
        if (skip >= frames) return;
        samples += skip * MixerSource::kChannels;
        frames -= skip;
    } else if (gap > kAudioContinuity) {
        // Nothing to hear there (a track that starts late, a short pass, sound
        // dropped on a full queue): silence holds the place.
        auto missing = static_cast<std::size_t>(std::llround(gap * rate));
        while (missing > 0) {
            const std::size_t n = std::min(missing, kSilenceFrames);
            const std::size_t written = audio_->write(kSilence, n);
            missing -= written;
            if (written < n) break;
        }
    }
    audio_->write(samples, frames);
}

void VideoPlayer::decodeLoop(VideoDecoder& decoder, std::stop_token stop) {
    std::uint64_t generation = 0;
    double loopOffset = 0.0;
    double lastEnd = 0.0;
    bool audible = false;
    bool atEnd = false;
    bool skipping = false;
    // Length of one pass while looping: the container's word until the first
    // pass has shown where its pictures end.
    double passLength = decoder.durationHint().value_or(0.0);
    double passEnd = 0.0;
    if (audio_) {
        decoder.setAudioOutput(audioRate_, [this, &loopOffset, &passEnd, &generation](std::span<const float> s, double time) {
            if (time < 0) return;
            writeAudio(s.data(), s.size() / MixerSource::kChannels, loopOffset + time, passEnd, generation);
        });
    }
    while (!stop.stop_requested()) {
        bool doSeek = false;
        double target = 0.0;
        bool loop = true;
        bool realign = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stop, [&] {
                return seekPending_ || realignAudio_ || (!atEnd && queue_.size() < options_.queueFrames);
            });
            if (stop.stop_requested()) return;
            realign = std::exchange(realignAudio_, false);
            if (seekPending_) {
                doSeek = true;
                target = seekTarget_;
                generation = generation_;
                seekPending_ = false;
            }
            loop = loop_;
            if (audible_ != audible) {
                audible = audible_;
                audioAligned_ = false;
            }
        }
        if (realign) audioAligned_ = false;
        passEnd = loop && passLength > 0.0 ? loopOffset + passLength : 0.0;
        decoder.setAudioEnabled(audible);
        std::unique_ptr<VideoFrame> frame;
        if (doSeek) {
            if (audio_) audio_->discardQueued();
            audioAligned_ = false;
            loopOffset = 0.0;
            atEnd = false;
            // The picture asked for may be one that nothing depends on.
            skipping = false;
            decoder.setSkipDisposable(false);
            frame = decoder.seekExact(target);
            if (!frame) {
                std::lock_guard lock(mutex_);
                if (generation == generation_) ended_ = true;
                atEnd = true;
            } else if (decoder.atEnd() && frame->time + frame->duration <= target + 1e-6) {
                // Past the end: the last picture, and the clock at its end.
                const double end = frame->time + frame->duration;
                std::lock_guard lock(mutex_);
                if (generation == generation_) {
                    endTime_ = end;
                    clockBase_ = std::min(clockBase_, end);
                }
            }
        } else {
            frame = decoder.next();
            if (!frame) {
                if (loop && lastEnd > 0) {
                    // The next pass starts where this one's last picture ends:
                    // no gap, no picture twice. The end of the first pass is
                    // also the file's duration, for a container that did not
                    // tell it.
                    bool learned = false;
                    {
                        std::lock_guard lock(mutex_);
                        learned = !endTime_;
                        if (learned) endTime_ = lastEnd;
                    }
                    if (learned && wake_) wake_();
                    passLength = lastEnd;
                    loopOffset += lastEnd;
                    decoder.rewind();
                    continue;
                }
                atEnd = true;
                {
                    std::lock_guard lock(mutex_);
                    if (lastEnd > 0) endTime_ = lastEnd;
                    ended_ = true;
                }
                changed_.notify_all();
                if (wake_) wake_();
                continue;
            }
        }
        if (!frame) {
            changed_.notify_all();
            if (wake_) wake_();
            continue;
        }
        lastEnd = std::max(lastEnd, frame->time + frame->duration);
        frame->timeline = loopOffset + frame->time;
        frame->generation = generation;
        bool behind = false;
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) continue;
            behind = playing_ && !waitingFirst_ && frame->timeline + frame->duration < position(now());
            queue_.push_back(std::move(frame));
        }
        // A picture already past its time when decoded: the machine cannot
        // keep up for now. Decode less until the pictures are on time again.
        if (behind != skipping) {
            skipping = behind;
            decoder.setSkipDisposable(skipping);
        }
        changed_.notify_all();
        if (wake_) wake_();
    }
}

} // namespace velmora
