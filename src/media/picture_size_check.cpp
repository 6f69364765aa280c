/*
 * Measures a picture's longer side against the graphics driver's limit, when known, and then
 * against the fixed warning limit, and words the French message for the first one exceeded.
 */
#include "media/picture_size_check.hpp"

#include <algorithm>

namespace velmora {

PictureSizeCheck checkPictureSize(int width, int height, std::optional<int> maxTextureSize)
{
    const int longestSide = std::max(width, height);
    const QString size = QString::number(width) + u'\u00D7' + QString::number(height);
    // Tested first because it is the graver result: with a 4096 limit, a 5000 pixel side gives
    // Blocking, not Warning. A side equal to a limit passes.
    if (maxTextureSize && longestSide > *maxTextureSize) {
        return {PictureSizeCheck::Result::Blocking,
                QStringLiteral("Image trop grande (") + size + QStringLiteral(").\n") +
                    QStringLiteral("Dépasse la taille de texture maximale du pilote graphique (") +
                    QString::number(*maxTextureSize) + QStringLiteral("px).")};
    }
    if (longestSide > kLargestPictureSideWithoutWarning) {
        return {PictureSizeCheck::Result::Warning,
                QStringLiteral("Image très grande (") + size + QStringLiteral(") : au-delà de ") +
                    QString::number(kLargestPictureSideWithoutWarning) +
                    QStringLiteral("px sur le plus grand côté, les performances peuvent se dégrader.")};
    }
    return {};
}

} // namespace velmora
