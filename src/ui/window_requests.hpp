#pragma once

// The window's questions: what the confirmation dialog asks before the
// projection, before quitting and before removing a surface.

#include "ui/confirm_dialog.hpp"
#include "ui/window_texts.hpp"

namespace velmora {

// Asked when the pre-projection check found something; `check` is not empty.
ConfirmRequest projectionRequest(const ProjectionCheck& check, std::function<void(bool)> then);
// `modified`: the scene differs from the saved project.
ConfirmRequest quitRequest(bool modified, std::function<void(bool)> then);
ConfirmRequest removeSurfaceRequest(const QString& surfaceName, std::function<void(bool)> then);

} // namespace velmora
