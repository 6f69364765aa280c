#pragma once

// The pool of generator engines (each with its own framebuffer target). A
// generator surface takes an engine for as long as it shows a generator and
// gives it back; engines are kept, so the pool holds at most as many as
// generator surfaces ever existed at once, and a surface that comes back
// reuses an engine whose programs are already built.
//
// Threading: the engines' thread only (the interface thread, or the render
// thread that draws the generators), the engines' context current for
// acquire, trimIdle, contextLost(true), contextRestored and dispose. The pool
// outlives every frame loop that took an engine from it.

#include "fractal/engine/fractal_engine.hpp"

#include <memory>
#include <vector>

namespace velmora {

class FractalEnginePool {
public:
    FractalEnginePool() = default;
    ~FractalEnginePool(); // forgets GL objects: dispose() first where the context lives
    FractalEnginePool(const FractalEnginePool&) = delete;
    FractalEnginePool& operator=(const FractalEnginePool&) = delete;

    // The most recently released engine, or a new one initialised in the
    // current context. Throws GeneratorError when a new engine cannot start
    // (it is then dropped).
    FractalEngine& acquire();
    // How the engines hand their frames to the compositor (FractalPicture),
    // for the engines there are and those to come.
    void setHandOff(HandOff handOff);
    // The engines' hook between the bands of a slow frame (FractalEngine).
    void setBetweenBands(std::function<void()> hook);

    // Gives an engine back; its picture loses its surface tag. Touches no GL
    // object: a surface may end while no context is current.
    void release(FractalEngine& engine);
    // Idle engines give up their full-size targets (a few megabytes each),
    // keeping their programs for the next surface.
    void trimIdle();

    // Every engine, in use or idle, drops (or forgets) its GL objects...
    void contextLost(bool contextStillCurrent);
    // ...and builds them again in the new current context. Targets come
    // back empty: each surface draws again on its next frame.
    void contextRestored();
    // Frees every engine's GL objects (the context current) and empties the pool.
    void dispose();

    std::size_t engineCount() const { return engines_.size(); }
    std::size_t idleCount() const { return idle_.size(); }

private:
    std::vector<std::unique_ptr<FractalEngine>> engines_;
    std::vector<FractalEngine*> idle_; // most recently released last
    HandOff handOff_ = HandOff::SameThread;
    std::function<void()> betweenBands_;
};

} // namespace velmora
