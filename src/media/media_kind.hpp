#pragma once

// What a media file is, judged by its extension alone: the extension after the
// last "." of the path, compared in lower case. Only video and image sources
// are told apart; a path without an extension, ending in ".", or with any
// other extension is of unknown kind.

#include <QString>
#include <QStringList>

#include <array>
#include <string_view>

namespace velmora {

enum class MediaKind { Video, Image, Unknown };

inline constexpr std::array<std::string_view, 4> kVideoExtensions{"mp4", "webm", "mkv", "mov"};
inline constexpr std::array<std::string_view, 7> kImageExtensions{"png", "jpg", "jpeg", "webp",
                                                                  "bmp", "gif", "avif"};
// The soundtrack dialog also offers every video extension (a video's sound
// track can serve as soundtrack); these are the audio-only ones.
inline constexpr std::array<std::string_view, 6> kSoundtrackAudioExtensions{"mp3", "wav", "flac",
                                                                            "ogg", "m4a", "aac"};

// The lower-cased text after the last "." of `path`; empty when there is no
// "." (or the path ends with one).
QString mediaExtensionOf(const QString& path);

MediaKind mediaKindOf(const QString& path);

// True for the soundtrack audio extensions and the video extensions.
bool isSoundtrackExtension(const QString& path);

// Video then image extensions, as the "Vidéo ou image" source dialogs list
// them.
QStringList sourceDialogExtensions();

} // namespace velmora
