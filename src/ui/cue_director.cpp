/*
 * Recalls cues through the player, drives their fades and edits the cue list in the store. Each
 * recall first notes where the videos stand, then lets the player go; while it fades, drawn frames
 * call tick(), and a timer does so when frames stop. When the player announces incoming videos,
 * they are set to the start or to their noted time. List edits work on a copy of the list, which
 * setCues() dispatches as a whole before it emits changed().
 */
#include "ui/cue_director.hpp"

#include "ui/output_view.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

// Longer than a display frame at any rate a projector runs.
constexpr int kFallbackMs = 50;

} // namespace

CueDirector::CueDirector(SceneStore& store, OutputView& output, QObject* parent, Clock clock)
    : QObject(parent), store_(store), output_(output), clock_(std::move(clock)), player_(store) {
    if (!clock_) {
        // The lambda shares ownership of the timer, so it lives as long as any copy of the clock.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock_ = [timer] { return static_cast<double>(timer->nsecsElapsed()) / 1e9; };
    }
    // Each tick during a fade restarts this timer, so it fires only after 50 ms without a drawn
    // frame.
    fallback_.setSingleShot(true);
    fallback_.setInterval(kFallbackMs);
    connect(&fallback_, &QTimer::timeout, this, &CueDirector::tick);
    connect(&output_, &OutputView::frameDrawn, this, [this] {
        if (player_.fading()) tick();
    });
    player_.changed = [this] { emit changed(); };
    player_.videosComingIn = [this](const std::vector<CueFade::IncomingVideo>& videos) { videosComingIn(videos); };
}

CueDirector::~CueDirector() {
    // Both callbacks capture this director; clearing them keeps the player from calling into it
    // while it is being destroyed.
    player_.changed = nullptr;
    player_.videosComingIn = nullptr;
}

bool CueDirector::goNext() {
    const auto i = player_.nextIndex();
    return i && goTo(*i);
}

bool CueDirector::goPrevious() {
    const auto& cues = store_.scene()->cues;
    const auto i = previousCueIndex(cues.size(), player_.activeIndex());
    return i && goTo(*i);
}

bool CueDirector::goTo(std::size_t index) {
    if (index >= store_.scene()->cues.size()) return false;
    // Has to come before the player goes, while the scene still holds the surfaces being left.
    rememberVideoTimes();
    const bool went = player_.goTo(index, clock_());
    if (player_.fading()) fallback_.start();
    return went;
}

bool CueDirector::goAtPosition(double seconds) {
    rememberVideoTimes();
    const bool went = player_.goAtPosition(seconds, clock_());
    if (player_.fading()) fallback_.start();
    return went;
}

void CueDirector::tick() {
    if (!player_.fading()) return;
    player_.tick(clock_());
    if (player_.fading()) fallback_.start();
}

void CueDirector::rememberVideoTimes() {
    for (const auto& s : store_.scene()->surfaces) {
        if (s->source->kind != SourceKind::Video) continue;
        // The path is part of the key, so a surface that plays several files keeps a time for
        // each. A surface without a known time leaves its earlier entry alone.
        if (const auto t = output_.videoTime(s->id)) videoTimes_[{s->id, s->source->path}] = *t;
    }
}

void CueDirector::videosComingIn(const std::vector<CueFade::IncomingVideo>& videos) {
    for (const auto& v : videos) {
        if (!v.resume) {
            // Without resume the video starts at 0. With it, a video seen before goes to its noted
            // time, and one never noted is not moved.
            output_.seekVideo(v.surfaceId, 0.0);
        } else if (const auto it = videoTimes_.find({v.surfaceId, v.path}); it != videoTimes_.end()) {
            output_.seekVideo(v.surfaceId, it->second);
        }
    }
}

// ---- the list ----

void CueDirector::setCues(std::vector<CuePtr> cues) {
    store_.dispatch(action::SetCues{std::move(cues)});
    emit changed();
}

// Cues are shared as const, so the change is made on a copy that takes the old one's place in a
// new list. An index past the end changes nothing.
void CueDirector::edit(std::size_t index, const std::function<void(Cue&)>& change) {
    auto cues = store_.scene()->cues;
    if (index >= cues.size()) return;
    Cue copy = *cues[index];
    change(copy);
    cues[index] = std::make_shared<const Cue>(std::move(copy));
    setCues(std::move(cues));
}

std::size_t CueDirector::storeNew(bool withGeometry) {
    auto cues = store_.scene()->cues;
    std::string name = "Cue ";
    // With three cues in the list the new one is called "Cue 4" and its index is 3.
    name += std::to_string(cues.size() + 1);
    cues.push_back(std::make_shared<const Cue>(captureCue(*store_.scene(), nextCueId(cues), std::move(name), withGeometry)));
    const std::size_t index = cues.size() - 1;
    setCues(std::move(cues));
    return index;
}

void CueDirector::update(std::size_t index, bool withGeometry) {
    const ScenePtr scene = store_.scene();
    edit(index, [&](Cue& cue) {
        // Read before the surfaces are captured anew. One surface that resumes is enough to make
        // all of the new ones resume.
        const bool resume = std::any_of(cue.surfaces.begin(), cue.surfaces.end(), [](const CueSurface& s) { return s.resume; });
        cue.geometry = withGeometry;
        cue = recaptureCue(cue, *scene);
        for (auto& s : cue.surfaces) s.resume = resume;
    });
}

void CueDirector::rename(std::size_t index, const std::string& name) {
    edit(index, [&](Cue& cue) { cue.name = name; });
}

void CueDirector::setFade(std::size_t index, double seconds) {
    edit(index, [&](Cue& cue) { cue.fade = clampCueFade(seconds); });
}

void CueDirector::setStart(std::size_t index, std::optional<double> seconds) {
    // A negative time clears the start: -1 gives none, while 0 is kept as a real start.
    edit(index, [&](Cue& cue) { cue.start = seconds && *seconds >= 0.0 ? seconds : std::nullopt; });
}

void CueDirector::setResume(std::size_t index, bool resume) {
    edit(index, [&](Cue& cue) {
        for (auto& s : cue.surfaces) s.resume = resume;
    });
}

void CueDirector::move(std::size_t index, bool up) {
    auto cues = store_.scene()->cues;
    if (index >= cues.size()) return;
    // Moving index 0 up wraps this unsigned value round, so it is checked before use. In a list of
    // three, moving index 2 down gives 3, which is also turned away.
    const std::size_t other = up ? index - 1 : index + 1;
    if ((up && index == 0) || other >= cues.size()) return;
    std::swap(cues[index], cues[other]);
    setCues(std::move(cues));
}

void CueDirector::remove(std::size_t index) {
    auto cues = store_.scene()->cues;
    if (index >= cues.size()) return;
    cues.erase(cues.begin() + static_cast<std::ptrdiff_t>(index));
    setCues(std::move(cues));
}

} // namespace velmora
