/*
 * Keeps a mixer source topped up with one looping soundtrack, from a single decoding thread.
 * Callers leave commands under the mutex: a path with a raised generation number, and a play flag.
 * The thread opens a file when its own generation falls behind, publishes what it found under the
 * same mutex, then decodes, resamples and writes until the queue takes no more. What it publishes
 * counts only while `active_` equals `requested_`, so findings about a replaced file are not
 * reported as those of the new one.
 */
#include "media/soundtrack_player.hpp"

#include "media/audio_resampler.hpp"
#include "media/ffmpeg_util.hpp"
#include "media/guarded_file.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <vector>

namespace velmora {

namespace {

using namespace std::chrono_literals;

// While the device drains the queue, the decoder looks for room this often.
constexpr auto kRefillInterval = 20ms;
// With nobody draining the queue, it only wakes for commands (and, to be
// safe, at this pace).
constexpr auto kIdleInterval = 250ms;

} // namespace

// One open file, decoded pass after pass.
struct SoundtrackPlayer::Decoding {
    // Looped carries no samples, only the end of a pass. Failed is final: run() drops the decoding
    // and marks the file as failed.
    enum class Step { Frame, Looped, Failed };

    // Declared before `format`, so destroyed after it: the demuxer is opened with a bare pointer
    // to this guard.
    std::shared_ptr<InputGuard> guard;
    // Must stay unchanged as long as the decoding lives, because rewind() may open the input from
    // these bytes again.
    std::vector<std::uint8_t> bytes; // the whole file, unless too large
    bool inMemory = false;
    ffmpeg::FormatPtr format;
    ffmpeg::CodecPtr codec;
    ffmpeg::PacketPtr packet;
    ffmpeg::FramePtr frame;
    std::string path;
    int stream = -1;
    bool draining = false;
    // Samples per channel at the file's own rate, before resampling, so that dividing by
    // inputRate() gives seconds.
    std::int64_t passFrames = 0;  // input frames decoded in this pass
    double durationHint = 0.0;

    // Null when the file has no decodable audio.
    static std::unique_ptr<Decoding> open(const std::string& path, std::shared_ptr<InputGuard> guard, std::int64_t preloadLimit) {
        auto d = std::make_unique<Decoding>();
        d->path = path;
        d->guard = std::move(guard);
        // Finding no bytes is not yet a failure: a file over the limit falls through to
        // openInput(), which then opens it by path and streams it.
        if (auto bytes = readWholeFile(path, *d->guard, preloadLimit)) {
            d->bytes = std::move(*bytes);
            d->inMemory = true;
        } else if (d->guard->timedOut() || d->guard->interrupted()) {
            // The medium has stalled or the file is no longer wanted, so it is not tried a second
            // time by path.
            return nullptr;
        }
        if (!d->openInput()) return nullptr;
        d->packet.reset(av_packet_alloc());
        d->frame.reset(av_frame_alloc());
        if (!d->packet || !d->frame) return nullptr;
        const AVStream* s = d->format->streams[d->stream];
        // The stream's own length comes before the container's. A duration of 5292000 in units of
        // 1/44100 gives 120 s; an unknown, negative or infinite figure ends up as 0.
        double hint = s->duration != AV_NOPTS_VALUE && s->duration > 0 ? static_cast<double>(s->duration) * av_q2d(s->time_base)
                                                                       : ffmpeg::containerDuration(*d->format);
        d->durationHint = std::isfinite(hint) && hint > 0.0 ? hint : 0.0;
        return d;
    }

    // Also the fallback of rewind(), so it must work on a decoding already in use: the former
    // codec and demuxer are released before the new ones are made.
    bool openInput() {
        codec.reset();
        format.reset();
        format = inMemory ? ffmpeg::openInput(std::span<const std::uint8_t>(bytes), nullptr, guard.get())
                          : ffmpeg::openInput(path, nullptr, guard.get());
        if (!format) return false;
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return false;
        // Packets of other streams, such as cover art, are dropped by the demuxer instead of being
        // read for nothing.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec) return false;
        if (avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0) return false;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return false;
        // The rate later divides frame counts into seconds, so a codec that does not know it is
        // refused here.
        return codec->sample_rate > 0;
    }

    int inputRate() const { return codec->sample_rate; }

    // Back to the first frame for the next pass: a seek where the container
    // allows it, else the file opened again.
    bool rewind() {
        // Left set, this flag would make next() report the end of the new pass as soon as the
        // decoder asked for input.
        draining = false;
        passFrames = 0;
        const AVStream* s = format->streams[stream];
        const std::int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        if (av_seek_frame(format.get(), stream, start, AVSEEK_FLAG_BACKWARD) >= 0) {
            // After the null packet that ends a pass the decoder accepts no more input until it is
            // flushed.
            avcodec_flush_buffers(codec.get());
            return true;
        }
        return openInput();
    }

    // The next decoded frame into `frame`; at the end of a pass, Looped (the
    // pass's length is then in `lastPass`) and the next call starts over.
    Step next(std::int64_t& lastPass) {
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received >= 0) {
                if (frame->nb_samples <= 0) {
                    av_frame_unref(frame.get());
                    continue;
                }
                passFrames += frame->nb_samples;
                return Step::Frame;
            }
            // Other errors are a damaged frame, skipped: the decoder wants
            // more input.
            if (received == AVERROR_EOF || draining) {
                // Copied first, since rewind() sets passFrames back to zero. A pass that gave no
                // frame is a failure: looping on it would spin forever without producing sound.
                lastPass = passFrames;
                if (passFrames == 0 || !rewind()) return Step::Failed;
                return Step::Looped;
            }
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                // Any read error ends the pass. The null packet makes the decoder hand out the
                // frames it still holds before it reports its end.
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            // A damaged packet is skipped.
            if (packet->stream_index == stream) avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
    }
};

// The queue holds kBufferSeconds of sound: 72000 frames at 48000 Hz. A rate below 1 is taken as 1,
// because it sizes the queue and divides positions. The thread starts last, once the fields it
// uses are set.
SoundtrackPlayer::SoundtrackPlayer(int outputRate, std::int64_t preloadLimitBytes)
    : source_(std::make_shared<MixerSource>(static_cast<std::size_t>(std::max(outputRate, 1) * kBufferSeconds),
                                            std::max(outputRate, 1))),
      outputRate_(std::max(outputRate, 1)), preloadLimitBytes_(preloadLimitBytes) {
    ffmpeg::silenceLogs();
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// The guard is interrupted before the join, so that a read waiting on it gives up early. The
// source is paused only after the join: until then the thread could still set it playing through
// applyPlaying().
SoundtrackPlayer::~SoundtrackPlayer() {
    {
        std::lock_guard lock(mutex_);
        if (guard_) guard_->interrupt();
    }
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    source_->setPlaying(false);
}

// Raising the generation even for the same path is what makes it start again at 0. Until the
// thread takes the new number up, duration() gives nothing and currentTime() gives 0.
void SoundtrackPlayer::setFile(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
    ++requested_;
    if (guard_) guard_->interrupt(); // a preload in flight is not wanted any more
    wake_.notify_all();
}

void SoundtrackPlayer::setVolume(double volume) { source_->setVolume(static_cast<float>(volume)); }

void SoundtrackPlayer::setMuted(bool muted) { source_->setMuted(muted); }

void SoundtrackPlayer::setPlaying(bool playing) {
    std::lock_guard lock(mutex_);
    playRequested_ = playing;
    applyPlaying();
    wake_.notify_all();
}

// A play request that arrives during an opening is not lost: run() calls this again once it has
// published the new file.
void SoundtrackPlayer::applyPlaying() {
    // The file being opened keeps the source as it was until it is taken up.
    if (active_ != requested_) return;
    source_->setPlaying(playRequested_ && path_ && !failed_);
}

bool SoundtrackPlayer::preloaded() const {
    std::lock_guard lock(mutex_);
    return preloaded_ && active_ == requested_;
}

bool SoundtrackPlayer::paused() const {
    std::lock_guard lock(mutex_);
    return !(playRequested_ && path_ && !failed_);
}

// Call with mutex_ held. Frames and rate are both the file's own, so 5292000 frames at 44100 Hz
// make 120 s whatever the output rate.
std::optional<double> SoundtrackPlayer::durationLocked() const {
    if (!path_ || failed_ || active_ != requested_) return std::nullopt;
    if (loopFrames_ > 0 && inputRate_ > 0) return static_cast<double>(loopFrames_) / inputRate_;
    if (durationHint_ > 0.0) return durationHint_;
    return std::nullopt;
}

std::optional<double> SoundtrackPlayer::duration() const {
    std::lock_guard lock(mutex_);
    return durationLocked();
}

double SoundtrackPlayer::currentTime(MixerSource::Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    if (!path_ || failed_ || active_ != requested_) return 0.0;
    // The source counts frames across files, so the file's origin is taken off. With an origin of
    // 96000 and 240000 frames played at 48000 Hz the position is 3 s, or 1 s into a file of 2 s.
    // Before the file's first frame is heard the difference is negative and reads as 0.
    const double frames = source_->playedFrames(now) - static_cast<double>(origin_);
    double seconds = std::max(0.0, frames) / outputRate_;
    if (const auto length = durationLocked(); length && *length > 0.0) seconds = std::fmod(seconds, *length);
    return seconds;
}

void SoundtrackPlayer::run(std::stop_token stop) {
    std::unique_ptr<Decoding> decoding;
    AudioResampler resampler(outputRate_);
    // The thread's own copy of the generation. It starts equal to requested_, so nothing is opened
    // before the first setFile().
    std::uint64_t generation = 0;
    std::vector<float> pending;  // converted frames that did not fit yet
    std::size_t pendingAt = 0;   // floats of `pending` already written
    // A twentieth of a second, 2400 frames at 48000 Hz: less room than this does not wake the
    // decoder before its interval is over.
    const std::size_t refillFrames = static_cast<std::size_t>(outputRate_) / 20;

    for (;;) {
        std::optional<std::string> path;
        bool newFile = false;
        {
            std::unique_lock lock(mutex_);
            const auto hasWork = [&] {
                return requested_ != generation || (decoding && source_->writableFrames() >= refillFrames);
            };
            const bool drained = source_->attachedToDevice() && source_->playing();
            // Running out of time is a normal way through: the code below then fills whatever room
            // there is. A stop request ends the wait at once.
            wake_.wait_for(lock, stop, drained ? kRefillInterval : kIdleInterval, hasWork);
            if (stop.stop_requested()) return;
            if (requested_ != generation) {
                // Number and path are taken under one lock, so they belong together; of several
                // quick setFile() calls only the last is opened.
                generation = requested_;
                path = path_;
                newFile = true;
            }
        }

        if (newFile) {
            decoding.reset();
            pending.clear();
            pendingAt = 0;
            resampler.reset();
            source_->discardQueued();
            // Read after the discard and before anything new is written. As this thread is the
            // only producer, it is the index of the new file's first frame.
            const std::uint64_t origin = source_->writtenFrames();
            auto guard = std::make_shared<InputGuard>();
            {
                std::lock_guard lock(mutex_);
                // A setFile() before this lock had only the former guard to interrupt, and is
                // caught by the number; one after it finds the new guard. Either way the unwanted
                // opening is cut short.
                if (requested_ != generation) continue; // already replaced
                guard_ = guard;
            }
            // Opened without the mutex, so that a slow medium does not hold up the setters and
            // getters.
            if (path) decoding = Decoding::open(*path, guard, preloadLimitBytes_);
            std::lock_guard lock(mutex_);
            // Published in one go, with applyPlaying() last because it reads active_ and failed_.
            preloaded_ = decoding && decoding->inMemory;
            active_ = generation;
            origin_ = origin;
            failed_ = path && !decoding;
            durationHint_ = decoding ? decoding->durationHint : 0.0;
            loopFrames_ = 0;
            inputRate_ = decoding ? decoding->inputRate() : 0;
            applyPlaying();
            continue;
        }
        if (!decoding) continue;

        // Top the queue up, a frame at a time, until it is full or a new
        // file is asked for.
        for (;;) {
            if (stop.stop_requested()) return;
            // What the queue refused goes first, which keeps the samples in order. `pendingAt`
            // counts floats while write() counts frames, hence the factor: with 2 channels, 300
            // floats of which 100 are written leave 100 frames.
            if (pendingAt < pending.size()) {
                const std::size_t frames = (pending.size() - pendingAt) / MixerSource::kChannels;
                pendingAt += source_->write(pending.data() + pendingAt, frames) * MixerSource::kChannels;
                if (pendingAt < pending.size()) break;
            }
            pending.clear();
            pendingAt = 0;
            {
                std::lock_guard lock(mutex_);
                if (requested_ != generation) break;
            }
            std::int64_t lastPass = 0;
            const Decoding::Step step = decoding->next(lastPass);
            if (step == Decoding::Step::Failed) {
                decoding.reset();
                std::lock_guard lock(mutex_);
                // A failure that arrives after a new request says nothing about the new file, so
                // it is not recorded.
                if (requested_ == generation) {
                    failed_ = true;
                    applyPlaying();
                }
                break;
            }
            if (step == Decoding::Step::Looped) {
                std::lock_guard lock(mutex_);
                // Only the first pass sets the length. currentTime() wraps at it, so changing it
                // later would make the position jump.
                if (loopFrames_ == 0) loopFrames_ = lastPass;
                continue;
            }
            const std::span<const float> converted = resampler.convert(*decoding->frame);
            av_frame_unref(decoding->frame.get());
            const std::size_t frames = converted.size() / MixerSource::kChannels;
            const std::size_t written = source_->write(converted.data(), frames);
            if (written < frames) {
                // Only the part that did not fit is kept, to be written before the next frame is
                // decoded.
                pending.assign(converted.begin() + static_cast<std::ptrdiff_t>(written * MixerSource::kChannels), converted.end());
                break;
            }
        }
    }
}

} // namespace velmora
