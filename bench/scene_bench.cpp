// Cost of one pointer-move of a corner drag in the store: a coalesced
// "SET_SURFACE_POINTS" followed by the "modified" check, on a full scene.
// Compares the structural comparisons with the naive way (serialising the old
// and new scenes and the snapshot to compare texts).

#include "scene/scene_equality.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_file.hpp"
#include "scene/scene_reducer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

// Surfaces and zones are filled up to their limits, and each carries a 16-point shape, so a
// comparison that walks the whole scene has the most to read. The shapes are flat lines without
// area: here they count only as data to compare or serialise.
Scene fullScene() {
    Scene scene;
    for (std::size_t i = 0; i < kMaxSurfaces; ++i) {
        Surface s = newSurface("surface-" + std::to_string(i), defaultSurfaceName(i), true, placementPoints(i));
        FractalParams p;
        p.values = {{"iterations", 300}, {"power", 2}, {"bailout", 4}, {"pulse", 0.5}};
        p.layerB = "stars";
        p.layerBValues = {{"density", 2}};
        s.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", p));
        SurfaceMask mask;
        BezierShape outline;
        for (int a = 0; a < 16; ++a) {
            const double t = a / 16.0;
            // The first point lies on the line y = 0.5, with the other two 0.01 to either side: a
            // = 4 gives x = 0.25, flanked by 0.24 and 0.26.
            outline.anchors.push_back({{t, 0.5}, {t - 0.01, 0.5}, {t + 0.01, 0.5}});
        }
        mask.shape = outline;
        s.mask = std::make_shared<const SurfaceMask>(mask);
        s.pristine = false;
        scene.surfaces.push_back(std::make_shared<const Surface>(std::move(s)));
    }
    for (std::size_t z = 0; z < kMaxZones; ++z) {
        ExclusionZone zone = newZone("zone-" + std::to_string(z), defaultZoneName(z));
        PolygonShape poly;
        for (int k = 0; k < 16; ++k) poly.points.push_back({0.1 * z, 0.01 * k});
        zone.shape = poly;
        scene.masks.push_back(std::make_shared<const ExclusionZone>(std::move(zone)));
    }
    // This must stay the surface that move() drags.
    scene.activeSurfaceId = "surface-4";
    return scene;
}

// Step i of the drag, counted from the starting placement and not from the previous step: i = 0
// shifts p2.x by 0.0001, i = 999 by 0.1. Consecutive steps therefore never send the same points.
// Only step 0 goes out with the coalescing flag false, as the start of the drag.
action::SetSurfacePoints move(int i) {
    SurfacePoints p = placementPoints(4);
    p.p2.x += 0.0001 * (i + 1);
    return action::SetSurfacePoints{"surface-4", p, i > 0, false};
}

// The store's way: structural comparisons.
bool fastStep(AppState& state, const Scene& saved, int i) {
    // The state is moved in and replaced by the result, so each step builds on the one before.
    state = reduce(std::move(state), move(i));
    return !sameSnapshot(*state.scene, saved);
}

// The naive way: texts of the old and new scenes, and of the snapshot.
bool naiveStep(AppState& state, const std::string& savedSnapshot, int i) {
    // Taken before the reduce, which consumes the old state.
    const std::string before = sceneToText(*state.scene, false);
    state = reduce(std::move(state), move(i));
    const std::string after = sceneToText(*state.scene, false);
    // Nothing else uses this result, so without the call the compiler could drop the comparison
    // from the measured work.
    benchmark::DoNotOptimize(before == after);
    return snapshotText(*state.scene) != savedSnapshot;
}

// Times each of the 1000 calls on its own, passing 0 to 999 as the step. nth_element puts only
// position 500 in its sorted place, which is enough for the upper of the two middle values.
template <class Step> double medianMicros(Step step) {
    std::vector<double> times;
    times.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(step(i));
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::nth_element(times.begin(), times.begin() + 500, times.end());
    return times[500];
}

void BM_CoalescedPointsDispatch(benchmark::State& bench) {
    const Scene saved = fullScene();
    AppState state = initialState(saved);
    // Declared outside the timed loop, so only the first iteration of a run starts a drag and the
    // rest continue it.
    int i = 0;
    for (auto _ : bench) benchmark::DoNotOptimize(fastStep(state, saved, i++));
}
BENCHMARK(BM_CoalescedPointsDispatch);

void BM_CoalescedPointsDispatchNaive(benchmark::State& bench) {
    const Scene saved = fullScene();
    const std::string savedSnapshot = snapshotText(saved);
    AppState state = initialState(saved);
    int i = 0;
    for (auto _ : bench) benchmark::DoNotOptimize(naiveStep(state, savedSnapshot, i++));
}
BENCHMARK(BM_CoalescedPointsDispatchNaive);

} // namespace

int main(int argc, char** argv) {
    const Scene saved = fullScene();
    const std::string savedSnapshot = snapshotText(saved);

    // Each way gets its own state from the same saved scene, so both go through the same 1000
    // moves.
    AppState fastState = initialState(saved);
    // Captured by reference: the state must outlive each call for the drag to continue, and its
    // history is printed below.
    const double fast = medianMicros([&](int i) { return fastStep(fastState, saved, i); });
    AppState naiveState = initialState(saved);
    const double naive = medianMicros([&](int i) { return naiveStep(naiveState, savedSnapshot, i); });

    std::printf("1000 coalesced SET_SURFACE_POINTS + modified check, 10 surfaces, 8 zones\n");
    std::printf("  median per dispatch: %.2f us (naive text comparison: %.2f us, %.1fx faster)\n", fast, naive,
                naive / fast);
    std::printf("  history entries after the drag: %zu\n\n", fastState.history.past.size());

    // Initialised only after the summary above, which is thus printed whatever benchmark filter is
    // given.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
