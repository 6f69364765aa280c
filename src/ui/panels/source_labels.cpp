/*
 * Turns a surface's source, a shape kind or a mask into the short French text shown for it,
 * without keeping any state.
 */
#include "ui/panels/source_labels.hpp"

#include "fractal/fractal_registry.hpp"
#include "scene/scene_factories.hpp"

namespace velmora {

QString sourceLabel(const SurfaceSource& source) {
    switch (source.kind) {
    case SourceKind::Video:
    case SourceKind::Image:
        return QString::fromStdString(fileNameOf(source.path));
    case SourceKind::Color: return QString::fromStdString(source.color);
    case SourceKind::Fractal: return QString::fromStdString(generatorDisplayName(source.fractalId));
    // A live input without a name is shown by its URL.
    case SourceKind::Live: return QString::fromStdString(source.name.empty() ? source.url : source.name);
    case SourceKind::None: break;
    }
    return QStringLiteral("(vide)");
}

QString shapeKindWord(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::Rect: return QStringLiteral("carré");
    case ShapeKind::Circle: return QStringLiteral("cercle");
    case ShapeKind::Polygon: return QStringLiteral("polygone");
    case ShapeKind::Bezier: return QStringLiteral("bézier");
    }
    // Reached only by a value outside the four enumerators; the function still has to return
    // something.
    return QStringLiteral("carré");
}

QString maskLabel(const SurfaceMask& mask) {
    // The shape is read only when the mask is not a file.
    return mask.kind == MaskKind::File ? QStringLiteral("fichier") : shapeKindWord(shapeKind(mask.shape));
}

} // namespace velmora
