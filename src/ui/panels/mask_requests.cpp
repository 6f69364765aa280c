/*
 * Works out the mask a request leads to and dispatches it only if it differs from the stored one.
 * applyMaskRequest does this on a copy, without the store; handleMaskRequest finds the active
 * surface, runs the file dialog for an import and sends the result. Both compare through
 * changedTo, so a repeated request costs no dispatch.
 */
#include "ui/panels/mask_requests.hpp"

#include "geometry/shape_geometry.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/file_dialogs.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The range the panel offers; a request from elsewhere (a detached window's
// message) is held to it rather than trusted.
constexpr double kMinRadius = 0.02;
constexpr double kMaxRadius = 0.70;
constexpr double kMaxFeather = 0.02;

bool sameMask(const SurfaceMask* a, const SurfaceMask* b) {
    // If either is null, they match only when both are, so clearing a surface that has no mask is
    // no change.
    if (!a || !b) return a == b;
    if (a->kind != b->kind) return false;
    // Only the fields that belong to the kind are compared; a file's leftover shape values don't
    // count.
    if (a->kind == MaskKind::File) return a->path == b->path && a->name == b->name;
    return a->shape == b->shape && a->feather == b->feather && a->invert == b->invert;
}

using Outcome = std::optional<std::optional<SurfaceMask>>;

Outcome changedTo(const std::shared_ptr<const SurfaceMask>& current, std::optional<SurfaceMask> next) {
    if (sameMask(current.get(), next ? &*next : nullptr)) return std::nullopt;
    // The outer optional is filled even when next is empty, which keeps removing a mask distinct
    // from changing nothing.
    return Outcome(std::in_place, std::move(next));
}

} // namespace

std::optional<std::optional<SurfaceMask>> applyMaskRequest(const std::shared_ptr<const SurfaceMask>& current,
                                                           const MaskRequest& request) {
    const bool shape = current && current->kind == MaskKind::Shape;
    switch (request.kind) {
    case MaskRequest::Kind::Toggle: return changedTo(current, shape ? std::nullopt : std::optional(newShapeMask()));
    case MaskRequest::Kind::ClearFile: return changedTo(current, std::nullopt);
    case MaskRequest::Kind::ImportFile: return std::nullopt;
    default: break;
    }
    if (!shape) return std::nullopt;
    // The stored mask is shared and const, so the change is made on a copy.
    SurfaceMask next = *current;
    switch (request.kind) {
    case MaskRequest::Kind::ShapeKind:
        if (shapeKind(next.shape) == request.shapeKind) return std::nullopt;
        next.shape = convertShape(next.shape, request.shapeKind);
        break;
    case MaskRequest::Kind::Radius:
        if (!isCentredShape(next.shape) || !std::isfinite(request.value)) return std::nullopt;
        // Finiteness is tested first because clamp lets NaN through. A request for 0.9 becomes
        // 0.70.
        next.shape = withSize(next.shape, std::clamp(request.value, kMinRadius, kMaxRadius));
        break;
    case MaskRequest::Kind::Feather:
        if (!std::isfinite(request.value)) return std::nullopt;
        next.feather = std::clamp(request.value, 0.0, kMaxFeather);
        break;
    case MaskRequest::Kind::Invert: next.invert = request.invert; break;
    default: return std::nullopt;
    }
    return changedTo(current, std::move(next));
}

void handleMaskRequest(SceneStore& store, FileDialogs& dialogs, QWidget* dialogParent, const MaskRequest& request) {
    const SurfacePtr surface = store.activeSurface();
    if (!surface) return;
    std::optional<std::optional<SurfaceMask>> next;
    if (request.kind == MaskRequest::Kind::ImportFile) {
        static const FileFilter images{QStringLiteral("Image"),
                                       {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
                                        QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("avif")}};
        const std::optional<QString> path = dialogs.openPath(dialogParent, QStringLiteral("Choisir un masque alpha"), images);
        if (!path) return;
        SurfaceMask file;
        file.kind = MaskKind::File;
        file.path = path->toStdString();
        file.name = fileNameOf(file.path);
        // The dialog may have run the event loop: the surface is looked up again.
        const SurfacePtr now = store.activeSurface();
        // If another surface became active meanwhile, or none is, the picked file is dropped.
        if (!now || now->id != surface->id) return;
        // Compared with the mask as it is now, which may have changed while the dialog was open;
        // picking the same file again sends nothing.
        next = changedTo(now->mask, std::move(file));
    } else {
        next = applyMaskRequest(surface->mask, request);
    }
    if (next) store.dispatch(action::SetSurfaceMask{surface->id, std::move(*next), false});
}

} // namespace velmora
