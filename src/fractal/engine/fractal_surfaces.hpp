#pragma once

// The generator surfaces of one output: a frame loop per surface whose
// source is a generator, kept in step with the scene, and their pictures in
// the output's picture registry. The window's output view and
// velmora-cli render both drive their generators through this.
//
// Per display frame the host:
//   1. syncScene(scene, now) whenever it has a new scene record (cheap when
//      nothing changed; no GL);
//   2. frame(now, rawFeatures) with the output's context current;
//   3. if the result says picturesChanged: registerPictures(registry) and
//      syncSurfaces on the compositor (surfaceUpdatesFor);
//   4. markFrameAvailable(id) for every id in the result's `drawn`;
//   5. asks for another display frame while wantsFrames() (or audio drives
//      the surfaces).
// Before the context goes away: endAll() or the pool's contextLost(true);
// after a new context: the pool's contextRestored(), and every loop draws
// again on its next frame.
//
// Threading: the engines' thread only: the interface thread of velmora-cli
// (and of the window when it draws its generators itself), or the render
// thread of GeneratorThread. Pictures put in a registry are then read by the
// compositor's thread as FractalPicture says.

#include "fractal/engine/fractal_frame_loop.hpp"
#include "render/scene_render_input.hpp"
#include "scene/records.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class FractalSurfaces {
public:
    // `seed` starts every surface's simulations (mixed with its id), so the
    // same scene stepped the same way gives the same pictures.
    FractalSurfaces(FractalEnginePool& pool, FractalFrameLoop::ErrorCallback onError, std::uint64_t seed = 1);
    ~FractalSurfaces(); // endAll()
    FractalSurfaces(const FractalSurfaces&) = delete;
    FractalSurfaces& operator=(const FractalSurfaces&) = delete;

    // Starts a loop (clock origin `nowSeconds`) for each surface that became
    // a generator, ends the loops of surfaces that went away or stopped being
    // one, and hands every loop its latest record, the scene's zones and its
    // corners and mask. Ending a loop releases its
    // engine: call with the context current when engines may be released.
    void syncScene(const Scene& scene, double nowSeconds);

    struct FrameResult {
        std::vector<std::string> drawn; // surface ids with a new frame: markFrameAvailable
        bool picturesChanged = false;   // register the pictures again and synchronise
    };
    // `soundtrackError`: as FractalFrameLoop::frame.
    FrameResult frame(double nowSeconds, const AudioFeatures* rawFeatures, std::string_view soundtrackError = {});

    // Steps every loop's simulations at fromSeconds + k x step up to (and not
    // including) `untilSeconds`, without drawing; a frame() at untilSeconds
    // then draws the last step.
    void advance(double fromSeconds, double untilSeconds, double step);

    // Puts each generator surface's picture into `registry` under its
    // surface id, and removes entries of surfaces that no longer show one.
    void registerPictures(PictureRegistry& registry);

    bool wantsFrames() const;
    // Whether any surface shows a generator (sound then drives every frame).
    bool hasLoops() const { return !loops_.empty(); }
    void endAll();

    const FractalFrameLoop* loop(const std::string& surfaceId) const;

private:
    FractalEnginePool& pool_;
    FractalFrameLoop::ErrorCallback onError_;
    std::uint64_t seed_;
    std::map<std::string, std::unique_ptr<FractalFrameLoop>> loops_;
    std::vector<std::string> released_; // ids whose picture must leave the registry
    bool picturesChanged_ = false;
};

} // namespace velmora
