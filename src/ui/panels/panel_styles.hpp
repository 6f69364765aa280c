#pragma once

// The style rules of the panels, one piece per panel family, joined into the
// interface's one style sheet.

#include <QString>

namespace velmora::styles {

QString frame();        // floating-panel frame, hint toggles, shared controls
QString surfaceList();  // surfaces section of the scene list
QString zones();        // zones section, zone editor, mask panel
QString effects();      // effects panel, diagnostics read-out
QString fractal();      // generator panel
QString help();         // help overlay
QString project();      // the project tab: project, audio, display
QString camera();       // the camera calibration aid

inline QString panels() { return frame() + surfaceList() + zones() + effects() + fractal() + help() + project() + camera(); }

} // namespace velmora::styles
