#pragma once

#include <QPixmap>
#include <QSize>

namespace velmora {

// The start-up picture, drawn by the program itself: a projector's beam
// opening onto three warped panels, and the wordmark.
QPixmap splashPicture(QSize size, double devicePixelRatio);

} // namespace velmora
