#pragma once

// The frame loop of one generator surface, stepped once per display frame:
// raw audio features -> the surface's FeatureShaper -> the beat trigger ->
// buildUniforms -> one frame drawn by the surface's engine, or none.
//
// Without audio, a still generator (one whose shader does not read the
// clock) draws once after each change of its generator id or settings and
// then nothing; animated generators, CPU-simulated families and any surface
// with audio features draw every frame.
//
// The CPU-simulated families (rain, ivy, ripple, storm, fire) keep two
// states each, one per layer, for the loop's whole life; each drawn frame
// steps the drawn families by the real time since the last drawn frame
// (at most kMaxFrameStep), around the scene's enabled zones seen from the
// surface's corners (and, for the fire, the surface's own shape mask).
//
// The host (the output view, or velmora-cli render):
//   - creates one loop per generator surface, with the clock origin;
//   - passes the latest surface record with setSurface() whenever it has one
//     (an unchanged record marks nothing), and the scene's zones with the
//     surface's corners, mask and warp mesh with setSurroundings();
//   - calls frame() once per display frame with the output's context
//     current, and the raw features of this instant (null without audio);
//     when the result says pictureChanged, registers picture() under the
//     surface id and synchronises the compositor; when it says drawn, calls
//     the compositor's markFrameAvailable(surface id);
//   - calls end() (context current) when the surface stops being a
//     generator or goes away, then unregisters the picture and gives the
//     compositor the source "none".
// Errors go to the error callback with the surface's name: the start-up
// failure once (three lines, in French), the failure of the soundtrack's
// analysis once per distinct message, a frame that cannot be drawn
// (e.g. "No shader registered for fractal "id"") every frame it is tried.
//
// Threading: the engines' thread only (the interface thread, or the render
// thread of GeneratorThread); the error callback is called there too.

#include "audio/feature_shaper.hpp"
#include "fractal/engine/fractal_engine_pool.hpp"
#include "fractal/local/local_simulations.hpp"
#include "scene/fractal_params.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The first two lines of the start-up failure; the third is the error's text.
inline constexpr const char* kEngineStartFailedLine = "Impossible d'initialiser le moteur de fractales.";
inline constexpr const char* kEngineUnavailableLine =
    "OpenGL 3.3 n'est pas disponible dans cette fenêtre. Mettez à jour le pilote de votre carte graphique et "
    "Windows, puis relancez Velmora. Les images, vidéos et couleurs continuent de fonctionner.";

// Palettes the beat trigger steps through.
inline constexpr int kTriggerPaletteCount = 7;
// Longest step handed to the simulations, in seconds.
inline constexpr double kMaxFrameStep = 0.05;

class FractalFrameLoop {
public:
    using ErrorCallback = std::function<void(const std::string& surfaceName, const std::string& message)>;

    struct FrameResult {
        bool drawn = false;          // the picture holds a new frame: markFrameAvailable
        bool pictureChanged = false; // the picture element appeared or went: register it again
    };

    // `startSeconds` is the clock origin: the generator's time is
    // (now - start) x speed. `seed` starts the simulations' random numbers.
    FractalFrameLoop(FractalEnginePool& pool, std::string surfaceId, double startSeconds, ErrorCallback onError,
                     std::uint64_t seed = 1);
    ~FractalFrameLoop(); // end()
    FractalFrameLoop(const FractalFrameLoop&) = delete;
    FractalFrameLoop& operator=(const FractalFrameLoop&) = delete;

    // The latest record of the surface. A different generator id or
    // settings marks the loop dirty.
    void setSurface(std::string surfaceName, std::string generatorId, const FractalParams& params);

    // What the simulations run into: the scene's zones (enabled ones count),
    // the surface's corners, its mask and its warp mesh (null: none).
    // Cheap when nothing changed.
    void setSurroundings(const std::vector<ZonePtr>& zones, const SurfacePoints& corners,
                         std::shared_ptr<const SurfaceMask> mask, std::shared_ptr<const WarpMesh> warp = nullptr);

    // Whether the next display frame would draw even without audio: the
    // loop is dirty, or draws a generator that moves by itself. The host
    // keeps its display-frame clock running while some loop wants frames
    // (or audio drives the surfaces).
    bool wantsFrames() const;

    // One display frame at `nowSeconds` (same clock as the origin).
    // `soundtrackError`: why there are no features, when the soundtrack's
    // analysis failed (empty otherwise); the generator draws on without
    // sound.
    FrameResult frame(double nowSeconds, const AudioFeatures* rawFeatures, std::string_view soundtrackError = {});

    // Everything a frame at `nowSeconds` does but the drawing: the
    // simulations step as if the frame had been drawn. How velmora-cli
    // brings a picture to a given instant in reproducible steps.
    void advance(double nowSeconds, const AudioFeatures* rawFeatures);

    // The engine's picture, null before the engine arrived, after a start-up
    // failure and after end().
    std::shared_ptr<PictureElement> picture() const;

    // Gives the engine back to the pool. Nothing is drawn afterwards.
    void end();

    bool isDirty() const { return dirty_; }
    bool hasFailed() const { return failed_; }
    // The step of the last drawn frame, clamped to [0, kMaxFrameStep].
    double lastStep() const { return lastStep_; }
    long drawnFrames() const { return drawnFrames_; }
    const FractalEngine* engine() const { return engine_; }

private:
    FrameResult run(double now, const AudioFeatures* rawFeatures, bool draw);

    FractalEnginePool& pool_;
    std::string surfaceId_;
    std::string surfaceName_;
    std::string generatorId_;
    FractalParams params_;
    bool hasSurface_ = false;
    ErrorCallback onError_;
    FeatureShaper shaper_;
    LocalSimulations simulations_;
    std::vector<ZonePtr> zones_;
    SimulationSurroundings surroundings_;
    FractalEngine* engine_ = nullptr;
    double start_ = 0.0;
    double lastDrawn_ = 0.0;
    double lastStep_ = 0.0;
    long drawnFrames_ = 0;
    bool dirty_ = true;
    bool failed_ = false;
    bool ended_ = false;
    std::vector<std::string> reportedSoundtrackErrors_;
};

} // namespace velmora
