#include "fractal/engine/generator_thread.hpp"

#include "fractal/engine/fractal_engine_pool.hpp"
#include "fractal/engine/fractal_surfaces.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QThread>

#include <chrono>

// The setter behind QOpenGLContext::globalShareContext(): exported by QtGui
// (it is how Qt's web engine shares its textures) but declared only in its
// private headers.
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace velmora {

namespace {

// Thrown between two bands of a frame once the thread is asked to stop.
struct Stopping {};

} // namespace

GeneratorThread::GeneratorThread(Hooks hooks, std::uint64_t seed, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), seed_(seed) {
    thread_.reset(QThread::create([this] { run(); }));
    thread_->setObjectName(QStringLiteral("velmora-generators"));
    thread_->start();
}

GeneratorThread::~GeneratorThread() {
    requestStop();
    thread_->wait();
}

void GeneratorThread::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // No context made from now on may join a group whose first context
        // is about to go.
        if (offered_ && QOpenGLContext::globalShareContext() == ownContext_) qt_gl_set_global_share_context(nullptr);
    }
    wake_.notify_all();
    interfaceDone_.notify_all();
}

bool GeneratorThread::hasEnded() const { return thread_->isFinished(); }

bool GeneratorThread::attach(QOpenGLContext& outputContext) {
    {
        std::unique_lock lock(mutex_);
        // The render thread may be making the offscreen surface this needs.
        ownReady_.wait(lock, [this] { return ownState_ != OwnContext::Pending; });
        const bool first = !std::exchange(attached_, true);
        // The output joined the render context's own group: the frames drawn
        // before it had a context are already in textures it can read.
        if (first && ownContext_ && QOpenGLContext::areSharing(ownContext_, &outputContext)) return true;
    }
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(outputContext.format());
    context->setShareContext(&outputContext);
    context->setScreen(outputContext.screen());
    if (!context->create() || !QOpenGLContext::areSharing(context.get(), &outputContext)) return false;
    if (!surface_.isValid()) {
        // Made here: an offscreen surface must be created on the interface
        // thread; the render thread only makes its contexts current on it.
        surface_.setFormat(context->format());
        surface_.setScreen(outputContext.screen());
        surface_.create();
        if (!surface_.isValid()) return false;
    }
    context->moveToThread(thread_.get());
    {
        std::lock_guard lock(mutex_);
        inbox_.context = std::move(context);
    }
    wake_.notify_all();
    return true;
}

void GeneratorThread::startContextEarly() {
    {
        std::lock_guard lock(mutex_);
        if (ownState_ != OwnContext::NotAsked || attached_) return;
        surface_.setFormat(QSurfaceFormat::defaultFormat());
        surface_.setScreen(QGuiApplication::primaryScreen());
        // Under X11 the surface is a pbuffer, which any thread may make: the
        // render thread does, since the first one loads the driver. Other
        // platforms may back it with a hidden window, which only the
        // interface thread may create.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            surface_.create();
            if (!surface_.isValid()) {
                ownState_ = OwnContext::Failed;
                return;
            }
        }
        ownState_ = OwnContext::Pending;
        inbox_.makeOwnContext = true;
    }
    wake_.notify_all();
}

bool GeneratorThread::offerShareGroup(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    ownReady_.wait_for(lock, wait, [this] { return ownState_ != OwnContext::Pending; });
    if (ownState_ != OwnContext::Made || offered_ || attached_ || QOpenGLContext::globalShareContext()) return false;
    qt_gl_set_global_share_context(ownContext_);
    offered_ = true;
    return true;
}

bool GeneratorThread::waitForFirstReport(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return reported_.wait_for(lock, wait, [this] { return reportsPosted_ > 0 || ownState_ == OwnContext::Failed; }) &&
           reportsPosted_ > 0;
}

void GeneratorThread::setScene(ScenePtr scene, double nowSeconds) {
    {
        std::lock_guard lock(mutex_);
        inbox_.scene = std::move(scene);
        inbox_.sceneNow = nowSeconds;
    }
    wake_.notify_all();
}

void GeneratorThread::requestFrame(double nowSeconds, const AudioFeatures* features, std::string_view soundtrackError) {
    {
        std::lock_guard lock(mutex_);
        // A frame still waiting is older than this one: it is dropped.
        inbox_.hasFrame = true;
        inbox_.frameNow = nowSeconds;
        inbox_.soundtrackError = soundtrackError;
        if (features) {
            inbox_.features = *features;
        } else {
            inbox_.features.reset();
        }
    }
    wake_.notify_all();
}

void GeneratorThread::setInterfaceDrawing(bool drawing) {
    {
        std::lock_guard lock(mutex_);
        if (drawing && !interfaceDrawing_) interfaceSince_ = std::chrono::steady_clock::now();
        interfaceDrawing_ = drawing;
    }
    if (!drawing) interfaceDone_.notify_all();
}

void GeneratorThread::waitForInterface() {
    std::unique_lock lock(mutex_);
    // Bounded from the frame's start: a frame that never reaches the screen
    // (a grab, a hidden window) holds the generators back once, not forever.
    interfaceDone_.wait_until(lock, interfaceSince_ + std::chrono::milliseconds(kInterfaceFirstMs),
                              [this] { return !interfaceDrawing_ || stop_; });
}

long GeneratorThread::framesDrawn() const {
    std::lock_guard lock(mutex_);
    return framesDrawn_;
}

void GeneratorThread::setFrameStartHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    frameStartHook_ = std::move(hook);
}

bool GeneratorThread::hasWork() const {
    return stop_ || inbox_.makeOwnContext || inbox_.context || inbox_.scene || inbox_.hasFrame;
}

void GeneratorThread::post(std::function<void()> call) {
    // Queued on this object: calls still pending when it is destroyed are
    // dropped with it.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void GeneratorThread::run() {
    FractalEnginePool pool;
    pool.setHandOff(HandOff::Fenced);
    // A stop leaves the frame being drawn between two bands or two engines:
    // the unwinding ends at the frame's call below.
    pool.setBetweenBands([this] {
        waitForInterface();
        std::lock_guard lock(mutex_);
        if (stop_) throw Stopping{};
    });
    FractalSurfaces surfaces(pool, [this](const std::string& name, const std::string& message) {
        post([this, name, message] {
            if (hooks_.error) hooks_.error(name, message);
        });
    }, seed_);
    // The context made at start, if asked for: kept to the end, as it may be
    // the application's share context.
    std::unique_ptr<QOpenGLContext> own;
    std::unique_ptr<QOpenGLContext> attached; // the latest made by attach()
    QOpenGLContext* context = nullptr;        // the one drawn in
    std::map<std::string, std::shared_ptr<FractalPicture>> shown; // last set reported

    for (;;) {
        Inbox in;
        std::function<void()> hook;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return hasWork(); });
            if (stop_) {
                // A context handed over but not taken yet is this thread's
                // to delete.
                in.context = std::move(inbox_.context);
                break;
            }
            in.makeOwnContext = std::exchange(inbox_.makeOwnContext, false);
            in.context = std::move(inbox_.context);
            in.scene = std::move(inbox_.scene);
            in.sceneNow = inbox_.sceneNow;
            in.hasFrame = std::exchange(inbox_.hasFrame, false);
            in.frameNow = inbox_.frameNow;
            in.features = std::move(inbox_.features);
            inbox_.features.reset();
            in.soundtrackError = inbox_.soundtrackError;
            inbox_.scene.reset();
            hook = frameStartHook_;
        }

        if (in.makeOwnContext) {
            if (!surface_.isValid()) surface_.create();
            own = std::make_unique<QOpenGLContext>();
            own->setFormat(surface_.requestedFormat());
            own->setScreen(surface_.screen());
            if (own->create() && own->makeCurrent(&surface_)) {
                context = own.get();
                // The group was made on this thread, and is deleted later
                // by whoever leaves it last: that deletion must reach a
                // thread that still runs events once this one has ended.
                own->shareGroup()->moveToThread(QCoreApplication::instance()->thread());
            } else {
                own.reset();
            }
            {
                std::lock_guard lock(mutex_);
                ownContext_ = own.get();
                ownState_ = own ? OwnContext::Made : OwnContext::Failed;
            }
            ownReady_.notify_all();
        }

        if (in.context) {
            // The output moved to a new context: what was made in the old
            // share group is freed there, and everything is made again in
            // the new one. Every surface then draws again.
            const bool hadContext = context != nullptr;
            if (context && context->makeCurrent(&surface_)) {
                pool.contextLost(true);
                context->doneCurrent();
            } else if (context) {
                pool.contextLost(false);
            }
            attached = std::move(in.context);
            context = attached.get();
            if (!context->makeCurrent(&surface_)) {
                attached.reset();
                context = nullptr;
                pool.contextLost(false);
                post([this] {
                    if (hooks_.contextFailed) hooks_.contextFailed();
                });
            } else if (hadContext) {
                try {
                    pool.contextRestored();
                } catch (const GeneratorError&) {
                    // The engines start again when their surfaces next draw.
                    pool.contextLost(false);
                }
            }
        }

        if (in.scene) surfaces.syncScene(*in.scene, in.sceneNow);
        if (!in.hasFrame || !context) continue;

        if (hook) hook();
        FractalSurfaces::FrameResult result;
        try {
            result = surfaces.frame(in.frameNow, in.features ? &*in.features : nullptr, in.soundtrackError);
        } catch (const Stopping&) {
            // As a stop found at the top of the loop: a context handed over
            // but not taken yet is this thread's to delete.
            std::lock_guard lock(mutex_);
            in.context = std::move(inbox_.context);
            break;
        }
        pool.trimIdle();

        Report report;
        report.drawn = result.drawn;
        if (result.picturesChanged) {
            PictureRegistry registry;
            surfaces.registerPictures(registry);
            std::map<std::string, std::shared_ptr<FractalPicture>> pictures;
            for (auto& [id, picture] : registry) pictures[id] = std::static_pointer_cast<FractalPicture>(picture);
            if (pictures != shown) {
                shown = pictures;
                report.pictures = std::move(pictures);
            }
        }
        report.wantsFrames = surfaces.wantsFrames();
        report.hasLoops = surfaces.hasLoops();
        post([this, report = std::move(report)] {
            if (hooks_.frameDone) hooks_.frameDone(report);
        });
        {
            std::lock_guard lock(mutex_);
            framesDrawn_ += static_cast<long>(result.drawn.size());
            ++reportsPosted_;
        }
        reported_.notify_all();
    }

    // Everything made in the render context goes with it.
    if (context && context->makeCurrent(&surface_)) {
        surfaces.endAll();
        pool.dispose();
        context->doneCurrent();
    } else {
        surfaces.endAll();
        pool.contextLost(false);
    }
    attached.reset();
    own.reset();
}

} // namespace velmora
