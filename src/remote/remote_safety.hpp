#pragma once

// What a remote message may never do: switch a protected zone off. A zone
// can only be lit through the scene's history (undo or redo), so a history
// move is allowed only when every zone that protects now still protects
// after it, where it does now.
//
// Threading: plain functions.

#include "scene/records.hpp"

namespace velmora {

// True when every zone switched on in `now` is, in `then`, still there,
// still on and of the same shape.
bool keepsZonesProtecting(const Scene& now, const Scene& then);

} // namespace velmora
