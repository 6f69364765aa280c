#pragma once

#include <QPixmap>
#include <QSize>

class QWidget;

namespace velmora {

// The start-up picture, drawn by the program itself: a projector's beam
// opening onto three warped panels, and the wordmark.
QPixmap splashPicture(QSize size, double devicePixelRatio);

// The splash screen over the whole of `parent`: the picture, the product
// name and the version.
QWidget* buildSplashScreen(QWidget* parent);

} // namespace velmora
