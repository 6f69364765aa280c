#pragma once

// The main window's texts that depend on the scene: the pre-projection check,
// the zone status button, the status bar, the placement of opened files.
// Plain functions so each rule is tested without a window.

#include "scene/actions.hpp"
#include "scene/records.hpp"
#include "ui/media_failures.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// What the pre-projection check found.
struct ProjectionCheck {
    QStringList safetyItems; // zones that are off
    QStringList details;     // hidden, empty or unreadable surfaces, sound not ready

    bool empty() const { return safetyItems.isEmpty() && details.isEmpty(); }
};

// Sound state the check reads (the audio input engine supplies it).
struct SoundReadiness {
    bool micLive = false;
    enum class Soundtrack { None, Analysing, Ready, Error } soundtrack = Soundtrack::None;
    QString soundtrackError;
};

// `fileMissing` tells a video or image source whose file is gone;
// `failures`: the surfaces whose file failed (they would stay black).
ProjectionCheck checkBeforeProjection(const Scene& scene, const SoundReadiness& sound,
                                      const std::function<bool(const SurfaceSource&)>& fileMissing = {},
                                      const MediaFailureMap& failures = {});

// "2 zones protégées désactivées" / "1 zone protégée active"; empty without zones.
QString zoneStatusText(const Scene& scene);
bool zoneStatusWarns(const Scene& scene);

// "projet.velmora · modifié", "projet non enregistré · enregistré" ...
QString statusProjectText(const std::optional<QString>& projectPath, bool modified, bool justSaved);
// "1920 × 1080 px", or "-" while unknown.
QString statusSizeText(int width, int height);
// "Canvas de projection, rapport 16:9".
QString statusSizeTooltip(int width, int height);

// The outcome of placing opened or dropped files.
struct Placement {
    std::vector<Action> actions;
    QStringList errors;     // each shown in the banner in turn (the last one stays)
    bool clearsError = false; // a file was placed: the banner is cleared first
};

// Places `paths` in order: the first onto `target` when there is one, the
// others (or all) as new surfaces while fewer than 10 exist; a path of
// unknown kind is reported and skipped where it stands (an unknown first
// path leaves the target alone). `newId` makes surface ids.
Placement placeFiles(const Scene& scene, const QStringList& paths, const std::optional<std::string>& target,
                     const std::function<std::string()>& newId);

// "Point P1 : 25 % horizontal, 50 % vertical" with no-break spaces.
QString cornerAnnouncement(int corner, Point p);

} // namespace velmora
