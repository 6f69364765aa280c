#pragma once

// Plays one video file for one surface: a decoding thread of its own keeps a
// small queue of decoded pictures ahead of the player's clock; the interface
// thread calls update() once per display frame to take the picture due now.
// Two surfaces showing one file have two players and decode it twice.
//
// Threading contract:
// - Every public member function is called on the interface thread, except
//   the wake callback given at construction, which the decoding thread calls
//   (without any lock held) whenever update() has news: a picture, the file
//   opened or failed, a seek finished. It must be thread-safe and quick (post
//   an event). It may still be called while the player is being destroyed,
//   never after the destructor returns.
// - The decoding thread owns the decoder. The queue, the pending command and
//   the clock are shared under one mutex; the thread waits on a condition
//   variable when the queue is full, and while paused decodes nothing more.
// - The sound goes through a MixerSource: this thread writes, the mixer's
//   audio thread reads, with no lock (see MixerSource). The decoding thread
//   never waits for it: sound that finds the queue full is dropped, and the
//   sound that follows is put back in its place on the timeline.
// - The clock: a steady clock, which update() (interface thread) sets, once
//   per display frame, on the sound the device has played, while the video
//   is audible and its sound is heard moving on. The decoding thread
//   publishes, under the mutex, which stream index of the MixerSource is
//   which instant of the timeline.
// - The destructor stops the thread and joins it; a result that arrives after
//   that is never seen. The thread's last step, once its decoder is gone,
//   asks Qt's global thread pool to give the allocator's free pages back to
//   the system; nothing waits for that.
// - The file's reads wait in short steps and give up when the player goes
//   (InputGuard); a read stuck in the system can still hold the thread, so
//   the interface thread never destroys a player itself: release() silences
//   the wake callback at once (no call runs or starts after it returns),
//   interrupts the reads and hands the joining to MediaTeardown's worker.
// - stalled(): a read has waited longer than Options::stallSeconds; update()
//   then reports it once (Update::stalled) while the rest of the show plays.

#include "media/input_guard.hpp"
#include "media/video_decoder.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velmora {

class MixerSource;
class WakeGate; // the wake callback, until closed

class VideoPlayer {
public:
    struct Options {
        VideoDecoder::Options decoder;
        // Pictures decoded ahead of the one shown: 200 ms at 30 per second,
        // what lets several decoders sharing few cores ride out the bursts
        // of their key frames.
        std::size_t queueFrames = 6;
        // Seconds of a steady clock; the wall clock by default. Tests drive
        // their own.
        std::function<double()> clock;
        // The sound of the file goes to this source at this rate while not
        // muted; without a source the player is silent.
        std::shared_ptr<MixerSource> audio;
        int audioRate = 0;
        // A file whose reads get nothing for this long is reported as not
        // answering.
        double stallSeconds = InputGuard::kDefaultStallSeconds;
    };

    struct Update {
        bool newFrame = false;  // currentFrame() changed: upload it
        bool opened = false;    // size and duration hint known
        bool seekDone = false;  // the picture of the last seek is current
        bool durationChanged = false;
        bool ended = false;     // the last picture is shown and no pass follows: report the time once more
        std::optional<std::string> error;
        bool stalled = false; // `error` (or a read still waiting) is a file not answering
        // With the error: the file opened, but its pictures cannot be
        // decoded (a damaged file rather than an unknown format).
        bool damaged = false;
    };

    VideoPlayer(std::string path, std::function<void()> wake, Options options);
    VideoPlayer(std::string path, std::function<void()> wake) : VideoPlayer(std::move(path), std::move(wake), Options{}) {}
    ~VideoPlayer();
    // Ends `player` without waiting for its thread (see the contract above).
    static void release(std::unique_ptr<VideoPlayer> player);
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    const std::string& path() const { return path_; }

    void setVolume(double volume);
    void setMuted(bool muted);
    void setLoop(bool loop);
    void setPlaying(bool playing);
    // Exact: the picture of `seconds` is shown once decoded; until then the
    // previous one stays.
    void seek(double seconds);
    // Moves the running clock by `seconds` without a seek: the next pictures
    // come that much earlier or later. For following an outside clock in
    // small steps; nothing while paused or waiting for a picture.
    void slewClock(double seconds);
    // Where the running clock stands now (not clamped to the picture shown).
    double clockTime() const;

    // Takes the picture due now. Call once per display frame while
    // wantsFrames(), and whenever the wake callback fired.
    Update update();

    std::shared_ptr<const VideoFrame> currentFrame() const { return current_; }
    // Seconds in the file of what is shown now.
    double currentTime() const;
    std::optional<double> duration() const;
    // Width and height of the pictures as seen (pixel aspect and rotation
    // applied), once the file is open.
    std::optional<std::pair<int, int>> naturalSize() const;
    bool isPlaying() const { return playing_; }
    bool hasFailed() const { return failed_; }
    // A read has waited longer than the stall time (any thread).
    bool stalled() const { return guard_->stalled(); }
    // Playing, and more pictures to come: keep display frames coming.
    bool wantsFrames() const;

    // Pictures skipped or shown after their time had passed.
    long lateFrames() const { return late_; }
    long framesShown() const { return shown_; }

    // For tests and benchmarks: blocks until the queue is full, the file has
    // ended or failed, or the timeout passes. True unless it timed out.
    bool waitBuffered(int timeoutMs);

private:
    double now() const;
    double position(double now) const; // on the running clock
    void run(std::stop_token stop);
    void decodeLoop(VideoDecoder& decoder, std::stop_token stop);
    void writeAudio(const float* samples, std::size_t frames, double timeline, double passEnd, std::uint64_t generation);
    void seekLocked(double seconds);
    // Puts the clock on the sound heard, when there is one to follow.
    void followSound(double now);

    const std::string path_;
    const std::shared_ptr<WakeGate> wakeGate_;
    const std::function<void()> wake_;
    const std::shared_ptr<InputGuard> guard_;
    const Options options_;
    const std::shared_ptr<MixerSource> audio_;
    const int audioRate_;

    // ---- shared with the decoding thread, under mutex_ ----
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::shared_ptr<VideoFrame>> queue_;
    std::uint64_t generation_ = 0;
    bool seekPending_ = false;
    double seekTarget_ = 0.0;
    bool loop_ = true;
    bool audible_ = false;
    bool opened_ = false;
    int width_ = 0;
    int height_ = 0;
    std::optional<double> durationHint_;
    std::optional<double> endTime_; // found at the end of the file
    bool ended_ = false;            // no more pictures in this generation
    std::optional<std::string> error_;
    // The clock: at wall time wallBase_ the position was clockBase_.
    bool playing_ = false;
    bool waitingFirst_ = true; // frozen until the generation's first picture is shown
    double clockBase_ = 0.0;
    double wallBase_ = 0.0;
    // Stream index audioIndex_ of the sound source sounds at timeline
    // audioTimeline_; valid for audioGeneration_ while audioAnchored_.
    bool audioAnchored_ = false;
    std::uint64_t audioGeneration_ = 0;
    std::uint64_t audioIndex_ = 0;
    double audioTimeline_ = 0.0;
    bool realignAudio_ = false; // asked by update(): the queued sound is off its place

    // ---- interface thread only ----
    std::shared_ptr<const VideoFrame> current_;
    bool openedReported_ = false;
    bool errorReported_ = false;
    bool stallReported_ = false;
    bool seekInFlight_ = false;
    std::optional<double> reportedDuration_;
    bool failed_ = false;
    bool endReported_ = false;
    bool soundWasAttached_ = false;
    long late_ = 0;
    long shown_ = 0;

    // ---- decoding thread only ----
    bool audioAligned_ = false;
    std::uint64_t audioAnchorIndex_ = 0; // copies of the published anchor
    double audioAnchorTimeline_ = 0.0;

    std::jthread thread_; // last: started when everything above exists
};

} // namespace velmora
