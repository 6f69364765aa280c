/*
 * Runs soundtrack analyses in the background, one job with its own thread per path. Requests go
 * through entryFor, which finds the path's job or starts one; run then publishes the outcome to
 * the job, its future and its callbacks. mutex_ guards the job tables and each job's outcome,
 * finished flag and callback list, while progress is atomic. Callbacks and joins happen outside
 * the lock, since callbacks may call back in and run needs the lock to finish.
 */
#include "media/soundtrack_loader.hpp"

#include "media/audio_file_analysis.hpp"
#include "media/audio_file_decoder.hpp"
#include "media/media_probe.hpp"
#include "media/soundtrack_disk_cache.hpp"

#include <cmath>
#include <fstream>

namespace velmora {

std::string trackTooLongMessage(double durationSeconds) {
    // Rounds to the nearest minute, halves upwards: 1290 seconds is 21.5 minutes and is shown as
    // 22.
    const auto minutes = static_cast<long long>(std::floor(durationSeconds / 60.0 + 0.5));
    return "Piste trop longue : " + std::to_string(minutes) +
           " min pour un maximum de 20 min. L'analyse décode tout l'audio en mémoire. "
           "Choisissez un extrait plus court, ou une autre piste.";
}

std::string noUsableAudioMessage(std::string_view decoderError) {
    return "Aucun audio exploitable dans ce fichier. Il ne contient peut-être pas de piste audio : choisissez un "
           "fichier audio (mp3, wav, flac...) ou une vidéo qui en contient une. (" +
           std::string(decoderError) + ")";
}

bool soundtrackFileReadable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Opening alone proves little, as some systems open a folder without complaint, so one byte is
    // read too. An empty file therefore counts as unreadable.
    return in && in.get() != std::ifstream::traits_type::eof();
}

SoundtrackOutcome analyseSoundtrack(const std::string& path, std::stop_token stop, const SoundtrackProgress& progress) {
    SoundtrackOutcome out;
    const std::optional<MediaInfo> info = probeMedia(path);
    if (!info) {
        out.error = std::string(kUnreadableMediaMessage);
        return out;
    }
    // A length that is not finite says nothing about the track, so it passes here and the file
    // goes on to the analysis.
    if (std::isfinite(info->duration) && info->duration > kMaxSoundtrackSeconds + kDurationPaddingAllowance) {
        out.error = trackTooLongMessage(info->duration);
        return out;
    }
    if (!soundtrackFileReadable(path)) {
        out.error = std::string(kUnreadableAudioFileMessage);
        return out;
    }
    try {
        out.analysis = analyseAudioFile(path, kSoundtrackFrameRate, stop, progress);
    } catch (const AudioDecodeError& e) {
        out.error = noUsableAudioMessage(e.what());
        return out;
    }
    // A decoding fault arrives as an exception, so no analysis without one means the run was
    // stopped.
    if (!out.analysis) {
        out.cancelled = true;
        return out;
    }
    // The tempo search takes some milliseconds on a long track: done here, on
    // the worker, it never stalls the first display frame that asks for it.
    out.analysis->beatGrid();
    return out;
}

SoundtrackLoader::SoundtrackLoader() : SoundtrackLoader(AnalyseFunction(analyseSoundtrack)) {}

SoundtrackLoader::SoundtrackLoader(AnalyseFunction analyse) : analyse_(std::move(analyse)) {}

SoundtrackLoader::SoundtrackLoader(std::filesystem::path cacheFolder, AnalyseFunction analyse)
    : analyse_([folder = std::move(cacheFolder), analyse = std::move(analyse)](
                   const std::string& path, std::stop_token stop, const SoundtrackProgress& progress) {
          return cachedAnalyseSoundtrack(path, std::move(stop), progress, folder, analyse);
      }) {}

SoundtrackLoader::~SoundtrackLoader() {
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that a request arriving during the shutdown gets a cancelled job
        // from entryFor instead of a new thread.
        closing_ = true;
        for (auto& [path, job] : entries_) jobs.push_back(job);
        jobs.insert(jobs.end(), cancelled_.begin(), cancelled_.end());
    }
    // All are asked to stop before the first join, so the workers wind down side by side. The lock
    // is released by now: run takes it to store its outcome, and joining under it would deadlock.
    for (auto& job : jobs) job->worker.request_stop();
    for (auto& job : jobs) {
        if (!job->worker.joinable()) continue;
        // A callback that destroys the loader cannot wait for its own thread.
        if (job->worker.get_id() == std::this_thread::get_id())
            job->worker.detach();
        else
            job->worker.join();
    }
}

std::shared_ptr<SoundtrackLoader::Job> SoundtrackLoader::entryFor(const std::string& path) {
    // The caller must hold mutex_. A finished job is found here as well, failed ones included, so
    // asking again does not repeat the analysis.
    if (const auto it = entries_.find(path); it != entries_.end()) return it->second;
    auto job = std::make_shared<Job>();
    job->future = job->promise.get_future().share();
    if (closing_) {
        job->finished = true;
        job->outcome.cancelled = true;
        job->promise.set_value(job->outcome);
        return job;
    }
    entries_.emplace(path, job);
    Job* raw = job.get();  // the loader owns the job until the thread is joined
    // Started while the caller holds mutex_, so run cannot mark the job finished before its worker
    // is stored.
    job->worker = std::jthread([this, raw, path](std::stop_token stop) { run(*raw, path, std::move(stop)); });
    return job;
}

void SoundtrackLoader::run(Job& job, const std::string& path, std::stop_token stop) {
    SoundtrackOutcome outcome;
    try {
        outcome = analyse_(path, stop, [&job](double p) { job.progress.store(p, std::memory_order_relaxed); });
    } catch (const std::exception& e) {
        outcome = {};
        outcome.error = noUsableAudioMessage(e.what());
    } catch (...) {
        outcome = {};
        outcome.error = noUsableAudioMessage("erreur inconnue");
    }
    if (!outcome.analysis && !outcome.error) outcome.cancelled = true;

    std::vector<std::function<void(const SoundtrackOutcome&)>> callbacks;
    {
        // Outcome, flag and callback list change under one lock: whenDone either adds its callback
        // before the swap or sees the job finished, so no callback is lost or called twice.
        std::lock_guard lock(mutex_);
        job.outcome = outcome;
        job.finished = true;
        job.progress.store(1.0, std::memory_order_relaxed);
        callbacks.swap(job.callbacks);
    }
    job.promise.set_value(outcome);
    // The list and the outcome are locals because a callback may destroy the loader and the job
    // with it; nothing after this point touches either.
    for (auto& callback : callbacks) callback(outcome);
}

SoundtrackLoader::Snapshot SoundtrackLoader::request(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto job = entryFor(path);
    if (!job->finished) return {};
    return {job->outcome.analysis, job->outcome.error};
}

std::shared_future<SoundtrackOutcome> SoundtrackLoader::whenDone(const std::string& path) {
    std::lock_guard lock(mutex_);
    return entryFor(path)->future;
}

void SoundtrackLoader::whenDone(const std::string& path, std::function<void(const SoundtrackOutcome&)> onDone) {
    SoundtrackOutcome ready;
    {
        std::lock_guard lock(mutex_);
        const auto job = entryFor(path);
        if (!job->finished) {
            job->callbacks.push_back(std::move(onDone));
            return;
        }
        ready = job->outcome;
    }
    // Called on the caller's thread when the job was already finished, otherwise run calls it on
    // the worker. The lock is released first, so the callback may use the loader.
    onDone(ready);
}

std::optional<double> SoundtrackLoader::progress(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    return it->second->progress.load(std::memory_order_relaxed);
}

void SoundtrackLoader::cancel(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end() || it->second->finished) return;
    it->second->worker.request_stop();
    // Kept for the destructor to join. Dropping the last reference here would make the thread's
    // own destructor wait for run while this call holds the lock run needs. With the entry erased,
    // the next request starts afresh.
    cancelled_.push_back(it->second);
    entries_.erase(it);
}

} // namespace velmora
