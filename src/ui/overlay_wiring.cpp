/*
 * Builds the callbacks through which the overlay changes the scene: each gesture's values are
 * wrapped in an action and dispatched, with the continuation flag passed on unchanged so the store
 * can group a drag. Edits to a surface's mask first read the current scene through a shared
 * helper, because the action replaces the whole mask. The callbacks hold the store by reference,
 * so it must outlive them.
 */
#include "ui/overlay_wiring.hpp"

#include "geometry/shape_geometry.hpp"

namespace velmora {

CanvasOverlay::Callbacks overlayCallbacks(SceneStore& store, OverlayHooks hooks) {
    CanvasOverlay::Callbacks callbacks;
    callbacks.onPointsChange = [&store](const std::string& id, const SurfacePoints& points, bool continuing) {
        store.dispatch(action::SetSurfacePoints{id, points, continuing, false});
    };
    callbacks.onSelectSurface = [&store](const std::string& id) {
        // Pressing a handle selects its owner each time; without this test, grabbing one on the
        // active surface would dispatch an action that changes nothing.
        if (store.scene()->activeSurfaceId != id) store.dispatch(action::SetActiveSurface{id});
    };
    callbacks.onSurfacePointGrab = std::move(hooks.onCornerGrab);
    callbacks.onSurfacePointActivate = std::move(hooks.onCornerActivate);
    callbacks.onSelectMask = [&store](const std::string& id) {
        if (store.scene()->activeMaskId != id) store.dispatch(action::SetActiveMask{id});
    };
    callbacks.onMaskZoneShapeChange = [&store](const std::string& id, const MaskShape& shape, bool continuing) {
        store.dispatch(action::SetMaskShape{id, shape, continuing});
    };
    // The mask keeps its feather and inversion; a mask that is no longer a
    // shape of the kind edited takes nothing.
    auto editMaskShape = [&store](const std::string& id, bool continuing, const std::function<bool(MaskShape&)>& edit) {
        for (const auto& s : store.scene()->surfaces) {
            if (s->id != id || !s->mask || s->mask->kind != MaskKind::Shape) continue;
            SurfaceMask mask = *s->mask;
            if (edit(mask.shape)) store.dispatch(action::SetSurfaceMask{id, mask, continuing});
            return;
        }
    };
    // The helper is captured by value because it is a local that ends with this function, while
    // the callbacks live on.
    callbacks.onMaskShapeCenterChange = [editMaskShape](const std::string& id, double cx, double cy, bool continuing) {
        editMaskShape(id, continuing, [&](MaskShape& shape) {
            if (!isCentredShape(shape)) return false;
            shape = withCentre(shape, cx, cy);
            return true;
        });
    };
    callbacks.onMaskShapeRadiusChange = [editMaskShape](const std::string& id, double r, bool continuing) {
        editMaskShape(id, continuing, [&](MaskShape& shape) {
            if (!isCentredShape(shape)) return false;
            shape = withSize(shape, r);
            return true;
        });
    };
    callbacks.onMaskShapePolygonChange = [editMaskShape](const std::string& id, const std::vector<Point>& points, bool continuing) {
        editMaskShape(id, continuing, [&](MaskShape& shape) {
            // Without this test, a late polygon edit would turn a shape that has since become
            // another kind back into a polygon.
            if (shapeKind(shape) != ShapeKind::Polygon) return false;
            shape = PolygonShape{points};
            return true;
        });
    };
    callbacks.onMaskShapeBezierChange = [editMaskShape](const std::string& id, const std::vector<BezierAnchor>& anchors, bool continuing) {
        editMaskShape(id, continuing, [&](MaskShape& shape) {
            if (shapeKind(shape) != ShapeKind::Bezier) return false;
            shape = BezierShape{anchors};
            return true;
        });
    };
    // An empty mesh is passed on as it is: it means removal.
    callbacks.onMeshChange = [&store](const std::string& id, const std::optional<WarpMesh>& mesh, bool continuing) {
        store.dispatch(action::SetSurfaceWarp{id, mesh, continuing});
    };
    return callbacks;
}

} // namespace velmora
