// What the overlay runs on every pointer move while a Bézier anchor is
// dragged: flatten the outline, refuse it if it crosses itself, and cut it
// into triangles for the mask. Figures in microseconds; the budget is well
// under a millisecond so that a drag stays smooth.

#include "geometry/shape_geometry.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

using namespace velmora;

// Sixteen anchors on a circle with alternating radii and tangent handles: a
// flower that does not cross itself, so the crossing test runs to the end.
BezierShape flower16() {
    constexpr std::size_t anchors = 16;
    BezierShape shape;
    for (std::size_t k = 0; k < anchors; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / anchors;
        const double radius = k % 2 == 0 ? 0.4 : 0.25;
        const Point p{0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle)};
        const double handle = 0.25 * radius * 2.0 * std::numbers::pi / anchors;
        const Point t{-std::sin(angle) * handle, std::cos(angle) * handle};
        shape.anchors.push_back({p, {p.x - t.x, p.y - t.y}, {p.x + t.x, p.y + t.y}});
    }
    return shape;
}

const MaskShape kShape = flower16();

void BM_Flatten(benchmark::State& state) {
    for (auto _ : state) {
        Outline outline = flattenShape(kShape);
        benchmark::DoNotOptimize(outline.data());
    }
}

void BM_SelfCrossing(benchmark::State& state) {
    const Outline outline = flattenShape(kShape);
    for (auto _ : state) {
        bool crosses = outlineSelfCrosses(outline);
        benchmark::DoNotOptimize(crosses);
    }
    state.counters["points"] = static_cast<double>(outline.size());
}

void BM_Triangulate(benchmark::State& state) {
    const Outline outline = flattenShape(kShape);
    std::size_t passes = 0;
    for (auto _ : state) {
        auto triangles = triangulateOutline(outline, &passes);
        benchmark::DoNotOptimize(triangles.data());
    }
    state.counters["passes"] = static_cast<double>(passes);
}

// The whole per-move step.
void BM_DragStep(benchmark::State& state) {
    for (auto _ : state) {
        const Outline outline = flattenShape(kShape);
        const bool crosses = outlineSelfCrosses(outline);
        benchmark::DoNotOptimize(crosses);
        auto triangles = triangulateOutline(outline);
        benchmark::DoNotOptimize(triangles.data());
    }
}

BENCHMARK(BM_Flatten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelfCrossing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Triangulate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
