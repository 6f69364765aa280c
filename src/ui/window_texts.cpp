/*
 * Turns the scene and a few facts handed in by the caller into French texts, and opened files into
 * a list of actions. The functions change nothing they are given: the check and the placement
 * return their findings for the window to show or dispatch. The one shared state read here is
 * LiveStatusBoard, which the check asks for the signal of live surfaces.
 */
#include "ui/window_texts.hpp"

#include "media/media_kind.hpp"
#include "scene/scene_factories.hpp"
#include "ui/live_board.hpp"

#include <cmath>
#include <numeric>

namespace velmora {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Visibility is not looked at, so a hidden fractal counts as well.
bool anyGenerator(const Scene& scene) {
    for (const auto& s : scene.surfaces) {
        if (s->source->kind == SourceKind::Fractal) return true;
    }
    return false;
}

} // namespace

ProjectionCheck checkBeforeProjection(const Scene& scene, const SoundReadiness& sound,
                                      const std::function<bool(const SurfaceSource&)>& fileMissing,
                                      const MediaFailureMap& failures) {
    // Each surface adds at most one line, from the first branch that fits. A hidden surface with a
    // missing file is reported as hidden only.
    ProjectionCheck check;
    for (const auto& z : scene.masks) {
        if (!z->enabled) check.safetyItems << QStringLiteral("Zone protégée « %1 » désactivée : la zone sera éclairée").arg(q(z->name));
    }
    for (const auto& s : scene.surfaces) {
        if (!s->visible) {
            check.details << QStringLiteral("Surface « %1 » masquée").arg(q(s->name));
        } else if (s->source->kind == SourceKind::None) {
            // Tested before `fileMissing`, so that function is not called with an empty source.
            check.details << QStringLiteral("Surface « %1 » sans source").arg(q(s->name));
        } else if (fileMissing && fileMissing(*s->source)) {
            // The two-argument form of arg fills both markers in one pass; with chained calls a
            // "%2" inside the surface name would be taken for the second marker. A missing file
            // also wins over a recorded failure of the same surface.
            check.details << QStringLiteral("Surface « %1 » : fichier introuvable (%2)").arg(q(s->name), q(s->source->name));
        } else if (s->source->kind == SourceKind::Live) {
            const std::optional<LiveStatus> live = LiveStatusBoard::instance().status(s->id);
            // A surface the board has no status for yet counts as still connecting.
            if (!live || live->state != LiveState::Live)
                check.details << QStringLiteral("Surface « %1 » : entrée en direct sans signal (%2)")
                                     .arg(q(s->name), live ? q(liveStatusText(*live)) : QStringLiteral("Connexion…"));
        } else if (const auto f = failures.find(s->id); f != failures.end()) {
            // A copy, because replace works in place and the map is const. Line breaks become
            // spaces so that the finding stays on one line.
            QString message = f->second.message;
            check.details << QStringLiteral("Surface « %1 » illisible, elle restera noire : %2")
                                 .arg(q(s->name), message.replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
    }
    // Sound problems matter only when a fractal is there to react to the sound.
    const bool generators = anyGenerator(scene);
    if (scene.audio.source == "mic" && generators && !sound.micLive) {
        check.details << QStringLiteral("Entrée audio (micro) inactive : les fractales ne réagissent pas au son");
    }
    if (scene.audio.source != "mic" && scene.audio.path && generators) {
        if (sound.soundtrack == SoundReadiness::Soundtrack::Error) {
            check.details << QStringLiteral("Bande-son illisible : %1").arg(sound.soundtrackError);
        } else if (sound.soundtrack != SoundReadiness::Soundtrack::Ready) {
            // Reached for None as well as Analysing: a path is set, but no result has arrived yet.
            check.details << QStringLiteral("Bande-son encore en cours d'analyse : les fractales ne réagissent pas encore");
        }
    }
    return check;
}

QString zoneStatusText(const Scene& scene) {
    const auto n = scene.masks.size();
    if (n == 0) return {};
    std::size_t off = 0;
    for (const auto& z : scene.masks) off += z->enabled ? 0 : 1;
    // Zones that are off take over the text, and the active ones are then not counted: 3 zones
    // with 2 off read "2 zones protégées désactivées". One arg call fills every "%2", so the
    // plural is set in all three words at once.
    if (off > 0) {
        const QString s = off > 1 ? QStringLiteral("s") : QString();
        return QStringLiteral("%1 zone%2 protégée%2 désactivée%2").arg(off).arg(s);
    }
    const QString s = n > 1 ? QStringLiteral("s") : QString();
    return QStringLiteral("%1 zone%2 protégée%2 active%2").arg(n).arg(s);
}

bool zoneStatusWarns(const Scene& scene) {
    for (const auto& z : scene.masks) {
        if (!z->enabled) return true;
    }
    return false;
}

QString statusProjectText(const std::optional<QString>& projectPath, bool modified, bool justSaved) {
    QString text = projectPath ? q(fileNameOf(projectPath->toStdString())) : QStringLiteral("projet non enregistré");
    // Unsaved changes win over a save that has just happened, so the two marks never stand
    // together.
    if (modified) {
        text += QStringLiteral(" · modifié");
    } else if (justSaved) {
        text += QStringLiteral(" · enregistré");
    }
    return text;
}

QString statusSizeText(int width, int height) {
    if (width <= 0 || height <= 0) return QStringLiteral("-");
    return QStringLiteral("%1 × %2 px").arg(width).arg(height);
}

QString statusSizeTooltip(int width, int height) {
    if (width <= 0 || height <= 0) return QStringLiteral("Canvas de projection");
    // Both sizes are above 0 here, so the divisor is at least 1. For 1920 × 1080 it is 120, which
    // gives 16:9.
    const int g = std::gcd(width, height);
    return QStringLiteral("Canvas de projection, rapport %1:%2").arg(width / g).arg(height / g);
}

Placement placeFiles(const Scene& scene, const QStringList& paths, const std::optional<std::string>& target,
                     const std::function<std::string()>& newId) {
    Placement out;
    // The scene does not change while the actions are being collected, so the number of surfaces
    // they will lead to is counted here.
    std::size_t count = scene.surfaces.size();
    // Taken in order, the first path being the first given, placeable or not:
    // an unknown first file leaves the target as it was, and its message is
    // not cleared by the files after it, so it stays in view.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        const bool first = i == 0;
        const MediaKind kind = mediaKindOf(path);
        const std::string name = fileNameOf(path.toStdString());
        if (kind == MediaKind::Unknown) {
            out.errors << QStringLiteral("%1 : type de fichier non reconnu (vidéo ou image attendue).").arg(q(name));
            continue;
        }
        const SurfaceSource source = kind == MediaKind::Video ? videoSource(path.toStdString()) : imageSource(path.toStdString());
        // Replacing the target's source adds no surface, so this works at the limit too and leaves
        // `count` alone.
        if (first && target) {
            out.clearsError = true;
            out.actions.push_back(action::SetSurfaceSource{*target, source});
            out.actions.push_back(action::SetActiveSurface{*target});
            continue;
        }
        // With 9 surfaces, no target and three images, the first image becomes the tenth surface
        // and the other two are reported. The message spells out the limit, so it has to change
        // together with kMaxSurfaces.
        if (count >= kMaxSurfaces) {
            out.errors << QStringLiteral("Limite de 10 surfaces atteinte : « %1 » ignoré.").arg(q(name));
            continue;
        }
        if (first) out.clearsError = true;
        // An id is drawn only for a surface that is really added. `count` before its increment is
        // the new surface's index, from which its name and starting corners follow.
        Surface surface = newSurface(newId(), defaultSurfaceName(count), true, placementPoints(count));
        surface.source = std::make_shared<const SurfaceSource>(source);
        out.actions.push_back(action::AddSurface{std::move(surface)});
        ++count;
    }
    return out;
}

QString cornerAnnouncement(int corner, Point p) {
    const QChar nbsp(0x00A0);
    // Each arg call fills the lowest marker left, so the calls must keep this order; "%3" stands
    // twice and takes the same space. With floor, 12.5 reads 13 and -12.5 reads -12.
    return QStringLiteral("Point P%1 : %2%3% horizontal, %4%3% vertical")
        .arg(corner)
        .arg(static_cast<long>(std::floor(p.x * 100 + 0.5))) // halves upwards
        .arg(nbsp)
        .arg(static_cast<long>(std::floor(p.y * 100 + 0.5)));
}

} // namespace velmora
