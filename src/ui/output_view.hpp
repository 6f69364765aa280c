#pragma once

// The output area: the compositor on the window's OpenGL context, fed from
// the scene, with one image loader per image surface and one mask loader per
// file mask. The generator surfaces are drawn on the render thread of a
// GeneratorThread, whose context shares textures with this widget's.
//
// Threading: interface thread only. Loader results and the generators'
// reports arrive as queued calls.

#include "fractal/engine/fractal_engine_pool.hpp"
#include "fractal/engine/fractal_surfaces.hpp"
#include "fractal/engine/generator_thread.hpp"
#include "media/image_loader.hpp"
#include "render/compositor.hpp"
#include "render/scene_render_input.hpp"
#include "scene/records.hpp"
#include "ui/media_failures.hpp"
#include "ui/playback_host.hpp"

#include <QElapsedTimer>
#include <QOpenGLWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmora {

class OutputView : public QOpenGLWidget {
    Q_OBJECT
public:
    // Where the generators draw. On the interface thread is the old way, kept
    // for the benchmark that compares both; the window also falls back to it
    // when no context sharing textures with its own can be made.
    enum class GeneratorDrawing { RenderThread, InterfaceThread };

    explicit OutputView(QWidget* parent = nullptr, GeneratorDrawing drawing = GeneratorDrawing::RenderThread);
    // Stops the render thread first: a frame being drawn is finished, then
    // the thread's context goes with everything made in it.
    ~OutputView() override;

    // The scene to show, and whether the calibration grid is on.
    void setScene(const ScenePtr& scene, bool calibrationGrid);

    Compositor& compositor() { return compositor_; }
    // The compositor's counters for the diagnostics read-out; none while no
    // OpenGL context works (before the first paint, during a context change,
    // after a failure).
    std::optional<CompositorStats> compositorStats() const;
    // Device pixels of the output (0 × 0 before the first layout).
    QSize outputPixelSize() const { return pixelSize_; }
    const PictureRegistry& pictures() const { return pictures_; }
    // Natural sizes of the decoded pictures by surface id.
    std::optional<QSize> naturalSize(const std::string& surfaceId) const;

    // Drops the GL context and builds everything again, as when the window
    // moves to another screen.
    void rebuildContext();

    GeneratorDrawing generatorDrawing() const { return drawing_; }
    // At start, so the restored scene's first picture comes with its
    // generators: the render thread makes its context at once and draws the
    // scene's first frames in it, beside the window's construction...
    void startGeneratorsEarly();
    // ...called before the window is shown, that context becomes the one
    // the window's contexts share with (nothing when the render thread could
    // not make it: the generators start with the output's context)...
    void offerGeneratorContext();
    // ...and before the output is first shown, waits (at most `wait`) for
    // those frames and takes them in, so they are in its first paint.
    void takeFirstGeneratorFrame(std::chrono::milliseconds wait);
    // Generator frames drawn since the start, all surfaces together.
    long generatorFramesDrawn() const;
    // The render thread (null when the generators draw on this thread), for
    // the tests that catch it in the middle of a frame.
    GeneratorThread* generatorThread() { return generatorThread_.get(); }

    // ---- sound ----
    // The features of one display frame: what the generators shape (null
    // without audio) and what drives the image effects (null while the
    // soundtrack is paused or nothing is heard); `source` says whether the
    // scene has an audio source at all; `soundtrackError`, why there are
    // none when the soundtrack's analysis failed (each generator surface
    // reports it). One record serves every consumer of the frame.
    struct AudioFrame {
        const AudioFeatures* generators = nullptr;
        const AudioFeatures* effects = nullptr;
        bool source = false;
        std::string soundtrackError;
    };
    // Asked once per display frame; empty: no audio.
    void setAudioFeed(std::function<AudioFrame()> feed);
    // The last frame's feed, for tests: the record each consumer got.
    const AudioFrame& lastAudioFrame() const { return audio_; }

    // ---- playback ----
    // The global flag: plays or pauses every video and the soundtrack together.
    void setPlaying(bool playing);
    // The video whose position the timeline shows. Only its player reports
    // videoTimeChanged (at most every 250 ms while playing, and after each
    // finished seek) and videoDurationChanged.
    void setTimelineVideo(const std::optional<std::string>& surfaceId);
    // Exact seek: the frame of `seconds` is shown once it is decoded.
    void seekVideo(const std::string& surfaceId, double seconds);
    // Stop: every video back to 0; the soundtrack stays where it is.
    void rewindVideos();
    // Every video follows an outside clock (PlaybackHost::followPosition).
    void followPosition(double position, bool seekAll, double fps, double dt);
    // The player's current time, and its duration once known.
    std::optional<double> videoTime(const std::string& surfaceId) const;
    std::optional<double> videoDuration(const std::string& surfaceId) const;
    // The soundtrack's clock in seconds (from the samples actually played),
    // and whether it is paused (also when there is no soundtrack).
    double soundtrackTime() const;
    bool soundtrackPaused() const;
    // The surfaces whose video or picture file failed, while that lasts.
    const MediaFailureMap& mediaFailures() const { return failures_.all(); }

signals:
    void mediaError(const QString& surfaceName, const QString& message);
    // A surface's file failed, or failures went with their cause (`gone`:
    // the banner texts they had).
    void mediaFailuresChanged(const QStringList& gone);
    void naturalSizeKnown(const QString& surfaceId, int width, int height);
    void videoTimeChanged(const QString& surfaceId, double seconds);
    void videoDurationChanged(const QString& surfaceId, double seconds);
    void outputSizeChanged(QSize devicePixels);
    // The output could not be drawn at all (no OpenGL 3.3, a shader failure).
    void renderFailed(const QString& message);
    // Once per drawn frame, after the swap.
    void frameDrawn();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Loader {
        std::unique_ptr<ImageLoader> loader;
        std::string path;
    };
    void syncLoaders(const Scene& scene);
    void syncCompositor();
    void onContextAboutToBeDestroyed();
    void stepGenerators();
    void onGeneratorReport(const GeneratorThread::Report& report);
    void requestGeneratorFrame();
    void dropStaleGeneratorPictures();
    void drawGeneratorsHere();
    // Outline boost and glitch hit from this frame's sound; true while they
    // need further frames.
    bool driveEffects();
    std::optional<int> maxTextureSize() const;
    QString surfaceName(const std::string& id) const;
    // A video's or picture's failure: kept and shown while its surface still
    // shows that file, dropped when it does not (a late report).
    void reportFailure(const std::string& surfaceId, const QString& message);

    Compositor compositor_;
    QElapsedTimer clock_;
    GeneratorDrawing drawing_;
    std::uint64_t seed_;
    // The generators on their thread...
    std::unique_ptr<GeneratorThread> generatorThread_;
    bool generatorLoops_ = false; // the last report: some surface shows a generator
    // ...or, drawing on this thread, in this widget's context inside paintGL.
    FractalEnginePool enginePool_;
    FractalSurfaces generators_;
    bool generatorsDirty_ = true;
    long framesDrawnHere_ = 0;
    ScenePtr scene_;
    bool grid_ = false;
    std::vector<SurfacePtr> syncedSurfaces_;
    std::optional<std::string> syncedActive_;
    std::vector<ZonePtr> syncedZones_;
    bool zonesSynced_ = false;
    std::map<std::string, Loader> pictureLoaders_;
    MediaFailures failures_;
    std::map<std::string, Loader> maskLoaders_;
    PictureRegistry pictures_;
    PictureRegistry masks_;
    // After the registries: players register their pictures there.
    std::unique_ptr<PlaybackHost> playback_;
    std::map<std::string, QSize> naturalSizes_;
    QSize pixelSize_;
    bool glReady_ = false;
    bool failed_ = false;
    bool inResize_ = false;
    bool painted_ = false;        // a frame was drawn (or begun) in paintGL
    bool drawsBeforePaint_ = false; // the render thread draws before the output has a context
    std::function<AudioFrame()> audioFeed_;
    AudioFrame audio_;
    bool effectsListen_ = false; // some surface's outline or glitch follows the sound
    bool effectsDriven_ = false;
    QMetaObject::Connection contextConnection_;
};

} // namespace velmora
