#pragma once

// What the mask panel asks of the active surface's mask, and how the window
// carries it out. The panel keeps no mask of its own: it sends requests, the
// window turns each into at most one SET_SURFACE_MASK (never coalesced, so
// every slider step is its own undo step), and the panel then shows the
// stored result.
//
// Threading: interface thread only.

#include "scene/records.hpp"

#include <memory>
#include <optional>

class QWidget;

namespace velmora {

class FileDialogs;
class SceneStore;

struct MaskRequest {
    enum class Kind { Toggle, ClearFile, ImportFile, ShapeKind, Radius, Feather, Invert } kind;
    ShapeKind shapeKind = ShapeKind::Circle; // ShapeKind
    double value = 0;                        // Radius (0.02 .. 0.70), Feather (0 .. 0.02)
    bool invert = false;                     // Invert
};

// The mask after the request, or nullopt when nothing changes (no dispatch,
// no undo step); an inner nullopt removes the mask. Requests about the shape
// need a shape mask; ImportFile is not handled here (it needs a dialog).
std::optional<std::optional<SurfaceMask>> applyMaskRequest(const std::shared_ptr<const SurfaceMask>& current,
                                                           const MaskRequest& request);

// Carries out a request on the active surface: one SET_SURFACE_MASK when it
// changes something. ImportFile asks for a picture ("Choisir un masque
// alpha") and makes it a file mask; cancelling changes nothing.
void handleMaskRequest(SceneStore& store, FileDialogs& dialogs, QWidget* dialogParent, const MaskRequest& request);

} // namespace velmora
