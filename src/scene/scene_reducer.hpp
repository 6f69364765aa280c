#pragma once

#include "scene/actions.hpp"
#include "scene/records.hpp"

namespace velmora {

// Applies an action to the state, undo history included: the whole change
// that one dispatch makes. Pure: the input state is taken by value so the
// store can move its state in and keep the history vectors without copying.
AppState reduce(AppState state, const Action& action);

// The initial state around a scene (restored or demonstration): empty history,
// not playing, editing, no calibration grid.
AppState initialState(Scene scene);

} // namespace velmora
