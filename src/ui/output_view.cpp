#include "ui/output_view.hpp"

#include "host/startup_trace.hpp"
#include "ui/missing_media.hpp"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velmora {

OutputView::OutputView(QWidget* parent, GeneratorDrawing drawing)
    : QOpenGLWidget(parent),
      compositor_(Compositor::Host{[this] { update(); }, [this] { return clock_.elapsed() / 1000.0; }, {}}),
      drawing_(drawing),
      seed_(QRandomGenerator::global()->generate64()),
      generators_(enginePool_, [this](const std::string& name, const std::string& message) {
          emit mediaError(QString::fromStdString(name), QString::fromStdString(message));
      }, seed_) {
    if (drawing_ == GeneratorDrawing::RenderThread) {
        GeneratorThread::Hooks hooks;
        hooks.frameDone = [this](const GeneratorThread::Report& report) { onGeneratorReport(report); };
        hooks.error = [this](const std::string& name, const std::string& message) {
            emit mediaError(QString::fromStdString(name), QString::fromStdString(message));
        };
        // Deferred: the thread's own queued call must not end the thread.
        hooks.contextFailed = [this] { QTimer::singleShot(0, this, [this] {
            if (generatorThread_) drawGeneratorsHere();
        }); };
        generatorThread_ = std::make_unique<GeneratorThread>(std::move(hooks), seed_);
    }
    setObjectName(QStringLiteral("video-stage"));
    clock_.start();
    PlaybackHost::Hooks hooks;
    hooks.picturesChanged = [this] {
        syncedSurfaces_.clear();
        if (scene_) syncCompositor();
    };
    hooks.surfaceName = [this](const std::string& id) { return surfaceName(id); };
    playback_ = std::make_unique<PlaybackHost>(compositor_, pictures_, hooks);
    connect(playback_.get(), &PlaybackHost::mediaError, this, &OutputView::mediaError);
    connect(playback_.get(), &PlaybackHost::videoFailed, this,
            [this](const QString& id, const QString& message) { reportFailure(id.toStdString(), message); });
    connect(playback_.get(), &PlaybackHost::naturalSizeKnown, this, &OutputView::naturalSizeKnown);
    connect(playback_.get(), &PlaybackHost::videoTimeChanged, this, &OutputView::videoTimeChanged);
    connect(playback_.get(), &PlaybackHost::videoDurationChanged, this, &OutputView::videoDurationChanged);
    connect(this, &QOpenGLWidget::frameSwapped, this, &OutputView::frameDrawn);
    // The window's frames have the rasteriser first, from a change of the
    // scene or the first paint to the swap (GeneratorThread::setInterfaceDrawing):
    // the generators' bands wait for them.
    connect(this, &QOpenGLWidget::aboutToCompose, this, [this] {
        if (generatorThread_) generatorThread_->setInterfaceDrawing(true);
    });
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (generatorThread_) generatorThread_->setInterfaceDrawing(false);
    });
}

OutputView::~OutputView() {
    // The context outlives this body (QOpenGLWidget deletes it): its end must
    // not call back into what is left of this view.
    disconnect(contextConnection_);
    // The render thread ends beside the players and the sound output, not
    // after them.
    if (generatorThread_) generatorThread_->requestStop();
    playback_.reset();
    generatorThread_.reset();
    if (glReady_ && context()) {
        makeCurrent();
        generators_.endAll();
        enginePool_.dispose();
        compositor_.dispose();
        doneCurrent();
    } else {
        generators_.endAll();
        enginePool_.contextLost(false);
        compositor_.dispose();
    }
}

std::optional<int> OutputView::maxTextureSize() const {
    if (!glReady_) return std::nullopt;
    return compositor_.getMaxTextureSize();
}

std::optional<CompositorStats> OutputView::compositorStats() const {
    if (!glReady_ || failed_) return std::nullopt;
    return compositor_.getStats();
}

void OutputView::initializeGL() {
    // The widget's context is new: the first one, or a replacement after the
    // widget moved to another window or screen.
    disconnect(contextConnection_);
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                                 &OutputView::onContextAboutToBeDestroyed, Qt::DirectConnection);
    startupTrace::mark("contexte OpenGL prêt");
    try {
        if (compositor_.isContextLost()) {
            compositor_.contextRestored();
            enginePool_.contextRestored();
        } else {
            compositor_.initializeGL();
        }
        glReady_ = true;
        failed_ = false;
        if (generatorThread_ && !generatorThread_->attach(*context())) drawGeneratorsHere();
        startupTrace::mark("compositeur prêt");
    } catch (const RenderError& e) {
        failed_ = true;
        const QString message = QString::fromUtf8(e.what());
        QTimer::singleShot(0, this, [this, message] { emit renderFailed(message); });
    }
}

void OutputView::onContextAboutToBeDestroyed() {
    if (!glReady_) return;
    makeCurrent();
    enginePool_.contextLost(true);
    compositor_.contextLost(true);
    doneCurrent();
    glReady_ = false;
}

void OutputView::rebuildContext() {
    // Re-parenting a QOpenGLWidget to a new top level recreates its context;
    // a hidden round trip through a temporary window does exactly that.
    QWidget* parent = parentWidget();
    const QRect geometry = this->geometry();
    QWidget temporary;
    setParent(&temporary);
    show();
    setParent(parent);
    setGeometry(geometry);
    show();
    update();
}

void OutputView::resizeGL(int w, int h) {
    const double dpr = devicePixelRatioF();
    const QSize size(std::max(1, static_cast<int>(std::lround(w * dpr))), std::max(1, static_cast<int>(std::lround(h * dpr))));
    compositor_.setCanvasSize(size.width(), size.height(), dpr);
    if (size != pixelSize_) {
        pixelSize_ = size;
        emit outputSizeChanged(size);
    }
}

void OutputView::drawGeneratorsHere() {
    // No context can share this one's textures: the generators draw in it,
    // as they did before they had a thread.
    qWarning("Velmora : les fractales sont dessinées sur le fil de l'interface (aucun contexte OpenGL partagé)");
    generatorThread_.reset();
    drawing_ = GeneratorDrawing::InterfaceThread;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        it = std::dynamic_pointer_cast<FractalPicture>(it->second) ? pictures_.erase(it) : std::next(it);
    }
    generatorLoops_ = false;
    generatorsDirty_ = true;
    syncedSurfaces_.clear();
    if (scene_) syncCompositor();
}

void OutputView::startGeneratorsEarly() {
    if (!generatorThread_) return;
    generatorThread_->startContextEarly();
    // The scene's first frames are drawn in that context as soon as it
    // exists. Should the output's context not join its group after all,
    // the first attach() draws them again in one that does.
    drawsBeforePaint_ = true;
    if (scene_ && !painted_) requestGeneratorFrame();
}

void OutputView::offerGeneratorContext() {
    // Bounded: a driver that takes longer than this to make a context costs
    // the window that long once, and the output starts as without.
    if (generatorThread_ && generatorThread_->offerShareGroup(std::chrono::seconds(2)))
        startupTrace::mark("contexte des générateurs partagé avec la fenêtre");
}

void OutputView::takeFirstGeneratorFrame(std::chrono::milliseconds wait) {
    if (!generatorThread_ || !drawsBeforePaint_ || painted_) return;
    // Its report is queued on the thread object: delivered now, it puts the
    // pictures in the compositor before the first paint.
    if (generatorThread_->waitForFirstReport(wait)) {
        QCoreApplication::sendPostedEvents(generatorThread_.get(), QEvent::MetaCall);
        startupTrace::mark("premières images des générateurs reçues");
    }
}

void OutputView::requestGeneratorFrame() {
    audio_ = audioFeed_ ? audioFeed_() : AudioFrame{};
    generatorThread_->requestFrame(clock_.elapsed() / 1000.0, audio_.generators, audio_.soundtrackError);
}

long OutputView::generatorFramesDrawn() const {
    return generatorThread_ ? generatorThread_->framesDrawn() : framesDrawnHere_;
}

void OutputView::onGeneratorReport(const GeneratorThread::Report& report) {
    if (report.pictures) {
        for (auto it = pictures_.begin(); it != pictures_.end();) {
            const bool gone = std::dynamic_pointer_cast<FractalPicture>(it->second) && !report.pictures->count(it->first);
            it = gone ? pictures_.erase(it) : std::next(it);
        }
        for (const auto& [id, picture] : *report.pictures) pictures_[id] = picture;
        dropStaleGeneratorPictures();
        syncedSurfaces_.clear();
        if (scene_) syncCompositor();
    }
    for (const auto& id : report.drawn) compositor_.markFrameAvailable(id);
    generatorLoops_ = report.hasLoops;
    // The next display frame is asked for only now that this one is drawn:
    // the generators go at their own pace, the interface at its own.
    if (report.wantsFrames || (audio_.generators && report.hasLoops)) update();
}

void OutputView::dropStaleGeneratorPictures() {
    // A surface that stopped showing a generator loses its picture at once,
    // not when the render thread next reports.
    if (!scene_) return;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        bool keep = true;
        if (std::dynamic_pointer_cast<FractalPicture>(it->second)) {
            keep = std::any_of(scene_->surfaces.begin(), scene_->surfaces.end(), [&](const SurfacePtr& s) {
                return s->id == it->first && s->source->kind == SourceKind::Fractal;
            });
        }
        it = keep ? std::next(it) : pictures_.erase(it);
    }
}

void OutputView::stepGenerators() {
    const double now = clock_.elapsed() / 1000.0;
    if (generatorsDirty_ && scene_) {
        generators_.syncScene(*scene_, now);
        generatorsDirty_ = false;
    }
    audio_ = audioFeed_ ? audioFeed_() : AudioFrame{};
    const auto result = generators_.frame(now, audio_.generators, audio_.soundtrackError);
    framesDrawnHere_ += static_cast<long>(result.drawn.size());
    if (result.picturesChanged) {
        generators_.registerPictures(pictures_);
        syncedSurfaces_.clear();
        if (scene_) syncCompositor();
    }
    for (const auto& id : result.drawn) compositor_.markFrameAvailable(id);
    enginePool_.trimIdle();
}

void OutputView::resizeEvent(QResizeEvent* event) {
    // Qt draws a frame from inside a resize, and the repaint that the resize
    // schedules draws another before the first is ever shown: a whole
    // output's worth of work for nothing, at start and on every resize.
    inResize_ = true;
    QOpenGLWidget::resizeEvent(event);
    inResize_ = false;
}

void OutputView::paintGL() {
    if (failed_) return;
    if (inResize_) {
        update(); // the frame that will be shown
        return;
    }
    painted_ = true;
    const bool traced = startupTrace::enabled() && compositor_.getStats().renderCount == 0;
    bool generatorsNeedFrames = false;
    if (generatorThread_) {
        generatorThread_->setInterfaceDrawing(true);
        // The generators draw this display frame on their thread; their
        // report asks for the next one.
        requestGeneratorFrame();
    } else {
        stepGenerators();
        generatorsNeedFrames = generators_.wantsFrames() || (audio_.generators && generators_.hasLoops());
    }
    if (traced) startupTrace::mark(generatorThread_ ? "générateurs demandés" : "générateurs dessinés");
    const bool effectsNeedFrames = driveEffects();
    // Animated generators drawn here, and sound driving generators or
    // effects, keep the display-frame clock running.
    if (generatorsNeedFrames || effectsNeedFrames) QTimer::singleShot(0, this, [this] { update(); });
    try {
        compositor_.render(defaultFramebufferObject());
        if (traced) startupTrace::mark("sortie rendue");
    } catch (const RenderError& e) {
        failed_ = true;
        const QString message = QString::fromUtf8(e.what());
        QTimer::singleShot(0, this, [this, message] { emit renderFailed(message); });
    }
}

bool OutputView::driveEffects() {
    if (!effectsListen_ || !audio_.source) {
        if (effectsDriven_) {
            compositor_.setAudioLevel(0.0);
            compositor_.setAudioHit(0.0);
            effectsDriven_ = false;
        }
        return false;
    }
    const AudioFeatures* f = audio_.effects;
    compositor_.setAudioLevel(f ? 0.6 * f->bass + 0.6 * f->kick : 0.0);
    compositor_.setAudioHit(f ? std::max({f->kick, f->snare, f->hat}) : 0.0);
    effectsDriven_ = true;
    return true;
}

void OutputView::setAudioFeed(std::function<AudioFrame()> feed) {
    audioFeed_ = std::move(feed);
    update();
}

void OutputView::reportFailure(const std::string& surfaceId, const QString& message) {
    if (!scene_) return;
    // A missing file is not a failure of the file: its row and the banner
    // already name it, and it is found again with "Rechercher…".
    for (const auto& s : scene_->surfaces) {
        if (s->id == surfaceId && sourceFileMissing(*s->source)) return;
    }
    if (!failures_.report(*scene_, surfaceId, message)) return;
    emit mediaError(surfaceName(surfaceId), message);
    emit mediaFailuresChanged({});
}

QString OutputView::surfaceName(const std::string& id) const {
    if (scene_) {
        for (const auto& s : scene_->surfaces) {
            if (s->id == id) return QString::fromStdString(s->name);
        }
    }
    return {};
}

std::optional<QSize> OutputView::naturalSize(const std::string& surfaceId) const {
    const auto it = naturalSizes_.find(surfaceId);
    if (it == naturalSizes_.end()) return playback_->naturalSize(surfaceId);
    return it->second;
}

void OutputView::setScene(const ScenePtr& scene, bool calibrationGrid) {
    scene_ = scene;
    if (const QStringList gone = failures_.sync(*scene); !gone.isEmpty()) emit mediaFailuresChanged(gone);
    effectsListen_ = std::any_of(scene->surfaces.begin(), scene->surfaces.end(), [](const SurfacePtr& s) {
        return (s->effects.outline > 0 && s->effects.outlineAudio > 0) || s->effects.glitchAudio > 0;
    });
    grid_ = calibrationGrid;
    syncLoaders(*scene);
    playback_->setScene(*scene);
    if (generatorThread_) {
        // Before the first paint no frame of the window's can be waiting.
        if (painted_) generatorThread_->setInterfaceDrawing(true);
        dropStaleGeneratorPictures();
        generatorThread_->setScene(scene, clock_.elapsed() / 1000.0);
        if (drawsBeforePaint_ && !painted_) requestGeneratorFrame();
    }
    syncCompositor();
    generatorsDirty_ = true;
    update();
}

void OutputView::syncCompositor() {
    const Scene& scene = *scene_;
    if (scene.surfaces != syncedSurfaces_ || scene.activeSurfaceId != syncedActive_) {
        compositor_.syncSurfaces(surfaceUpdatesFor(scene, pictures_, masks_));
        syncedSurfaces_ = scene.surfaces;
        syncedActive_ = scene.activeSurfaceId;
    }
    if (!zonesSynced_ || scene.masks != syncedZones_) {
        compositor_.setMaskZones(zoneSpecsFor(scene));
        syncedZones_ = scene.masks;
        zonesSynced_ = true;
    }
    compositor_.setCalibrationGrid(grid_);
}

void OutputView::setPlaying(bool playing) { playback_->setPlaying(playing); }
void OutputView::setTimelineVideo(const std::optional<std::string>& id) { playback_->setTimelineVideo(id); }
void OutputView::seekVideo(const std::string& id, double seconds) { playback_->seekVideo(id, seconds); }
void OutputView::rewindVideos() { playback_->rewindVideos(); }
void OutputView::followPosition(double position, bool seekAll, double fps, double dt) {
    playback_->followPosition(position, seekAll, fps, dt);
}
std::optional<double> OutputView::videoTime(const std::string& id) const { return playback_->videoTime(id); }
std::optional<double> OutputView::videoDuration(const std::string& id) const { return playback_->videoDuration(id); }
double OutputView::soundtrackTime() const { return playback_->soundtrackTime(); }
bool OutputView::soundtrackPaused() const { return playback_->soundtrackPaused(); }

void OutputView::syncLoaders(const Scene& scene) {
    std::map<std::string, std::string> wantedPictures;
    std::map<std::string, std::string> wantedMasks;
    for (const auto& s : scene.surfaces) {
        if (s->source->kind == SourceKind::Image) wantedPictures[s->id] = s->source->path;
        if (s->mask && s->mask->kind == MaskKind::File) wantedMasks[s->id] = s->mask->path;
    }
    auto reconcile = [this](std::map<std::string, Loader>& loaders, PictureRegistry& registry,
                            const std::map<std::string, std::string>& wanted, ImageLoader::Role role) {
        for (auto it = loaders.begin(); it != loaders.end();) {
            const auto w = wanted.find(it->first);
            if (w != wanted.end() && w->second == it->second.path) {
                ++it;
                continue;
            }
            // Path changed or the surface no longer needs it: cancel and forget.
            registry.erase(it->first);
            if (role == ImageLoader::Role::Picture) naturalSizes_.erase(it->first);
            it = loaders.erase(it);
            syncedSurfaces_.clear(); // the render sources changed
        }
        for (const auto& [id, path] : wanted) {
            if (loaders.count(id)) continue;
            Loader entry;
            entry.path = path;
            entry.loader = std::make_unique<ImageLoader>(role, [this] { return maxTextureSize(); });
            ImageLoader* loader = entry.loader.get();
            const std::string surfaceId = id;
            connect(loader, &ImageLoader::loaded, this, [this, surfaceId, role, &registry](const QImage& image) {
                registry[surfaceId] = std::make_shared<ImagePicture>(image);
                if (role == ImageLoader::Role::Picture) naturalSizes_[surfaceId] = image.size();
                syncedSurfaces_.clear();
                if (scene_) syncCompositor();
            });
            connect(loader, &ImageLoader::naturalSize, this, [this, surfaceId, role](int w, int h) {
                if (role == ImageLoader::Role::Picture) emit naturalSizeKnown(QString::fromStdString(surfaceId), w, h);
            });
            connect(loader, &ImageLoader::error, this, [this, surfaceId, role, &registry](const QString& message) {
                // A size warning comes after the picture was taken: not a failure.
                if (role == ImageLoader::Role::Picture && !registry.count(surfaceId)) {
                    reportFailure(surfaceId, message);
                } else {
                    emit mediaError(surfaceName(surfaceId), message);
                }
            });
            loaders.emplace(id, std::move(entry));
            loader->setPath(QString::fromStdString(path));
        }
    };
    reconcile(pictureLoaders_, pictures_, wantedPictures, ImageLoader::Role::Picture);
    reconcile(maskLoaders_, masks_, wantedMasks, ImageLoader::Role::Mask);
}

} // namespace velmora
