#pragma once

// What the editing overlay's gestures do to the scene: each becomes an
// action on the store. The window adds its own reactions to corner grabs and
// keyboard activation (the keyboard target and the spoken position).

#include "scene/scene_store.hpp"
#include "ui/canvas_overlay.hpp"

#include <functional>

namespace velmora {

struct OverlayHooks {
    // surface id, corner index 0..3
    std::function<void(const std::string&, int)> onCornerGrab;
    std::function<void(const std::string&, int)> onCornerActivate;
};

CanvasOverlay::Callbacks overlayCallbacks(SceneStore& store, OverlayHooks hooks);

} // namespace velmora
