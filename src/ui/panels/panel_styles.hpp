#pragma once

// The style rules of the panels, one piece per panel family, joined into the
// interface's one style sheet.

#include <QString>

namespace velmora::styles {

QString frame();        // floating-panel frame, hint toggles, shared controls
QString surfaceList();  // surfaces section of the scene list
QString zones();        // zones section, zone editor, mask panel
QString effects();      // effects panel, diagnostics read-out
QString help();         // help overlay
QString project();      // the project tab: project, audio, display

inline QString panels() { return frame() + surfaceList() + zones() + effects() + help() + project(); }

} // namespace velmora::styles
