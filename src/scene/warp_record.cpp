/*
 * Turns stored JSON into an immutable warp mesh, or null at the first thing that does not fit. The
 * counts are checked before the points, whose number must match them.
 */
#include "scene/warp_record.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace velmora {

namespace {

// All tests are made on the double, so the cast to int only sees a small whole number: 5.0 passes,
// 5.5 and 1e12 do not.
std::optional<int> countAt(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double n = it->get<double>();
    if (!std::isfinite(n) || n != std::floor(n) || n < kWarpMinCount || n > kWarpMaxCount) return std::nullopt;
    return static_cast<int>(n);
}

std::optional<double> coordinateAt(const nlohmann::json& point, const char* name) {
    const auto it = point.find(name);
    if (it == point.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

} // namespace

std::shared_ptr<const WarpMesh> normalizeWarp(const nlohmann::json& value) {
    if (!value.is_object()) return nullptr;
    const auto columns = countAt(value, "columns");
    const auto rows = countAt(value, "rows");
    const auto points = value.find("points");
    if (!columns || !rows || points == value.end() || !points->is_array()) return nullptr;
    // Both counts are already bounded, so the product cannot overflow. A 3 by 4 mesh needs exactly
    // 12 points.
    if (points->size() != static_cast<std::size_t>(*columns * *rows)) return nullptr;
    WarpMesh mesh;
    mesh.columns = *columns;
    mesh.rows = *rows;
    mesh.points.reserve(points->size());
    for (const auto& p : *points) {
        if (!p.is_object()) return nullptr;
        const auto x = coordinateAt(p, "x");
        const auto y = coordinateAt(p, "y");
        // One bad point rejects the whole mesh, since skipping it would shift the later points in
        // the grid.
        if (!x || !y) return nullptr;
        mesh.points.push_back({*x, *y});
    }
    const auto smooth = value.find("smooth");
    // The order matters: get is reached only for a real boolean.
    mesh.smooth = smooth == value.end() || !smooth->is_boolean() || smooth->get<bool>();
    return std::make_shared<const WarpMesh>(std::move(mesh));
}

} // namespace velmora
