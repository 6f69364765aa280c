#pragma once

#include <QSurfaceFormat>

namespace velmora {

// The context every output drawing needs: OpenGL 3.3 core, and a stencil
// buffer to fill the protected zones. Set before the application object
// exists, so every window and offscreen surface gets it.
inline void useOutputSurfaceFormat() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

} // namespace velmora
