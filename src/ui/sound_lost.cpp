/*
 * Decides whether the projection has lost the sound its generators listen to, words the marker
 * that says so and finds a corner for it. The functions keep no state: they work from the
 * situation or scene passed in, and the text does not check for itself that sound is lost.
 */
#include "ui/sound_lost.hpp"

#include "geometry/shape_geometry.hpp"

#include <algorithm>

namespace velmora {

namespace {

// A generator on a hidden surface does not count, since its lack of sound cannot be seen.
bool showsGenerator(const Scene& scene) {
    return std::any_of(scene.surfaces.begin(), scene.surfaces.end(),
                       [](const SurfacePtr& s) { return s->visible && s->source->kind == SourceKind::Fractal; });
}

// Any other source value is treated as the soundtrack.
bool micSource(const Scene& scene) { return scene.audio.source == "mic"; }

} // namespace

bool soundLost(const SoundSituation& s) {
    if (!s.scene || !showsGenerator(*s.scene)) return false;
    using Kind = MicStatus::Kind;
    if (micSource(*s.scene)) {
        const Kind k = s.mic.kind;
        // Off and Starting are normal before the microphone has first worked: Starting gives false
        // with micWasLive unset and true once it is set. Denied and Error count at once.
        return k == Kind::Denied || k == Kind::Error || ((k == Kind::Off || k == Kind::Starting) && s.micWasLive);
    }
    // With no soundtrack chosen there is nothing to lose, so a path is required.
    return s.scene->audio.path.has_value() && s.soundtrack.kind == SoundtrackStatus::Kind::Error;
}

QString soundLostMarkerText(const SoundSituation& s) {
    if (!s.scene || !micSource(*s.scene)) return QStringLiteral("Son perdu · Échap");
    switch (s.mic.kind) {
    case MicStatus::Kind::Starting: return QStringLiteral("Reconnexion…");
    case MicStatus::Kind::Denied: return QStringLiteral("Micro refusé · Échap");
    // Covers Error and Off, and would also answer for a live microphone.
    default: return QStringLiteral("Son perdu · A relance");
    }
}

std::optional<QRect> soundLostMarkerPlacement(QSize outputDevicePixels, double devicePixelRatio, const Scene& scene) {
    // A ratio of zero or less counts as 1, which avoids dividing by it. An output 1920 device
    // pixels wide at 1.5 becomes 1280.
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const double w = outputDevicePixels.width() / dpr;
    const double h = outputDevicePixels.height() / dpr;
    if (w <= 0 || h <= 0) return std::nullopt;
    struct Box {
        double left, top, right, bottom;
    };
    std::vector<Box> zones;
    for (const ZonePtr& z : scene.masks) {
        if (!z->enabled) continue;
        const Outline outline = flattenShape(z->shape);
        if (outline.empty()) continue;
        // Starts from the first point; starting from zeros would stretch every box to the top-left
        // corner.
        Box b{outline[0].x, outline[0].y, outline[0].x, outline[0].y};
        for (const Point& p : outline) {
            b.left = std::min(b.left, p.x);
            b.right = std::max(b.right, p.x);
            b.top = std::min(b.top, p.y);
            b.bottom = std::max(b.bottom, p.y);
        }
        zones.push_back(b);
    }
    const int mw = kSoundLostMarkerSize.width();
    const int mh = kSoundLostMarkerSize.height();
    const int m = kSoundLostMarkerMargin;
    // On a 1280 x 720 output the bottom-right corner gives x = 1280 - 12 - 150 = 1118 and y = 720
    // - 12 - 26 = 682.
    const int right = static_cast<int>(w) - m - mw;
    const int bottom = static_cast<int>(h) - m - mh;
    const QPoint corners[] = {{right, bottom}, {m, bottom}, {right, m}, {m, m}};
    for (const QPoint& c : corners) {
        // Zones are stored as fractions of the output, so the candidate is converted too. In the
        // same example its left edge is 1106 / 1280 = 0.864 and its right edge 1280 / 1280 = 1.
        const Box candidate{(c.x() - m) / w, (c.y() - m) / h, (c.x() + mw + m) / w, (c.y() + mh + m) / h};
        const bool taken = std::any_of(zones.begin(), zones.end(), [&](const Box& z) {
            // Strict comparisons: a zone that merely shares an edge with the grown box does not
            // take the corner.
            return candidate.left < z.right && candidate.right > z.left && candidate.top < z.bottom && candidate.bottom > z.top;
        });
        if (!taken) return QRect(c, kSoundLostMarkerSize);
    }
    return std::nullopt;
}

} // namespace velmora
