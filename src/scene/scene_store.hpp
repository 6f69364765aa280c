#pragma once

// The one place that holds the running application state. Everything that
// wants to change the document builds an action and dispatches it here.
//
// Threading: interface thread only. Listeners run synchronously inside
// dispatch, after the new state is in place; a listener may dispatch again
// (the nested dispatch completes before the outer one returns to its caller).

#include "scene/actions.hpp"
#include "scene/records.hpp"

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace velmora {

class SceneStore {
public:
    // Called after each dispatch that changed anything, with the state before
    // (its history left empty) and the state after.
    using Listener = std::function<void(const AppState& before, const AppState& after)>;

    explicit SceneStore(Scene initial);

    void dispatch(const Action& action);
    // Several recorded changes made by one gesture of the user, as one undo
    // step; the listeners hear of them once, as of the first action.
    // Recorded changes only: an undo or a load among them would be undone.
    void dispatchAsOne(std::span<const Action> actions);

    const AppState& state() const { return state_; }
    const ScenePtr& scene() const { return state_.scene; }
    SurfacePtr activeSurface() const;
    ZonePtr activeZone() const;

    // The history class of the action whose change the listeners are being
    // told of (a listener tells an undo or redo from a new change by it).
    HistoryClass dispatchedClass() const { return dispatchedClass_; }

    std::size_t subscribe(Listener listener);
    void unsubscribe(std::size_t token);

private:
    AppState state_;
    std::vector<std::pair<std::size_t, Listener>> listeners_;
    std::size_t nextToken_ = 1;
    HistoryClass dispatchedClass_ = HistoryClass::Load;
};

} // namespace velmora
