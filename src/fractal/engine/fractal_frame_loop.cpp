/*
 * Steps one generator surface through a display frame, from raw audio to a picture drawn by an
 * engine borrowed from the pool. Both frame and advance go through run, which shapes the audio,
 * applies the beat trigger, steps the simulations and then draws, or stops short of drawing for
 * advance. The dirty flag ties the calls together: a changed record, a new engine or an engine
 * without a frame sets it, and only a successful render clears it. A failed engine start or end()
 * stops the loop for good.
 */
#include "fractal/engine/fractal_frame_loop.hpp"

#include "fractal/beat_trigger.hpp"
#include "fractal/engine/generator_shaders.hpp"
#include "fractal/fractal_registry.hpp"
#include "fractal/uniform_values.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// A generator whose shader exists is animated when that shader reads the
// clock; for the others the catalogue's table answers.
bool isAnimated(std::string_view id) { return isAnimatedShader(id).value_or(isAnimatedGenerator(id)); }

// Rounds to whole pixels within 1 to 16384: 0.4 gives 1, 1079.6 gives 1080 and 20000 gives 16384.
// NaN and infinity give 1, since they cannot be rounded to an integer.
int renderDimension(double value) {
    if (!std::isfinite(value)) return 1;
    return static_cast<int>(std::clamp(std::lround(value), 1L, 16384L));
}

} // namespace

FractalFrameLoop::FractalFrameLoop(FractalEnginePool& pool, std::string surfaceId, double startSeconds,
                                   ErrorCallback onError, std::uint64_t seed)
    : pool_(pool),
      surfaceId_(std::move(surfaceId)),
      onError_(std::move(onError)),
      simulations_(seed),
      start_(startSeconds),
      lastDrawn_(startSeconds) {
    // The simulations read the zones through this pointer, so setSurroundings only has to assign
    // to zones_, and the member must stay at the same address for the loop's life.
    surroundings_.zones = &zones_;
}

FractalFrameLoop::~FractalFrameLoop() { end(); }

void FractalFrameLoop::setSurface(std::string surfaceName, std::string generatorId, const FractalParams& params) {
    surfaceName_ = std::move(surfaceName);
    // The comparison has to come before the assignments below, which overwrite the old id and
    // settings.
    if (!hasSurface_ || generatorId != generatorId_ || !(params == params_)) dirty_ = true;
    generatorId_ = std::move(generatorId);
    params_ = params;
    hasSurface_ = true;
}

void FractalFrameLoop::setSurroundings(const std::vector<ZonePtr>& zones, const SurfacePoints& corners,
                                       std::shared_ptr<const SurfaceMask> mask, std::shared_ptr<const WarpMesh> warp) {
    if (zones != zones_) zones_ = zones;
    surroundings_.corners = corners;
    surroundings_.mask = std::move(mask);
    surroundings_.warp = std::move(warp);
}

std::shared_ptr<PictureElement> FractalFrameLoop::picture() const {
    if (!engine_) return nullptr;
    return engine_->picture();
}

bool FractalFrameLoop::wantsFrames() const {
    if (ended_ || failed_ || !hasSurface_) return false;
    // Covers a still generator too: without an engine, or with one whose target came back empty,
    // it still needs one draw.
    if (!engine_ || dirty_ || !engine_->hasFrame()) return true;
    const auto moves = [](std::string_view id) { return isAnimated(id) || isCpuSimulatedFamily(id); };
    return moves(generatorId_) || (params_.layerB && moves(*params_.layerB));
}

void FractalFrameLoop::end() {
    if (ended_) return;
    ended_ = true;
    if (engine_) pool_.release(*engine_);
    engine_ = nullptr;
}

FractalFrameLoop::FrameResult FractalFrameLoop::frame(double now, const AudioFeatures* rawFeatures,
                                                     std::string_view soundtrackError) {
    if (!soundtrackError.empty() && !ended_ && hasSurface_ &&
        std::find(reportedSoundtrackErrors_.begin(), reportedSoundtrackErrors_.end(), soundtrackError) ==
            reportedSoundtrackErrors_.end()) {
        reportedSoundtrackErrors_.emplace_back(soundtrackError);
        if (onError_) onError_(surfaceName_, std::string(soundtrackError));
    }
    return run(now, rawFeatures, true);
}

void FractalFrameLoop::advance(double now, const AudioFeatures* rawFeatures) { run(now, rawFeatures, false); }

FractalFrameLoop::FrameResult FractalFrameLoop::run(double now, const AudioFeatures* rawFeatures, bool draw) {
    FrameResult result;
    if (ended_ || failed_ || !hasSurface_) return result;

    if (draw && !engine_) {
        try {
            engine_ = &pool_.acquire();
        } catch (const GeneratorError& e) {
            // Nothing resets this flag, so later frames return early and the pool is not asked
            // again.
            failed_ = true;
            if (onError_) {
                onError_(surfaceName_, std::string(kEngineStartFailedLine) + "\n" + kEngineUnavailableLine + "\n" +
                                           e.what());
            }
            return result;
        }
        engine_->picture()->setSurfaceId(surfaceId_);
        result.pictureChanged = true;
        dirty_ = true;
    }
    // After a context loss the target comes back empty: draw it again.
    if (draw && !engine_->hasFrame()) dirty_ = true;

    const AudioFeatures* shaped = shaper_.shape(rawFeatures, now - start_);

    std::optional<double> beatIndex;
    if (shaped && shaped->beatIndex) beatIndex = static_cast<double>(*shaped->beatIndex);
    const TriggeredGenerator drawn =
        applyBeatTrigger(generatorId_, params_, beatIndex, kTriggerPaletteCount, animatedGeneratorIds());
    const std::string& idA = drawn.generatorId;
    const FractalParams& params = drawn.params;
    const std::optional<std::string>& idB = params.layerB;

    const bool moving = isAnimated(idA) || isCpuSimulatedFamily(idA) ||
                        (idB && (isAnimated(*idB) || isCpuSimulatedFamily(*idB)));
    // Returns before lastDrawn_ moves, so the pause counts towards the next step, where the clamp
    // cuts it.
    if (!moving && !shaped && !dirty_) return result;

    if (draw) {
        try {
            engine_->setTargetSize(renderDimension(params.renderWidth), renderDimension(params.renderHeight));
        } catch (const GeneratorError& e) {
            if (onError_) onError_(surfaceName_, e.what());
            return result;
        }
    }

    const double t = now - start_;
    // At 60 frames a second the step is about 0.0167 s and passes unchanged; a two-second stall
    // gives 0.05, and a clock that ran backwards gives 0.
    const double step = std::clamp(now - lastDrawn_, 0.0, kMaxFrameStep);
    // Set before the render, so a dropped or failed frame does not have its time stepped again by
    // the next one.
    lastDrawn_ = now;

    EngineFrame frame;
    frame.layerA.generatorId = idA;
    frame.layerA.uniforms = buildUniforms(idA, params, t, shaped);
    frame.layerA.simulationState =
        simulations_.stepAndPack(idA, SimulationLayer::A, step, params, shaped, surroundings_);
    // A second layer with the same generator as the first is skipped, and the frame keeps its
    // default opacities of 1.
    if (idB && *idB != idA) {
        FractalParams paramsB = params;
        // Layer B shares all settings but its values, so a copy with those swapped in can go
        // through the same builders as layer A.
        paramsB.values = params.layerBValues;
        frame.layerB = EngineLayer{*idB, buildUniforms(*idB, paramsB, t, shaped),
                                   simulations_.stepAndPack(*idB, SimulationLayer::B, step, paramsB, shaped,
                                                            surroundings_)};
        frame.layerAOpacity = params.layerAOpacity;
        frame.layerBOpacity = params.layerBOpacity;
    }
    frame.features = shaped;
    if (!draw) {
        lastStep_ = step;
        return result;
    }

    try {
        // Dropped (every target still with the compositor): the simulations
        // have moved on, the picture catches up on a later frame.
        if (!engine_->render(frame)) {
            // The dirty flag stays as it was, so a still generator whose frame was dropped is
            // tried again.
            lastStep_ = step;
            return result;
        }
    } catch (const GeneratorError& e) {
        // Unlike a failed engine start, this leaves the loop running and the dirty flag untouched,
        // so the next frame tries again.
        if (onError_) onError_(surfaceName_, e.what());
        return result;
    }
    lastStep_ = step;
    dirty_ = false;
    ++drawnFrames_;
    result.drawn = true;
    return result;
}

} // namespace velmora
