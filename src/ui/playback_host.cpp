#include "ui/playback_host.hpp"

#include "audio/io/audio_output_mixer.hpp"
#include "audio/mixer_source.hpp"
#include "media/media_teardown.hpp"
#include "media/soundtrack_player.hpp"
#include "media/video_picture.hpp"
#include "media/video_player.hpp"
#include "media/player_follow.hpp"
#include "ui/live_host.hpp"

namespace velmora {

namespace {

constexpr int kTimeReportMs = 250;
// How often, while something plays, the players are asked for the frame due:
// well under a frame of a 60 fps video, and nearly free when nothing is due.
constexpr int kTickMs = 4;
// Sound queued ahead for a video: the picture queue is a few frames, so this
// only has to hold what the container interleaves ahead.
constexpr double kVideoSoundSeconds = 2.0;
// While a player may sit in a read, this often its stall time is checked: a
// thread stuck in the system wakes nobody.
constexpr int kStallWatchMs = 1000;

} // namespace

PlaybackHost::PlaybackHost(Compositor& compositor, PictureRegistry& pictures, Hooks hooks, QObject* parent)
    : QObject(parent), compositor_(compositor), pictures_(pictures), hooks_(std::move(hooks)) {
    // The sound output first: Qt ties its sound-server connection to the
    // first audio stream opened, which must be this long-lived one rather
    // than a microphone that may come and go.
    mixer_ = std::make_unique<AudioOutputMixer>();
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, &PlaybackHost::tick);
    stallWatch_.setInterval(kStallWatchMs);
    connect(&stallWatch_, &QTimer::timeout, this, &PlaybackHost::tick);
    sinceTimeReport_.start();
    live_ = std::make_unique<LiveHost>(compositor_, pictures_, hooks_.picturesChanged);
    connect(live_.get(), &LiveHost::naturalSizeKnown, this, &PlaybackHost::naturalSizeKnown);
}

PlaybackHost::~PlaybackHost() {
    // Players first: their threads may still call wake() until joined.
    live_.reset();
    while (!videos_.empty()) endVideo(videos_.begin());
    if (soundtrack_) mixer_->removeSource(soundtrack_->source());
    // Its thread may be reading a stalled file too.
    if (soundtrack_) MediaTeardown::instance().dispose(std::shared_ptr<SoundtrackPlayer>(std::move(soundtrack_)));
}


QString PlaybackHost::videoErrorMessage() { return QString::fromUtf8(kVideoFailureMessage); }

QString PlaybackHost::stallMessage() { return QString::fromUtf8(kMediaStallMessage); }

void PlaybackHost::wake() {
    // Called from decoding threads: one queued poll however many wake-ups.
    if (wakePending_.exchange(true)) return;
    QMetaObject::invokeMethod(this, [this] {
        wakePending_ = false;
        poll();
    }, Qt::QueuedConnection);
}

void PlaybackHost::setScene(const Scene& scene) {
    std::map<std::string, const Surface*> wanted;
    for (const auto& s : scene.surfaces) {
        if (s->source->kind == SourceKind::Video) wanted[s->id] = s.get();
    }
    for (auto it = videos_.begin(); it != videos_.end();) {
        const auto w = wanted.find(it->first);
        if (w != wanted.end() && w->second->source->path == it->second.path) {
            ++it;
            continue;
        }
        const auto next = std::next(it);
        endVideo(it);
        it = next;
    }
    for (const auto& [id, surface] : wanted) {
        if (!videos_.count(id)) startVideo(id, surface->source->path);
        applySettings(videos_.at(id), surface->playback);
    }

    // The soundtrack plays the scene's file unless the microphone is the source.
    std::optional<std::string> track;
    if (scene.audio.source != "mic" && scene.audio.path && !scene.audio.path->empty()) track = scene.audio.path;
    if (track != soundtrackPath_) {
        soundtrackPath_ = track;
        if (!soundtrack_ && track) {
            // Without a device the mixer still keeps the soundtrack's clock.
            soundtrack_ = std::make_unique<SoundtrackPlayer>(mixer_->sampleRate());
            mixer_->addSource(soundtrack_->source());
        }
        if (soundtrack_) {
            soundtrack_->setFile(track);
            soundtrack_->setPlaying(playing_ && track);
        }
    }
    if (soundtrack_) {
        soundtrack_->setVolume(scene.audio.volume);
        soundtrack_->setMuted(scene.audio.muted);
    }
    live_->setScene(scene);
    scheduleTicks();
}

void PlaybackHost::startVideo(const std::string& id, const std::string& path) {
    Video v;
    v.path = path;
    VideoPlayer::Options options;
    // Without a device for now, the sound is made all the same while the
    // mixer watches for one: the video is heard as soon as a device returns.
    if (AudioOutputMixer* out = mixer_->mayPlay() ? mixer_.get() : nullptr) {
        v.sound = std::make_shared<MixerSource>(static_cast<std::size_t>(kVideoSoundSeconds * out->sampleRate()));
        out->addSource(v.sound);
        options.audio = v.sound;
        options.audioRate = out->sampleRate();
    }
    v.player = std::make_unique<VideoPlayer>(path, [this] { wake(); }, options);
    v.picture = std::make_shared<VideoPicture>();
    v.player->setPlaying(playing_);
    pictures_[id] = v.picture;
    videos_.emplace(id, std::move(v));
    if (hooks_.picturesChanged) hooks_.picturesChanged();
}

void PlaybackHost::endVideo(std::map<std::string, Video>::iterator it) {
    const std::string id = it->first;
    Video v = std::move(it->second);
    videos_.erase(it);
    // Its thread is joined on the teardown worker: a read of a stalled file
    // may hold it for long.
    VideoPlayer::release(std::move(v.player));
    if (v.sound) mixer_->removeSource(v.sound);
    naturalSizes_.erase(id);
    const auto registered = pictures_.find(id);
    if (registered != pictures_.end() && registered->second == v.picture) {
        pictures_.erase(registered);
        if (hooks_.picturesChanged) hooks_.picturesChanged();
    }
}

void PlaybackHost::applySettings(Video& v, const PlaybackSettings& settings) {
    // The scene changes on every step of a drag: the players hear only of
    // their own settings' changes.
    if (v.settings && v.settings->volume == settings.volume && v.settings->muted == settings.muted &&
        v.settings->loop == settings.loop)
        return;
    v.settings = settings;
    v.player->setVolume(settings.volume);
    v.player->setMuted(settings.muted);
    v.player->setLoop(settings.loop);
}

void PlaybackHost::setPlaying(bool playing) {
    playing_ = playing;
    for (auto& [id, v] : videos_) v.player->setPlaying(playing);
    if (soundtrack_) soundtrack_->setPlaying(playing && soundtrackPath_);
    scheduleTicks();
}

void PlaybackHost::setTimelineVideo(const std::optional<std::string>& surfaceId) {
    if (timeline_ == surfaceId) return;
    timeline_ = surfaceId;
    if (!timeline_) return;
    const auto it = videos_.find(*timeline_);
    if (it == videos_.end()) return;
    if (const auto d = it->second.player->duration()) emit videoDurationChanged(QString::fromStdString(*timeline_), *d);
    reportTime(*timeline_, it->second);
}

void PlaybackHost::seekVideo(const std::string& surfaceId, double seconds) {
    const auto it = videos_.find(surfaceId);
    if (it == videos_.end()) return;
    it->second.player->seek(seconds);
    scheduleTicks();
}

void PlaybackHost::rewindVideos() {
    for (auto& [id, v] : videos_) v.player->seek(0.0);
}

void PlaybackHost::followPosition(double position, bool seekAll, double fps, double dt) {
    for (auto& [id, v] : videos_) velmora::followPosition(*v.player, position, seekAll, !v.settings || v.settings->loop, fps, dt);
    scheduleTicks();
}

std::optional<double> PlaybackHost::videoTime(const std::string& surfaceId) const {
    const auto it = videos_.find(surfaceId);
    if (it == videos_.end()) return std::nullopt;
    return it->second.player->currentTime();
}

std::optional<double> PlaybackHost::videoDuration(const std::string& surfaceId) const {
    const auto it = videos_.find(surfaceId);
    if (it == videos_.end()) return std::nullopt;
    return it->second.player->duration();
}

std::optional<QSize> PlaybackHost::naturalSize(const std::string& surfaceId) const {
    const auto it = naturalSizes_.find(surfaceId);
    if (it == naturalSizes_.end()) return std::nullopt;
    return it->second;
}

double PlaybackHost::soundtrackTime() const { return soundtrack_ ? soundtrack_->currentTime() : 0.0; }

bool PlaybackHost::soundtrackPaused() const { return !soundtrack_ || soundtrack_->paused(); }

void PlaybackHost::reportTime(const std::string& id, Video& v) {
    sinceTimeReport_.restart();
    emit videoTimeChanged(QString::fromStdString(id), v.player->currentTime());
}

void PlaybackHost::poll() { tick(); }

void PlaybackHost::tick() {
    // Reports may lead to scene changes that end players: walk over a copy of
    // the ids and look each one up again.
    std::vector<std::string> ids;
    ids.reserve(videos_.size());
    for (const auto& [id, v] : videos_) ids.push_back(id);
    for (const auto& id : ids) {
        auto it = videos_.find(id);
        if (it == videos_.end()) continue;
        Video& v = it->second;
        const VideoPlayer::Update u = v.player->update();
        if (u.newFrame) {
            v.picture->setFrame(v.player->currentFrame());
            compositor_.markFrameAvailable(id);
        }
        // Everything the reports need is read before the first one: a slot
        // may change the scene and end this player.
        const QString qid = QString::fromStdString(id);
        const bool isTimeline = timeline_ == id;
        // The end is reported whenever it comes: the last throttled report
        // may be most of a second before it.
        const bool timeDue = isTimeline && (u.seekDone || u.ended ||
                                            (u.newFrame && v.player->isPlaying() && sinceTimeReport_.elapsed() >= kTimeReportMs));
        const double time = v.player->currentTime();
        const std::optional<double> duration = v.player->duration();
        const auto size = u.opened ? v.player->naturalSize() : std::nullopt;
        if (size) naturalSizes_[id] = QSize(size->first, size->second);

        if (timeDue) {
            sinceTimeReport_.restart();
            emit videoTimeChanged(qid, time);
        }
        if (u.durationChanged && isTimeline && duration) emit videoDurationChanged(qid, *duration);
        if (size) emit naturalSizeKnown(qid, size->first, size->second);
        if (u.error) {
            // A file that does not answer may come back: told, not recorded as a failure.
            if (u.stalled) emit mediaError(hooks_.surfaceName ? hooks_.surfaceName(id) : QString(), stallMessage());
            else emit videoFailed(qid, u.damaged ? QString::fromUtf8(kVideoDamagedMessage) : videoErrorMessage());
        }
    }
    scheduleTicks();
}

void PlaybackHost::scheduleTicks() {
    bool wanted = false;
    for (const auto& [id, v] : videos_) wanted = wanted || v.player->wantsFrames();
    if (wanted && !ticker_.isActive()) ticker_.start();
    if (!wanted && ticker_.isActive()) ticker_.stop();
    bool watched = false;
    for (const auto& [id, v] : videos_) watched = watched || !v.player->hasFailed();
    if (watched && !stallWatch_.isActive()) stallWatch_.start();
    if (!watched && stallWatch_.isActive()) stallWatch_.stop();
}

} // namespace velmora
