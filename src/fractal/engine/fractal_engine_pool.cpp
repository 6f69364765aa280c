/*
 * Lends engines out and keeps them for reuse, so a later taker may get one whose programs are
 * already built. The pool owns every engine it made, lent or idle, which is why settings and
 * context changes also reach engines in use. Acquire and release only move a plain pointer off and
 * onto the idle list.
 */
#include "fractal/engine/fractal_engine_pool.hpp"

#include <algorithm>

namespace velmora {

FractalEnginePool::~FractalEnginePool() = default;

FractalEngine& FractalEnginePool::acquire() {
    if (!idle_.empty()) {
        FractalEngine* engine = idle_.back();
        idle_.pop_back();
        return *engine;
    }
    auto engine = std::make_unique<FractalEngine>();
    engine->setHandOff(handOff_);
    engine->setBetweenBands(betweenBands_);
    engine->initialize(); // throws: the new engine is dropped
    // Only the owning pointer moves when the vector grows, so references handed out earlier stay
    // valid.
    engines_.push_back(std::move(engine));
    return *engines_.back();
}

void FractalEnginePool::release(FractalEngine& engine) {
    engine.picture()->setSurfaceId({});
    // A second release of the same engine must not list it twice, or two surfaces would be given
    // it.
    if (std::find(idle_.begin(), idle_.end(), &engine) == idle_.end()) idle_.push_back(&engine);
}

void FractalEnginePool::trimIdle() {
    for (FractalEngine* engine : idle_) {
        if (engine->holdsLargeTargets()) try {
                engine->shrinkTargets();
            } catch (const GeneratorError&) {
                // Left as it is: the next acquire sizes it again.
            }
    }
}

void FractalEnginePool::setHandOff(HandOff handOff) {
    handOff_ = handOff;
    for (auto& e : engines_) e->setHandOff(handOff);
}

void FractalEnginePool::setBetweenBands(std::function<void()> hook) {
    betweenBands_ = std::move(hook);
    for (auto& e : engines_) e->setBetweenBands(betweenBands_);
}

void FractalEnginePool::contextLost(bool contextStillCurrent) {
    for (auto& e : engines_) e->contextLost(contextStillCurrent);
}

void FractalEnginePool::contextRestored() {
    for (auto& e : engines_) e->contextRestored();
}

void FractalEnginePool::dispose() {
    for (auto& e : engines_) e->dispose();
    idle_.clear();
    engines_.clear();
}

} // namespace velmora
