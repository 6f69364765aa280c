#pragma once

// The generator surfaces of the window's output, drawn on a thread of their
// own so that a slow generator never holds up a key, a click or a drag.
//
// The render thread owns an OpenGL context that shares textures with the
// output's, and in it the engines' pool and the FractalSurfaces (frame loops,
// CPU simulations, engines). Engines hand frames over with the fenced
// hand-over of FractalPicture: the compositor samples the latest complete
// frame, never one being drawn. The frame loops keep their rules (a still
// generator draws once then nothing, animated ones every display frame they
// can, steps clamped); a display frame that comes while the thread is still
// drawing replaces any earlier one waiting, so a generator that cannot keep
// up drops frames.
//
// Per display frame the output:
//   1. setScene(scene, now) whenever it has a new scene record;
//   2. requestFrame(now, features) once, with the frame's audio features;
//   3. on each report (Hooks::frameDone, on the interface thread): registers
//      the pictures when they changed, calls markFrameAvailable for the drawn
//      surfaces, and asks for another display frame while the report says
//      the generators want one (or sound drives them).
// When its context is replaced (a move to another screen, a rebuild), the
// output calls attach() again from initializeGL: the thread then draws in a
// new context sharing with the new one, and every surface draws again.
//
// At start, the thread can make its context before the window has one
// (startContextEarly, then offerShareGroup before the window is shown): that
// context becomes the application's share context, which the window's
// contexts join when they are made, so the generators draw the first scene
// while the window is still coming up, and the first attach() keeps drawing
// in it.
//
// Threading: every public function, and the destructor, on the interface
// thread. Scene records cross as shared immutable values and audio features
// as copies; reports and errors (the French start-up message included) come
// back as queued calls on the interface thread, and none arrives once the
// destructor has begun. The render thread's GL objects are its own but the
// target textures, which only the compositor reads, through FractalPicture.

#include "audio/audio_features.hpp"
#include "fractal/engine/fractal_picture.hpp"
#include "scene/records.hpp"

#include <QObject>
#include <QOffscreenSurface>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QOpenGLContext;
class QThread;

namespace velmora {

class GeneratorThread : public QObject {
    Q_OBJECT
public:
    // What one drawn display frame gave.
    struct Report {
        std::vector<std::string> drawn; // surfaces with a new frame: markFrameAvailable
        // Every generator surface's picture by surface id, when the set changed.
        std::optional<std::map<std::string, std::shared_ptr<FractalPicture>>> pictures;
        bool wantsFrames = false; // some loop would draw on the next display frame even without audio
        bool hasLoops = false;    // some surface shows a generator
    };
    struct Hooks {
        std::function<void(const Report&)> frameDone;
        std::function<void(const std::string& surfaceName, const std::string& message)> error;
        // The render context given by attach() cannot be made current:
        // nothing will be drawn on the thread.
        std::function<void()> contextFailed;
    };

    // `seed` starts the simulations, as FractalSurfaces's.
    GeneratorThread(Hooks hooks, std::uint64_t seed, QObject* parent = nullptr);
    // Stops the thread (requestStop), waits for it, and every GL object of
    // the render context is freed with it.
    ~GeneratorThread() override;
    GeneratorThread(const GeneratorThread&) = delete;
    GeneratorThread& operator=(const GeneratorThread&) = delete;

    // The output's context, current on this thread, is new (the first or a
    // replacement): the render thread moves to a context sharing its
    // textures. False when no such context can be made; nothing is drawn then.
    bool attach(QOpenGLContext& outputContext);

    // Makes the render thread's context now, on that thread, in a share
    // group of its own. Creating the first context loads the driver: that
    // happens beside whatever the interface thread does meanwhile.
    void startContextEarly();
    // Waits (at most `wait`) for that context and makes it the application's
    // share context, the one every window context made afterwards shares
    // with. False when it could not be made, or the application has one
    // already: attach() then makes the render context as without it. Call
    // before the window that will hold the output is shown; the frames asked
    // for from then on are drawn before the output has a context.
    bool offerShareGroup(std::chrono::milliseconds wait);
    // Waits (at most `wait`) until the first drawn display frame's report is
    // queued; false when none came (or the early context failed).
    bool waitForFirstReport(std::chrono::milliseconds wait);

    void setScene(ScenePtr scene, double nowSeconds);
    // One display frame at `nowSeconds`; `features` (null: no audio) and
    // `soundtrackError` (as FractalFrameLoop::frame) are copied.
    void requestFrame(double nowSeconds, const AudioFeatures* features, std::string_view soundtrackError = {});

    // The window is drawing a frame (from a scene change or its first paint
    // to the swap): the render thread holds its next band, or its next
    // engine's frame, until the window's frame is done, kInterfaceFirstMs at
    // most from that frame's start, so a key's frame is not queued behind a
    // generator's. Without a GPU the two share one rasteriser, which works
    // through one context's commands at a time.
    void setInterfaceDrawing(bool drawing);
    static constexpr int kInterfaceFirstMs = 100;

    // Asks the thread to end without waiting for it: a frame being drawn is
    // left at its next band or engine, unfinished (quitting must not wait
    // for pictures nobody will see). Whatever is torn down meanwhile runs
    // beside the thread's own ending; the destructor then waits for the rest.
    void requestStop();
    // The thread has ended (after requestStop).
    bool hasEnded() const;

    // Generator frames drawn since the start, all surfaces together.
    long framesDrawn() const;

    // For the tests: called on the render thread just before each display
    // frame is stepped and drawn.
    void setFrameStartHook(std::function<void()> hook);

private:
    struct Inbox {
        bool makeOwnContext = false;
        std::unique_ptr<QOpenGLContext> context; // to move to
        ScenePtr scene;
        double sceneNow = 0.0;
        bool hasFrame = false;
        double frameNow = 0.0;
        std::optional<AudioFeatures> features;
        std::string soundtrackError;
    };

    void run();
    void waitForInterface();
    bool hasWork() const;
    void post(std::function<void()> call);

    Hooks hooks_;
    std::uint64_t seed_;
    QOffscreenSurface surface_;
    std::unique_ptr<QThread> thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Inbox inbox_;
    bool stop_ = false;
    bool interfaceDrawing_ = false;
    // The context startContextEarly() asked for: the thread's, kept until the
    // thread ends, since it may be the application's share context.
    enum class OwnContext { NotAsked, Pending, Made, Failed } ownState_ = OwnContext::NotAsked;
    QOpenGLContext* ownContext_ = nullptr;
    std::condition_variable ownReady_;
    bool offered_ = false;  // ownContext_ is the application's share context
    bool attached_ = false; // attach() was called once
    std::chrono::steady_clock::time_point interfaceSince_;
    std::condition_variable interfaceDone_;
    long framesDrawn_ = 0;
    long reportsPosted_ = 0;
    std::condition_variable reported_;
    std::function<void()> frameStartHook_;
};

} // namespace velmora
