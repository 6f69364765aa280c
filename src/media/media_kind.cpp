/*
 * Sorts paths into video, image or unknown by looking up their lower-cased extension in the
 * header's lists, without opening the file.
 */
#include "media/media_kind.hpp"

#include <algorithm>

namespace velmora {
namespace {

// Compares exactly, so `extension` must already be in lower case, as mediaExtensionOf() returns
// it.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const QString& extension)
{
    return std::any_of(list.begin(), list.end(), [&](std::string_view entry) {
        return extension == QLatin1StringView(entry.data(), static_cast<qsizetype>(entry.size()));
    });
}

} // namespace

// The search covers the whole path, not just the file name: "dir.v2/clip" yields "v2/clip", which
// matches no list and so ends up Unknown.
QString mediaExtensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    // With the dot in last place, slicing at the very end is valid and gives an empty string.
    return path.sliced(dot + 1).toLower();
}

MediaKind mediaKindOf(const QString& path)
{
    const QString extension = mediaExtensionOf(path);
    if (extension.isEmpty())
        return MediaKind::Unknown;
    if (listed(kVideoExtensions, extension))
        return MediaKind::Video;
    if (listed(kImageExtensions, extension))
        return MediaKind::Image;
    return MediaKind::Unknown;
}

bool isSoundtrackExtension(const QString& path)
{
    const QString extension = mediaExtensionOf(path);
    return !extension.isEmpty() &&
           (listed(kSoundtrackAudioExtensions, extension) || listed(kVideoExtensions, extension));
}

// Keeps the order of the two lists; entries carry no dot or wildcard.
QStringList sourceDialogExtensions()
{
    QStringList extensions;
    for (std::string_view entry : kVideoExtensions)
        extensions.append(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
    for (std::string_view entry : kImageExtensions)
        extensions.append(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
    return extensions;
}

} // namespace velmora
