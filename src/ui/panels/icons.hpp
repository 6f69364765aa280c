#pragma once

// The interface's own icons, drawn as vector paths so they stay sharp at any
// size and screen density. Each takes the colour of the state it is drawn
// in: text colour, dim when disabled, accent when its button is checked.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace velmora::icons {

// Known names: Adjust, ChevronDown, ChevronLeft, ChevronRight, ChevronUp,
// Close, Copy, Detach, Edit, Eye, EyeOff, Film, Fractal, Grid, Help, Image,
// Lock, Unlock, Loop, Mask, Pause, Play, Plus, Reset, Stop, Trash, Volume,
// Zone, ArrowUp, ArrowDown, Square, Circle, Polygon, Bezier, Empty.
bool has(const QString& name);
QStringList names();

// The colours an icon takes by state.
struct Tint {
    QColor normal; // enabled, unchecked
    QColor on;     // checked, or selected
    QColor disabled;
};

// The interface's tint: text colour, accent when checked, dim when disabled.
Tint defaultTint();

// An empty icon for an unknown name.
QIcon icon(const QString& name);
QIcon icon(const QString& name, const Tint& tint);

// One picture in one colour, for labels and rich text.
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

} // namespace velmora::icons
