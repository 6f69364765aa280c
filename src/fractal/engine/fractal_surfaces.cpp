/*
 * Keeps a frame loop for each generator surface, in a map ordered by surface id, and carries
 * changes of their pictures to a registry in two steps. syncScene, frame and endAll record what
 * changed in released_ and picturesChanged_; registerPictures applies it and clears both. Until
 * that call, every frame result goes on reporting the change, so a host that puts the registration
 * off loses nothing.
 */
#include "fractal/engine/fractal_surfaces.hpp"

#include <set>

namespace velmora {

FractalSurfaces::FractalSurfaces(FractalEnginePool& pool, FractalFrameLoop::ErrorCallback onError,
                                 std::uint64_t seed)
    : pool_(pool), onError_(std::move(onError)), seed_(seed) {}

FractalSurfaces::~FractalSurfaces() { endAll(); }

void FractalSurfaces::syncScene(const Scene& scene, double nowSeconds) {
    std::set<std::string> generators;
    for (const auto& s : scene.surfaces) {
        if (s->source->kind != SourceKind::Fractal) continue;
        generators.insert(s->id);
        // Indexing inserts a null pointer for an id not seen before, which is how a new generator
        // is told from a running one. A running loop keeps its clock origin and seed.
        auto& loop = loops_[s->id];
        if (!loop) {
            loop = std::make_unique<FractalFrameLoop>(pool_, s->id, nowSeconds, onError_,
                                                      simulationSeed(seed_, s->id));
        }
        loop->setSurface(s->name, s->source->fractalId, s->source->params);
        loop->setSurroundings(scene.masks, s->points, s->mask, s->warp);
    }
    for (auto it = loops_.begin(); it != loops_.end();) {
        if (generators.count(it->first)) {
            ++it;
            continue;
        }
        // Asked before end() releases the loop's engine. The id is copied on the next line because
        // erase destroys the key.
        if (it->second->picture()) picturesChanged_ = true;
        released_.push_back(it->first);
        it->second->end();
        it = loops_.erase(it);
    }
}

FractalSurfaces::FrameResult FractalSurfaces::frame(double nowSeconds, const AudioFeatures* rawFeatures,
                                                   std::string_view soundtrackError) {
    FrameResult result;
    for (auto& [id, loop] : loops_) {
        const auto step = loop->frame(nowSeconds, rawFeatures, soundtrackError);
        if (step.pictureChanged) picturesChanged_ = true;
        if (step.drawn) result.drawn.push_back(id);
    }
    result.picturesChanged = picturesChanged_;
    return result;
}

void FractalSurfaces::advance(double fromSeconds, double untilSeconds, double step) {
    // Written as a negation so that NaN is refused too; a zero or negative step might never reach
    // the end.
    if (!(step > 0.0)) return;
    for (long k = 1;; ++k) {
        // Multiplied from the start rather than summed, so rounding errors do not build up.
        const double now = fromSeconds + static_cast<double>(k) * step;
        // The margin of a millionth of a step keeps rounding from letting the end itself through:
        // from 0 until 1 by 0.25 steps at 0.25, 0.5 and 0.75, and leaves 1.0 to frame().
        if (now >= untilSeconds - step * 1e-6) break;
        for (auto& [id, loop] : loops_) loop->advance(now, nullptr);
    }
}

void FractalSurfaces::registerPictures(PictureRegistry& registry) {
    // Removals come first: an id that was released and has since become a generator again is put
    // back by the second loop.
    for (const auto& id : released_) {
        const auto it = registry.find(id);
        // Only our own picture: the surface may show an image by now.
        if (it != registry.end() && std::dynamic_pointer_cast<FractalPicture>(it->second)) registry.erase(it);
    }
    for (const auto& [id, loop] : loops_) {
        if (auto picture = loop->picture()) {
            registry[id] = std::move(picture);
        } else if (const auto it = registry.find(id);
                   it != registry.end() && std::dynamic_pointer_cast<FractalPicture>(it->second)) {
            registry.erase(it);
        }
    }
    released_.clear();
    picturesChanged_ = false;
}

bool FractalSurfaces::wantsFrames() const {
    for (const auto& [id, loop] : loops_) {
        if (loop->wantsFrames()) return true;
    }
    return false;
}

void FractalSurfaces::endAll() {
    for (auto& [id, loop] : loops_) {
        if (loop->picture()) picturesChanged_ = true;
        // A second call finds no loops and adds nothing, so the destructor may follow an explicit
        // endAll().
        released_.push_back(id);
        loop->end();
    }
    loops_.clear();
}

const FractalFrameLoop* FractalSurfaces::loop(const std::string& surfaceId) const {
    const auto it = loops_.find(surfaceId);
    return it == loops_.end() ? nullptr : it->second.get();
}

} // namespace velmora
