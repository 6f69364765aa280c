#pragma once

// The short words the scene list and the source menu name a surface's
// content with.

#include "scene/records.hpp"

#include <QString>

namespace velmora {

// File name for a video or image, the colour text, the generator's display
// name, "(vide)" without a source.
QString sourceLabel(const SurfaceSource& source);

// "carré", "cercle", "polygone", "bézier": shape kinds as masks and zones
// are described.
QString shapeKindWord(ShapeKind kind);

// "fichier" for a file mask, else the shape's kind word.
QString maskLabel(const SurfaceMask& mask);

} // namespace velmora
