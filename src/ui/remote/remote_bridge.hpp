#pragma once

// Turns each remote command into what the person at the computer would have
// done: the main window's operations (play, grid, undo, the mode toggle with
// its pre-projection check) and the very actions the panels dispatch, with
// the values clamped and stepped as the panels' sliders hold them. So undo,
// the autosave and the pre-projection check treat a lighting desk as they
// treat a hand on the mouse.
//
// Two things stay with the person at the computer: show mode starts only
// when the pre-projection check has nothing to report (the error line says
// what it found), and no undo or redo may switch a protected zone off.
// Files and paths have no address at all.
//
// Threading: interface thread only.

#include "remote/remote_command.hpp"
#include "remote/series_coalescer.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

class MainWindow;
class SceneStore;

enum class RemoteOutcome {
    Applied, // done (or already so)
    Ignored, // a button's release: nothing to do, nothing wrong
    UnknownAddress,
    WrongType,
    OutOfRange,
    Refused,
};

// The outcome a message rejected by its address or arguments counts as.
RemoteOutcome outcomeOf(RemoteRejection rejection);

class RemoteBridge {
public:
    // Milliseconds of a monotonic clock; the series of one control are timed by it.
    using Clock = std::function<std::int64_t()>;

    RemoteBridge(SceneStore& store, MainWindow& window, Clock clock);

    RemoteOutcome apply(const RemoteCommand& command);

private:
    RemoteOutcome applySurface(const RemoteCommand& command);
    RemoteOutcome applyEffect(const std::string& surfaceId, const RemoteCommand& command);
    RemoteOutcome applyFractal(const std::string& surfaceId, const RemoteCommand& command);
    RemoteOutcome applyMeshPoint(const std::string& surfaceId, const RemoteCommand& command);
    RemoteOutcome show(bool on);
    RemoteOutcome moveHistory(bool undo);
    // Whether a value of `control` joins the step of the values before it;
    // `dispatch` then sends the action with that flag.
    void dispatchSeries(const std::string& control, const std::function<void(bool coalesce)>& dispatch);

    SceneStore& store_;
    MainWindow& window_;
    Clock clock_;
    SeriesCoalescer series_;
};

} // namespace velmora
