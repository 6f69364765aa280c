#pragma once

// Which surface the selection keys choose. The scene list shows the
// surfaces in reverse order (the front-most first), so "up" moves towards
// the front and digit n is the n-th row of the displayed list.
//
// Pure functions of the scene; safe on any thread.

#include "scene/records.hpp"

#include <optional>
#include <string>

namespace velmora {

// The next surface up or down the displayed list; the front-most one when
// none is active; nothing without surfaces.
std::optional<std::string> neighbourSurface(const Scene& scene, bool up);

// The surface of row `digit` (1 is the top row); nothing past the list.
std::optional<std::string> surfaceOfRow(const Scene& scene, int digit);

} // namespace velmora
