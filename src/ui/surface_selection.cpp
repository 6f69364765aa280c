/*
 * Turns a step or a row digit into a surface id, using the scene's list, whose last entry is the
 * top row.
 */
#include "ui/surface_selection.hpp"

#include <algorithm>
#include <cstddef>

namespace velmora {

std::optional<std::string> neighbourSurface(const Scene& scene, bool up) {
    const auto& list = scene.surfaces;
    if (list.empty()) return std::nullopt;
    std::ptrdiff_t index = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (scene.activeSurfaceId && list[i]->id == *scene.activeSurfaceId) index = static_cast<std::ptrdiff_t>(i);
    }
    std::size_t next = list.size() - 1;
    if (index >= 0) {
        // Clamped, not wrapped: going up from the last entry returns that same entry.
        next = up ? std::min<std::size_t>(static_cast<std::size_t>(index) + 1, list.size() - 1)
                  : static_cast<std::size_t>(std::max<std::ptrdiff_t>(index - 1, 0));
    }
    return list[next]->id;
}

std::optional<std::string> surfaceOfRow(const Scene& scene, int digit) {
    const auto count = static_cast<int>(scene.surfaces.size());
    // With 3 surfaces, digit 1 gives index 2 and digit 3 gives 0; digits 0 and 4 give 3 and -1,
    // which are refused.
    const int index = count - digit;
    if (index < 0 || index >= count) return std::nullopt;
    return scene.surfaces[static_cast<std::size_t>(index)]->id;
}

} // namespace velmora
