#pragma once
// The soundtrack analysis loader: analyses each soundtrack file once, in the
// background, and keeps the outcome (the analysis, or the French message of
// its failure) for as long as the loader lives - the whole run of the
// program. One entry per path; a failed path keeps its error and is never
// retried.
//
// Threading contract
// - Every public member may be called from any thread. One mutex (the loader's
//   own) guards the entries; it is never held while an analysis runs or while
//   a callback runs.
// - Each analysis runs on its own worker thread (std::jthread), started by the
//   first `request` or `whenDone` for its path; that worker decodes on one
//   more thread of its own (see analyseAudioFile). With a disk cache, the
//   worker also reads the saved analysis and saves a new one: no disk access
//   happens on the calling thread.
// - `whenDone(path, callback)`: the callback runs exactly once - at once, on
//   the calling thread, when the outcome is already known; otherwise on the
//   worker thread when it ends. A Qt caller posts it on to its own thread
//   (QMetaObject::invokeMethod with Qt::QueuedConnection). Callbacks must not
//   throw.
// - `progress` may be polled from any thread (it takes the mutex briefly to
//   find the entry; the worker publishes the value through an atomic).
// - `cancel(path)` asks a running analysis to stop; the path's entry is
//   forgotten, so a later request starts afresh, and its waiters receive a
//   cancelled outcome. Finished entries are never forgotten.
// - The destructor cancels every running analysis and joins every worker
//   thread; callbacks may still run on workers until it returns, so they must
//   not outlive what they capture. Requests made during destruction start
//   nothing.

#include "audio/soundtrack_analysis.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora {

inline constexpr double kMaxSoundtrackSeconds = 1200.0;
// Containers count the encoder's delay and padding in their duration (an mp3
// of exactly 20:00 probes at 1200.04 s): that much over the limit is allowed.
inline constexpr double kDurationPaddingAllowance = 0.1;

inline constexpr std::string_view kUnreadableMediaMessage = "Média illisible.";
inline constexpr std::string_view kUnreadableAudioFileMessage =
    "Fichier audio illisible : il a peut-être été déplacé ou supprimé. Choisissez-le de nouveau dans l'onglet Projet.";

// "Piste trop longue : {minutes} min …", minutes = duration / 60 rounded.
std::string trackTooLongMessage(double durationSeconds);
// "Aucun audio exploitable dans ce fichier. … ({error})".
std::string noUsableAudioMessage(std::string_view decoderError);

struct SoundtrackOutcome {
    std::shared_ptr<const SoundtrackAnalysis> analysis;  // on success
    std::optional<std::string> error;                    // on failure: the user message
    bool cancelled = false;                              // stopped before the end: neither
};

using SoundtrackProgress = std::function<void(double)>;

// The file opens and holds at least one byte: checked before any decoding, and
// before an analysis saved on disk is trusted again.
bool soundtrackFileReadable(const std::string& path);

// The analysis of one path, start to end, on the calling thread: probe the
// duration, refuse tracks over 20 minutes, check that the file can be read,
// decode and analyse it at 30 frames per second, and settle its beat grid.
SoundtrackOutcome analyseSoundtrack(const std::string& path, std::stop_token stop = {},
                                    const SoundtrackProgress& progress = {});

class SoundtrackLoader {
public:
    using AnalyseFunction =
        std::function<SoundtrackOutcome(const std::string& path, std::stop_token stop, const SoundtrackProgress& progress)>;

    struct Snapshot {
        std::shared_ptr<const SoundtrackAnalysis> analysis;  // null while running or after a failure
        std::optional<std::string> error;
    };

    SoundtrackLoader();
    // Runs `analyse` instead of `analyseSoundtrack` (tests).
    explicit SoundtrackLoader(AnalyseFunction analyse);
    // Keeps the analyses in `cacheFolder` from one run to the next (see
    // cachedAnalyseSoundtrack): a soundtrack analysed in an earlier run and
    // unchanged since is read back instead of analysed. An empty folder keeps
    // nothing.
    explicit SoundtrackLoader(std::filesystem::path cacheFolder, AnalyseFunction analyse = analyseSoundtrack);
    ~SoundtrackLoader();
    SoundtrackLoader(const SoundtrackLoader&) = delete;
    SoundtrackLoader& operator=(const SoundtrackLoader&) = delete;

    // The entry's current outcome, without waiting; starts the analysis when
    // the path has no entry yet (the first call therefore returns both null).
    Snapshot request(const std::string& path);

    // Starts the analysis if needed and returns its pending outcome.
    std::shared_future<SoundtrackOutcome> whenDone(const std::string& path);
    // Same, delivered to a callback (see the threading contract above).
    void whenDone(const std::string& path, std::function<void(const SoundtrackOutcome&)> onDone);

    // 0..1 for a path with an entry (1 once finished); null without entry.
    std::optional<double> progress(const std::string& path) const;

    void cancel(const std::string& path);

private:
    struct Job {
        std::atomic<double> progress{0.0};
        bool finished = false;                          // guarded by the loader's mutex
        SoundtrackOutcome outcome;                      // guarded; valid once finished
        std::promise<SoundtrackOutcome> promise;
        std::shared_future<SoundtrackOutcome> future;
        std::vector<std::function<void(const SoundtrackOutcome&)>> callbacks;  // guarded
        std::jthread worker;
    };

    std::shared_ptr<Job> entryFor(const std::string& path);  // with mutex_ held
    void run(Job& job, const std::string& path, std::stop_token stop);

    AnalyseFunction analyse_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Job>> entries_;
    std::vector<std::shared_ptr<Job>> cancelled_;  // kept until their threads are joined
    bool closing_ = false;
};

} // namespace velmora
