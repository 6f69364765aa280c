#include "scene/scene_store.hpp"

#include "scene/scene_reducer.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace velmora {

SceneStore::SceneStore(Scene initial) : state_(initialState(std::move(initial))) {}

void SceneStore::dispatch(const Action& action) { dispatchAsOne(std::span<const Action>(&action, 1)); }

void SceneStore::dispatchAsOne(std::span<const Action> actions) {
    if (actions.empty()) return;
    const Action& action = actions.front();
    // The history never changes unless the scene does, so the state before
    // is told without it (copying it would cost two lists per dispatch).
    AppState before;
    before.scene = state_.scene;
    before.isPlayingGlobal = state_.isPlayingGlobal;
    before.editMode = state_.editMode;
    before.showCalibrationGrid = state_.showCalibrationGrid;
    if (actions.size() == 1) {
        state_ = reduce(std::move(state_), action);
    } else {
        // The first change that changes the scene makes the step; the
        // others join it.
        std::optional<History> step;
        for (const Action& a : actions) {
            const ScenePtr prior = state_.scene;
            state_ = reduce(std::move(state_), a);
            if (step) state_.history = *step;
            else if (state_.scene != prior) step = state_.history;
        }
    }
    const bool changed = before.scene != state_.scene || before.isPlayingGlobal != state_.isPlayingGlobal ||
                         before.editMode != state_.editMode ||
                         before.showCalibrationGrid != state_.showCalibrationGrid;
    if (!changed) return;
    // Copy: a listener may subscribe or unsubscribe while being called.
    const auto listeners = listeners_;
    const HistoryClass dispatched = historyClass(action);
    for (const auto& [token, listener] : listeners) {
        // Again before each: a listener's own dispatch may have changed it.
        dispatchedClass_ = dispatched;
        listener(before, state_);
    }
}

SurfacePtr SceneStore::activeSurface() const {
    const auto& id = state_.scene->activeSurfaceId;
    if (!id) return nullptr;
    for (const auto& s : state_.scene->surfaces) {
        if (s->id == *id) return s;
    }
    return nullptr;
}

ZonePtr SceneStore::activeZone() const {
    const auto& id = state_.scene->activeMaskId;
    if (!id) return nullptr;
    for (const auto& z : state_.scene->masks) {
        if (z->id == *id) return z;
    }
    return nullptr;
}

std::size_t SceneStore::subscribe(Listener listener) {
    listeners_.emplace_back(nextToken_, std::move(listener));
    return nextToken_++;
}

void SceneStore::unsubscribe(std::size_t token) {
    std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

} // namespace velmora
