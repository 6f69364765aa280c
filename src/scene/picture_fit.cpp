#include "scene/picture_fit.hpp"

#include "scene/scene_factories.hpp"

#include <map>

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
    std::set<std::string> present;
    for (const auto& s : after.surfaces) {
        present.insert(s->id);
        const auto it = old.find(s->id);
        const bool newPicture = it == old.end() ? hasPicture(*s) : it->second->source != s->source && hasPicture(*s);
        if (newPicture && s->pristine) awaiting_.insert(s->id);
        else if (!s->pristine || !hasPicture(*s)) awaiting_.erase(s->id);
    }
    std::erase_if(awaiting_, [&](const std::string& id) { return !present.count(id); });
}

void PictureFit::sizeKnown(const std::string& surfaceId, int width, int height) {
    if (!awaiting_.count(surfaceId) || width <= 0 || height <= 0) return;
    const auto outputAspect = outputAspect_ ? outputAspect_() : std::nullopt;
    if (!outputAspect || !(*outputAspect > 0)) return;
    awaiting_.erase(surfaceId);
    // Folded into the latest entry: the one the new picture made.
    store_.dispatch(action::SetSurfacePoints{surfaceId, aspectFittedPoints(static_cast<double>(width) / height, *outputAspect), true, true});
}

} // namespace velmora
