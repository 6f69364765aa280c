/*
 * Follows the scene's audio settings and supplies the output view with sound features for each
 * frame it asks for, from the microphone or from the analysed soundtrack. Store changes start or
 * stop the input, request an analysis and re-evaluate whether the sound is lost, which shows in
 * the window title and on a marker over the output. Features travel the other way, pulled by the
 * output through a callback, and may have their beat replaced by an external beat source. Analysis
 * results return through a queued call that discards outdated ones.
 */
#include "ui/audio_director.hpp"

#include "host/data_folder.hpp"
#include "media/soundtrack_disk_cache.hpp"
#include "sync/link_beat.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace velmora {

namespace {

// Fractal is the one source kind counted as a generator; this decides whether a soundtrack is
// analysed in advance.
bool hasGenerator(const Scene& scene) {
    return std::any_of(scene.surfaces.begin(), scene.surfaces.end(),
                       [](const SurfacePtr& s) { return s->source->kind == SourceKind::Fractal; });
}

bool micSource(const Scene& scene) { return scene.audio.source == "mic"; }

std::optional<QString> deviceOf(const AudioSettings& audio) {
    if (!audio.micDeviceId) return std::nullopt;
    return QString::fromStdString(*audio.micDeviceId);
}

} // namespace

// Without a loader the director makes its own on the soundtrack cache folder. The window's title
// is taken now because refreshWatch puts it back whenever no loss is to be shown.
AudioDirector::AudioDirector(SceneStore& store, OutputView& output, QWidget* window, std::unique_ptr<SoundtrackLoader> loader)
    : store_(store), output_(output), window_(window),
      loader_(loader ? std::move(loader) : std::make_unique<SoundtrackLoader>(mediaCacheFolder(kSoundtrackCacheFolderName))), startTitle_(window->windowTitle()) {
    marker_ = new QLabel(window);
    marker_->setObjectName(QStringLiteral("sound-lost-marker"));
    marker_->setAlignment(Qt::AlignCenter);
    // Clicks pass through to whatever lies under the marker.
    marker_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    marker_->setFixedSize(kSoundLostMarkerSize);
    marker_->hide();

    // The parent makes the timer part of the object tree. As a member it is destroyed before the
    // QObject base deletes its children, so it is not deleted twice.
    progressTimer_.setParent(this);
    progressTimer_.setObjectName(QStringLiteral("soundtrack-progress-timer"));
    progressTimer_.setInterval(250);
    connect(&progressTimer_, &QTimer::timeout, this, [this] {
        const auto& path = store_.scene()->audio.path;
        // A tick may find the analysis over or the path removed; there is no progress to read
        // then.
        if (soundtrack_.kind != SoundtrackStatus::Kind::Analysing || !path) return;
        SoundtrackStatus next = soundtrack_;
        next.progress = loader_->progress(*path).value_or(0.0);
        setSoundtrackStatus(next);
    });

    connect(&mic_, &MicInput::statusChanged, this, &AudioDirector::onMicStatus);
    connect(&mic_, &MicInput::devicesChanged, this, [this] {
        if (micSource(*store_.scene())) refreshDevices();
    });
    output_.setAudioFeed([this] { return frameFeatures(); });

    subscription_ = store_.subscribe([this](const AppState& before, const AppState& after) { onStateChanged(before, after); });
    const AudioSettings& audio = store_.scene()->audio;
    // Gain and threshold are set before followInput may start the capture. The null tells it that
    // there was no earlier input.
    mic_.setSettings({audio.micGain, audio.micThreshold});
    followInput(nullptr, audio);
    refreshSoundtrackStatus();
}

// The subscription and the feed both hold this object's address, so they are removed first; the
// store and the output must outlive the director.
AudioDirector::~AudioDirector() {
    store_.unsubscribe(subscription_);
    output_.setAudioFeed({});
    mic_.stop();
}

// ---- following the scene ----

void AudioDirector::onStateChanged(const AppState& before, const AppState& after) {
    const AudioSettings& was = before.scene->audio;
    const AudioSettings& now = after.scene->audio;
    if (was.micGain != now.micGain || was.micThreshold != now.micThreshold) mic_.setSettings({now.micGain, now.micThreshold});
    if (was.source != now.source || was.micDeviceId != now.micDeviceId) followInput(&was, now);
    // These three decide whether an analysis is wanted: adding the first generator starts one,
    // removing the last sets the status back to none.
    if (was.path != now.path || was.source != now.source || hasGenerator(*before.scene) != hasGenerator(*after.scene))
        refreshSoundtrackStatus();
    // The marker's text and place are worked out from the scene, so a new scene calls for a new
    // look even when its audio is unchanged.
    if (before.scene != after.scene || before.editMode != after.editMode) refreshWatch();
}

// Starts or stops the capture to match the scene. Changing the device while staying on the
// microphone keeps micWasLive_.
void AudioDirector::followInput(const AudioSettings* before, const AudioSettings& after) {
    if (after.source == "mic") {
        mic_.start(deviceOf(after));
        refreshDevices();
    } else {
        mic_.stop();
        // Leaving the microphone forgets that it was ever live.
        if (before && before->source == "mic") micWasLive_ = false;
    }
}

void AudioDirector::refreshDevices() {
    std::vector<CaptureDevice> devices = MicInput::listDevices();
    if (devices != devices_) devices_ = std::move(devices);
    // Sent even when the list is the same, because onMicStatus relies on this call to pass on the
    // new status.
    emit micChanged(mic_.status(), devices_);
}

void AudioDirector::onMicStatus(const MicStatus& status) {
    const bool mic = micSource(*store_.scene());
    // Once live, the flag stays set through later failures while the microphone is the source, so
    // a lost input can be told from one that never worked.
    if (status.kind == MicStatus::Kind::Live) micWasLive_ = true;
    else if (!mic) micWasLive_ = false;
    // Labels appear once the system lets the input open: list again.
    if (mic) refreshDevices();
    else emit micChanged(status, devices_);
    refreshWatch();
}

// ---- the soundtrack ----

void AudioDirector::refreshSoundtrackStatus() {
    const Scene& scene = *store_.scene();
    // Counted up before the early returns as well, so that an analysis still running for the
    // previous path can no longer set the status.
    const int request = ++soundtrackRequest_;
    if (!scene.audio.path || micSource(scene) || !hasGenerator(scene)) {
        setSoundtrackStatus({});
        return;
    }
    const std::string path = *scene.audio.path;
    const SoundtrackLoader::Snapshot snapshot = loader_->request(path);
    if (snapshot.error) {
        setSoundtrackStatus({SoundtrackStatus::Kind::Error, QString::fromStdString(*snapshot.error), 0.0});
        return;
    }
    if (snapshot.analysis) {
        setSoundtrackStatus({SoundtrackStatus::Kind::Ready, {}, 1.0});
        return;
    }
    setSoundtrackStatus({SoundtrackStatus::Kind::Analysing, {}, loader_->progress(path).value_or(0.0)});
    QPointer<AudioDirector> self(this);
    // The callback only builds a status and queues it to the application's thread, where the
    // director's existence and the request number are checked. If path A was request 3 and path B
    // has since become request 4, A's outcome arrives with 3 and is dropped. The application
    // object is the context because the director may be gone by then.
    loader_->whenDone(path, [self, request](const SoundtrackOutcome& outcome) {
        SoundtrackStatus status;
        if (outcome.analysis) status = {SoundtrackStatus::Kind::Ready, {}, 1.0};
        else if (outcome.error) status = {SoundtrackStatus::Kind::Error, QString::fromStdString(*outcome.error), 0.0};
        else return; // cancelled: a newer request speaks
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, status] {
                if (self && request == self->soundtrackRequest_) self->setSoundtrackStatus(status);
            },
            Qt::QueuedConnection);
    });
}

void AudioDirector::setSoundtrackStatus(SoundtrackStatus status) {
    // The timer is set before the comparison below, so it runs exactly while the status is
    // analysing, even when nothing else changed.
    if (status.kind == SoundtrackStatus::Kind::Analysing) progressTimer_.start();
    else progressTimer_.stop();
    if (status == soundtrack_) return;
    soundtrack_ = std::move(status);
    emit soundtrackChanged(soundtrack_);
    refreshWatch();
    // A still generator asks for no more frames: one more brings the
    // failure to the generator surfaces, which report it.
    if (soundtrack_.kind == SoundtrackStatus::Kind::Error) output_.update();
}

// The frame returned may point into drivenFrame_ or soundtrackFrame_, which later calls overwrite,
// so the caller must not keep it beyond the next call.
OutputView::AudioFrame AudioDirector::frameFeatures() {
    OutputView::AudioFrame frame = soundFeatures();
    const std::optional<double> beat = beatSource_ ? beatSource_() : std::nullopt;
    if (!beat || !frame.generators) return frame;
    // Levels and hits stay the sound's; only the beat is the session's.
    drivenFrame_ = *frame.generators;
    applyLinkBeat(drivenFrame_, *beat);
    // Compared before generators is redirected, or the two would no longer match. With a paused
    // soundtrack effects is null and stays so.
    const bool effectsToo = frame.effects == frame.generators;
    frame.generators = &drivenFrame_;
    if (effectsToo) frame.effects = &drivenFrame_;
    return frame;
}

OutputView::AudioFrame AudioDirector::soundFeatures() {
    const Scene& scene = *store_.scene();
    if (micSource(scene)) {
        const AudioFeatures* frame = mic_.frame();
        return {frame, frame, true, {}};
    }
    if (!scene.audio.path) return {};
    // Image effects may ask for the soundtrack without any generator: the
    // analysis starts then too.
    const SoundtrackLoader::Snapshot snapshot = loader_->request(*scene.audio.path);
    // While the analysis runs there are no features and the error text is empty; after a failure
    // the text says why.
    if (!snapshot.analysis) return {nullptr, nullptr, true, snapshot.error.value_or(std::string())};
    // Filled into a member because the pointers returned below must outlive this call.
    snapshot.analysis->fillFeatures(output_.soundtrackTime(), soundtrackFrame_);
    // Generators follow the soundtrack's instant also while it is paused;
    // the image effects only while it plays.
    return {&soundtrackFrame_, output_.soundtrackPaused() ? nullptr : &soundtrackFrame_, true, {}};
}

// Gives a tempo only for a soundtrack that is playing, analysed and has a beat grid; the
// microphone gives none.
std::optional<double> AudioDirector::playingSoundtrackTempo() {
    const Scene& scene = *store_.scene();
    if (micSource(scene) || !scene.audio.path || output_.soundtrackPaused()) return std::nullopt;
    const SoundtrackLoader::Snapshot snapshot = loader_->request(*scene.audio.path);
    if (!snapshot.analysis || !snapshot.analysis->beatGrid()) return std::nullopt;
    return snapshot.analysis->beatGrid()->bpm;
}

// ---- readiness and the watch ----

SoundReadiness AudioDirector::readiness() const {
    SoundReadiness r;
    r.micLive = mic_.status().kind == MicStatus::Kind::Live;
    switch (soundtrack_.kind) {
    case SoundtrackStatus::Kind::None: r.soundtrack = SoundReadiness::Soundtrack::None; break;
    case SoundtrackStatus::Kind::Analysing: r.soundtrack = SoundReadiness::Soundtrack::Analysing; break;
    case SoundtrackStatus::Kind::Ready: r.soundtrack = SoundReadiness::Soundtrack::Ready; break;
    case SoundtrackStatus::Kind::Error:
        r.soundtrack = SoundReadiness::Soundtrack::Error;
        r.soundtrackError = soundtrack_.message;
        break;
    }
    return r;
}

bool AudioDirector::soundLost() const {
    // Qualified because the member of the same name hides the free function.
    return velmora::soundLost({store_.scene().get(), mic_.status(), micWasLive_, soundtrack_});
}

bool AudioDirector::micRefused() const {
    return micSource(*store_.scene()) && mic_.status().kind == MicStatus::Kind::Denied;
}

// True means that a start was asked for, not that sound is back. An input already starting is left
// to finish, and a denied one is not tried again.
bool AudioDirector::restartLostMicrophone() {
    const MicStatus::Kind k = mic_.status().kind;
    if (!soundLost() || !micSource(*store_.scene()) || k == MicStatus::Kind::Starting || k == MicStatus::Kind::Denied) return false;
    mic_.start(deviceOf(store_.scene()->audio));
    return true;
}

// A loss is announced outside edit mode only. The text is set before layoutMarker, which places
// and shows the marker but does not touch its text.
void AudioDirector::refreshWatch() {
    const bool lostInShow = !store_.state().editMode && soundLost();
    const QString title = lostInShow ? kSoundLostTitle : startTitle_;
    if (window_->windowTitle() != title) window_->setWindowTitle(title);
    if (lostInShow) marker_->setText(soundLostMarkerText({store_.scene().get(), mic_.status(), micWasLive_, soundtrack_}));
    layoutMarker();
}

void AudioDirector::layoutMarker() {
    const bool lostInShow = !store_.state().editMode && soundLost();
    // No place means either no loss to show or no suitable position, and both hide the marker.
    const auto place = lostInShow ? soundLostMarkerPlacement(output_.outputPixelSize(), output_.devicePixelRatioF(), *store_.scene())
                                  : std::nullopt;
    if (!place) {
        marker_->hide();
        return;
    }
    // The place is in the output's coordinates while the marker is a child of the window, hence
    // the mapping; the output must be a descendant of that window.
    marker_->move(output_.mapTo(window_, place->topLeft()));
    marker_->show();
    marker_->raise();
}

} // namespace velmora
