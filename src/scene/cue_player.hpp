#pragma once

// Goes from cue to cue: recalls a cue into the store and moves its fade on
// at each display frame. A recall is one undo step (its first change is
// recorded, the later steps join it); an undo, a redo or a loaded project
// ends the fade where it stands, and a new recall takes over from the look
// of the moment.
//
// The remote, the keys, MIDI notes and a chased timecode all come through
// goNext / goPrevious / goTo / goAtPosition.
//
// Threading: interface thread only, like the store. Times are seconds of
// any steady clock, given by the caller (tests give their own).

#include "scene/cue_fade.hpp"
#include "scene/scene_store.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

class CuePlayer {
public:
    explicit CuePlayer(SceneStore& store);
    ~CuePlayer();
    CuePlayer(const CuePlayer&) = delete;
    CuePlayer& operator=(const CuePlayer&) = delete;

    // False when there is no such cue (nothing changes then).
    bool goTo(std::size_t index, double now);
    bool goNext(double now);
    bool goPrevious(double now);
    // A timecode position: recalls the cue whose start the position has
    // reached, once, when it is not the one reached last.
    bool goAtPosition(double position, double now);

    // One display frame.
    void tick(double now);

    bool fading() const { return fade_.has_value(); }
    std::optional<std::size_t> activeIndex() const;
    std::optional<std::size_t> nextIndex() const;

    // Told when the active cue or the fading state changes.
    std::function<void()> changed;
    // Told when a recall brings a video onto a surface.
    std::function<void(const std::vector<CueFade::IncomingVideo>&)> videosComingIn;

private:
    void stop();
    void apply(double now);

    SceneStore& store_;
    std::size_t token_ = 0;
    std::optional<CueFade> fade_;
    double startedAt_ = 0.0;
    bool recorded_ = false; // the recall's undo step is made
    bool applying_ = false;
    std::optional<std::string> activeId_;
    std::optional<std::string> reachedId_;
};

} // namespace velmora
