#pragma once

// The soundtrack player: one file, always looping, streamed (decoded about a
// second and a half ahead, never whole) into a MixerSource of its own that
// the owner adds to the output mixer:
//
//     SoundtrackPlayer player(mixer.sampleRate());
//     mixer.addSource(player.source());
//
// Its position is the clock of the soundtrack analysis: it comes from the
// frames the device has really played (MixerSource::playedFrames), or from
// the steady clock when there is no device, and wraps at the file's length.
//
// At the end of the file the decoder seeks back to the start and goes on
// feeding the same resampler, so the loop has no gap. A file that cannot be
// decoded plays nothing, silently (the analysis reports the error). Setting a
// file, even the same one, drops what was queued and starts again at 0.
//
// Threading contract
// - Every public member may be called from any thread; the setters are meant
//   for the interface thread, the getters for whoever needs the clock (they
//   take the player's mutex briefly, never while decoding).
// - One decoding thread (std::jthread) per player, started with it: the only
//   producer of the source. It waits on a condition variable for commands and,
//   while the source's queue is full, wakes every few milliseconds to top it
//   up.
// - The destructor stops and joins the decoding thread. The source may outlive
//   the player (the mixer shares it); it then stays paused.

#include "audio/mixer_source.hpp"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace velmora {

class SoundtrackPlayer {
public:
    // Decoded ahead into the source's queue.
    static constexpr double kBufferSeconds = 1.5;

    explicit SoundtrackPlayer(int outputRate);
    ~SoundtrackPlayer();
    SoundtrackPlayer(const SoundtrackPlayer&) = delete;
    SoundtrackPlayer& operator=(const SoundtrackPlayer&) = delete;

    const std::shared_ptr<MixerSource>& source() const { return source_; }

    // A file to loop, or none.
    void setFile(std::optional<std::string> path);
    void setVolume(double volume);  // 0..1
    void setMuted(bool muted);
    // Plays while a decodable file is set; otherwise stays paused.
    void setPlaying(bool playing);

    // Seconds into the file (0 up to its duration), of the sound heard now,
    // or at `now` (at or after the clock's last report: the interface thread
    // reads the position its frame will show).
    double currentTime() const { return currentTime(MixerSource::Clock::now()); }
    double currentTime(MixerSource::Clock::time_point now) const;
    bool paused() const;
    // The file's length once known: the decoded length after a first pass,
    // the container's figure before. Nothing without a decodable file.
    std::optional<double> duration() const;

private:
    struct Decoding;

    void run(std::stop_token stop);
    void applyPlaying();  // with mutex_ held
    std::optional<double> durationLocked() const;

    std::shared_ptr<MixerSource> source_;
    int outputRate_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    // Commands (interface thread to decoder).
    std::optional<std::string> path_;
    std::uint64_t requested_ = 0;  // generation of the file asked for
    bool playRequested_ = false;
    // The decoder's findings for the generation it runs.
    std::uint64_t active_ = 0;     // generation the decoder has taken up
    std::uint64_t origin_ = 0;     // stream index of the file's first frame
    bool failed_ = false;
    double durationHint_ = 0.0;    // container's figure; 0 when unknown
    std::int64_t loopFrames_ = 0;  // input frames in one pass, once known
    int inputRate_ = 0;

    std::jthread thread_;
};

} // namespace velmora
