#include "media/video_player.hpp"

#include "audio/mixer_source.hpp"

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
#include <vector>

namespace velmora {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Sound is realigned with the picture only beyond this gap: smaller ones are
// below what a viewer notices.
constexpr double kAudioSlack = 0.02;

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
    : path_(std::move(path)), wake_(std::move(wake)), options_(std::move(options)),
      audio_(options_.audioRate > 0 ? options_.audio : nullptr), audioRate_(audio_ ? options_.audioRate : 0) {
    wallBase_ = now();
    if (audio_) audio_->setPlaying(false);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

VideoPlayer::~VideoPlayer() {
    thread_.request_stop();
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (audio_) audio_->setPlaying(false);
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
    const double t = now();
    clockBase_ = position(t);
    wallBase_ = t;
    playing_ = playing;
    if (audio_) audio_->setPlaying(playing_ && !waitingFirst_);
    changed_.notify_all();
}

void VideoPlayer::seek(double seconds) {
    std::lock_guard lock(mutex_);
    if (!std::isfinite(seconds)) seconds = 0.0;
    seconds = std::max(0.0, seconds);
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
    if (audio_) audio_->setPlaying(false);
    changed_.notify_all();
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
            u.error = error_;
            u.damaged = opened_;
        }
        while (!queue_.empty() && queue_.front()->generation != generation_) {
            queue_.pop_front();
            consumed = true;
        }
        const double t = now();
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
    return playing_ && !error_ && !(ended_ && queue_.empty());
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
        decoder = std::make_unique<VideoDecoder>(path_, options_.decoder);
        std::lock_guard lock(mutex_);
        opened_ = true;
        width_ = decoder->width();
        height_ = decoder->height();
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

void VideoPlayer::writeAudio(const float* samples, std::size_t frames, double timeline) {
    // Runs on the decoding thread with the mutex held by no one.
    if (!audioAligned_) {
        double pos;
        {
            std::lock_guard lock(mutex_);
            pos = position(now());
        }
        const double lead = timeline - pos;
        if (lead < -kAudioSlack) {
            // Sound from before the picture: skip it.
            const auto skip = static_cast<std::size_t>(std::llround(-lead * audioRate_));
            if (skip >= frames) return;
            samples += skip * MixerSource::kChannels;
            frames -= skip;
        } else if (lead > kAudioSlack) {
            // The picture is still behind (the queue runs ahead): wait in silence.
            std::vector<float> silence(static_cast<std::size_t>(std::llround(lead * audioRate_)) * MixerSource::kChannels, 0.0f);
            audio_->write(silence.data(), silence.size() / MixerSource::kChannels);
        }
        audioAligned_ = true;
    }
    // Right after a seek the mixer may not have skipped the old sound yet:
    // give it a few of its blocks before dropping anything, since a dropped
    // sample would put the sound ahead of the picture for good.
    for (int attempt = 0; frames > 0; ++attempt) {
        const std::size_t written = audio_->write(samples, frames);
        samples += written * MixerSource::kChannels;
        frames -= written;
        if (frames == 0 || attempt >= 50 || thread_.get_stop_token().stop_requested()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void VideoPlayer::decodeLoop(VideoDecoder& decoder, std::stop_token stop) {
    std::uint64_t generation = 0;
    double loopOffset = 0.0;
    double lastEnd = 0.0;
    bool audible = false;
    bool atEnd = false;
    bool skipping = false;
    if (audio_) {
        decoder.setAudioOutput(audioRate_, [this, &loopOffset](std::span<const float> s, double time) {
            if (time < 0) return;
            writeAudio(s.data(), s.size() / MixerSource::kChannels, loopOffset + time);
        });
    }
    while (!stop.stop_requested()) {
        bool doSeek = false;
        double target = 0.0;
        bool loop = true;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stop, [&] { return seekPending_ || (!atEnd && queue_.size() < options_.queueFrames); });
            if (stop.stop_requested()) return;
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
            }
        } else {
            frame = decoder.next();
            if (!frame) {
                if (loop && lastEnd > 0) {
                    // The next pass starts where this one's last picture ends:
                    // no gap, no picture twice.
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
