#pragma once

// The stored form of a surface's warp mesh, the `warp` member:
// {"columns": C, "rows": R, "points": [{"x", "y"} × C·R, row by row from the
// top left], "smooth": true|false}.

#include "geometry/warp_mesh.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace velmora {

// Null when the member is absent or not a usable mesh: counts outside 3..17
// or not whole numbers, a point count that does not match them, a point
// whose coordinates are not both finite numbers (a non-finite number is
// stored as null). A missing or non-boolean "smooth" is true.
std::shared_ptr<const WarpMesh> normalizeWarp(const nlohmann::json& value);

} // namespace velmora
