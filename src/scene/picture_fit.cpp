#include "scene/picture_fit.hpp"

#include "scene/scene_factories.hpp"

#include <map>
#include <set>

namespace velmora {

namespace {

bool hasPicture(const Surface& s) { return s.source->kind == SourceKind::Video || s.source->kind == SourceKind::Image; }

} // namespace

PictureFit::PictureFit(SceneStore& store, std::function<std::optional<double>()> outputAspect)
    : store_(store), outputAspect_(std::move(outputAspect)) {
    subscription_ = store_.subscribe([this](const AppState& before, const AppState& after) {
        if (before.scene != after.scene) sceneChanged(*before.scene, *after.scene);
    });
}

PictureFit::~PictureFit() { store_.unsubscribe(subscription_); }

void PictureFit::sceneChanged(const Scene& before, const Scene& after) {
    const HistoryClass cls = store_.dispatchedClass();
    // A scene brought back is as it was: its surfaces were fitted then, if
    // at all.
    if (cls == HistoryClass::Move || cls == HistoryClass::Load) {
        awaiting_.clear();
        return;
    }
    std::map<std::string, const Surface*> old;
    for (const auto& s : before.surfaces) old[s->id] = s.get();
    const auto& past = store_.state().history.past;
    const ScenePtr entry = past.empty() ? nullptr : past.back();
    std::set<std::string> present;
    for (const auto& s : after.surfaces) {
        present.insert(s->id);
        const auto it = old.find(s->id);
        const bool newPicture = it == old.end() ? hasPicture(*s) : it->second->source != s->source && hasPicture(*s);
        if (newPicture && s->pristine) awaiting_[s->id] = entry;
        else if (!s->pristine || !hasPicture(*s)) awaiting_.erase(s->id);
    }
    std::erase_if(awaiting_, [&](const auto& a) { return !present.count(a.first); });
}

void PictureFit::sizeKnown(const std::string& surfaceId, int width, int height) {
    const auto waiting = awaiting_.find(surfaceId);
    if (waiting == awaiting_.end() || width <= 0 || height <= 0) return;
    const auto outputAspect = outputAspect_ ? outputAspect_() : std::nullopt;
    if (!outputAspect || !(*outputAspect > 0)) return;
    const auto& past = store_.state().history.past;
    // Folded into the latest entry when that is the one the new picture
    // made; nothing can be redone here either way (any undo since would
    // have ended the wait).
    const bool join = !past.empty() && past.back() == waiting->second;
    awaiting_.erase(waiting);
    store_.dispatch(action::SetSurfacePoints{surfaceId, aspectFittedPoints(static_cast<double>(width) / height, *outputAspect), join, true});
}

} // namespace velmora
