/*
 * Keeps at most one failure per surface id, each tied to the source kind and path the scene had at
 * the time of the report. report() overwrites the entry; sync() drops those whose surface is gone
 * or has another source.
 */
#include "ui/media_failures.hpp"

namespace velmora {

namespace {

const Surface* findSurface(const Scene& scene, const std::string& id) {
    for (const auto& s : scene.surfaces) {
        if (s->id == id) return s.get();
    }
    return nullptr;
}

bool showsFile(const Surface& s) {
    return (s.source->kind == SourceKind::Video || s.source->kind == SourceKind::Image) && !s.source->path.empty();
}

} // namespace

const MediaFailure* MediaFailures::report(const Scene& scene, const std::string& surfaceId, const QString& message) {
    const Surface* s = findSurface(scene, surfaceId);
    if (!s || !showsFile(*s)) return nullptr;
    MediaFailure& failure = failures_[surfaceId];
    failure = {s->source->kind, s->source->path, message, QString::fromStdString(s->name) + QStringLiteral(" : ") + message};
    return &failure;
}

QStringList MediaFailures::sync(const Scene& scene) {
    QStringList gone;
    for (auto it = failures_.begin(); it != failures_.end();) {
        const Surface* s = findSurface(scene, it->first);
        if (s && s->source->kind == it->second.kind && s->source->path == it->second.path) {
            ++it;
        } else {
            // The banner is copied out before erase() destroys its entry. It carries the surface's
            // name from the time of the report, even if renamed since.
            gone << it->second.banner;
            it = failures_.erase(it);
        }
    }
    return gone;
}

} // namespace velmora
