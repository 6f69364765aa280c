#pragma once

// When the projection has lost its sound, what the small corner marker says
// and where it goes: never over an enabled protected zone.

#include "audio/io/mic_input.hpp"
#include "scene/records.hpp"
#include "ui/sound_status.hpp"

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace velmora {

struct SoundSituation {
    const Scene* scene = nullptr;
    MicStatus mic;
    bool micWasLive = false;
    SoundtrackStatus soundtrack;
};

// Sound is lost when a visible surface shows a generator and the input it
// listens to failed (or, once live, closed).
bool soundLost(const SoundSituation& situation);

// "Son perdu · Échap", "Reconnexion…", "Micro refusé · Échap" or
// "Son perdu · A relance".
QString soundLostMarkerText(const SoundSituation& situation);

inline constexpr QSize kSoundLostMarkerSize{150, 26};
inline constexpr int kSoundLostMarkerMargin = 12;

// The marker's box in interface pixels: the first corner (bottom-right,
// bottom-left, top-right, top-left) whose box, grown by the margin, touches
// no enabled zone's outline bounds; none when every corner is taken or the
// output has no size.
std::optional<QRect> soundLostMarkerPlacement(QSize outputDevicePixels, double devicePixelRatio, const Scene& scene);

inline const QString kSoundLostTitle = QStringLiteral("⚠ Son perdu - Velmora");

} // namespace velmora
