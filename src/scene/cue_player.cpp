/*
 * Runs at most one fade at a time against the store. goTo builds the fade from the scene of the
 * moment and applies its first step at once; tick applies the later ones until the fade is
 * finished.
 */
#include "scene/cue_player.hpp"

#include <algorithm>

namespace velmora {

CuePlayer::CuePlayer(SceneStore& store) : store_(store) {
    token_ = store_.subscribe([this](const AppState&, const AppState&) {
        // Passes over the notices raised by the player's own dispatch, which must not end its
        // fade.
        if (applying_) return;
        const HistoryClass c = store_.dispatchedClass();
        if (c == HistoryClass::Move || c == HistoryClass::Load) {
            // The remembered ids belong to the scene that was replaced.
            if (c == HistoryClass::Load) {
                activeId_.reset();
                reachedId_.reset();
            }
            stop();
        }
    });
}

CuePlayer::~CuePlayer() { store_.unsubscribe(token_); }

std::optional<std::size_t> CuePlayer::activeIndex() const {
    if (!activeId_) return std::nullopt;
    const auto& cues = store_.scene()->cues;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (cues[i]->id == *activeId_) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> CuePlayer::nextIndex() const {
    return nextCueIndex(store_.scene()->cues.size(), activeIndex());
}

bool CuePlayer::goTo(std::size_t index, double now) {
    const auto& cues = store_.scene()->cues;
    if (index >= cues.size()) return false;
    const CuePtr cue = cues[index];
    fade_.emplace(*store_.scene(), *cue);
    startedAt_ = now;
    recorded_ = false;
    activeId_ = cue->id;
    apply(now);
    if (changed) changed();
    return true;
}

bool CuePlayer::goNext(double now) {
    const auto i = nextIndex();
    return i && goTo(*i, now);
}

bool CuePlayer::goPrevious(double now) {
    const auto i = previousCueIndex(store_.scene()->cues.size(), activeIndex());
    return i && goTo(*i, now);
}

bool CuePlayer::goAtPosition(double position, double now) {
    const auto& cues = store_.scene()->cues;
    const auto i = cueReachedAt(cues, position);
    if (!i) {
        // Before the first start nothing is reached, so coming back to the same cue recalls it
        // again.
        reachedId_.reset();
        return false;
    }
    if (reachedId_ == cues[*i]->id) return false;
    reachedId_ = cues[*i]->id;
    return goTo(*i, now);
}

void CuePlayer::tick(double now) {
    if (fade_) apply(now);
}

void CuePlayer::apply(double now) {
    const double t = std::max(0.0, now - startedAt_);
    action::ApplyCueLook step = fade_->step(*store_.scene(), t);
    // Stays false until a step has really changed the scene, so a first step that moves nothing
    // does not use up the recall's undo entry.
    step.coalesce = recorded_;
    const ScenePtr before = store_.scene();
    applying_ = true;
    store_.dispatch(step);
    applying_ = false;
    if (store_.scene() != before) recorded_ = true;
    if (videosComingIn && !fade_->incomingVideos().empty()) videosComingIn(fade_->incomingVideos());
    // Comes last because stop destroys the fade that holds the video list.
    if (fade_->finishedAt(t)) stop();
}

void CuePlayer::stop() {
    if (!fade_) return;
    fade_.reset();
    if (changed) changed();
}

} // namespace velmora
