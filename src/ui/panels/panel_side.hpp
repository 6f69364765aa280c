#pragma once

// Which side of the window a settings panel opens on: at the right edge,
// its usual place, unless the surface it edits lies more under that place
// than under the place on the left, just past the side panel. A panel must
// not open over the picture it adjusts.
//
// A plain function, so the rule is tested without a window.

#include "scene/records.hpp"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velmora {

// `panel`: the panel's size; `top`: its distance from the window's top;
// `leftX`: where the left place begins; `surface`: the edited surface, or
// null (the usual place then).
QPoint settingsPanelPosition(QSize window, QSize panel, int top, int rightMargin, int leftX, const Surface* surface);

} // namespace velmora
