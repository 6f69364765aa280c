#pragma once

// The soundtrack player: one file, always looping, preloaded: the file's bytes
// (not its decoded samples) are read into memory when it is opened, then
// decoded from memory about a second and a half ahead into a MixerSource of
// its own that the owner adds to the output mixer, so a slow or stalled
// medium cannot leave a gap in the sound once it plays. A file larger than
// kPreloadLimitBytes is streamed from the medium instead.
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
// - The file's reads wait in short steps (InputGuard): a new file or the
//   destructor interrupts the preload in flight; a file that gives nothing
//   for InputGuard::kDefaultStallSeconds plays nothing, as a failed one.
// - The destructor stops and joins the decoding thread (a read stuck in the
//   system can hold it: owners end the player on MediaTeardown's worker). The
//   source may outlive the player (the mixer shares it); it then stays paused.

#include "audio/mixer_source.hpp"
#include "media/input_guard.hpp"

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
    // Preloaded up to this size: a 20-minute MP3 is 20 to 40 MB, the same in
    // 16-bit stereo WAV some 230 MB.
    static constexpr std::int64_t kPreloadLimitBytes = std::int64_t{256} << 20;

    // `preloadLimitBytes`: files up to this size are preloaded, larger ones
    // streamed (tests try both with small files).
    explicit SoundtrackPlayer(int outputRate, std::int64_t preloadLimitBytes = kPreloadLimitBytes);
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

    // The bytes of the file in use are in memory (a file under the preload
    // limit, once opened).
    bool preloaded() const;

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
    std::int64_t preloadLimitBytes_;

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
    bool preloaded_ = false;
    std::shared_ptr<InputGuard> guard_; // of the file being opened or played

    std::jthread thread_;
};

} // namespace velmora
