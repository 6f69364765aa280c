#pragma once
// velmora-cli render's live surfaces: each one's first picture, waited for at
// most a given time (all at once).

#include "render/scene_render_input.hpp"
#include "scene/records.hpp"

namespace velmora {

// Registers in `pictures` the first picture of every live surface of `scene`
// that shows one within `seconds`; each one that does not is said on stderr
// and drawn black (its source becomes black in `scene`). True when every
// live surface showed a picture.
bool takeLivePictures(Scene& scene, double seconds, PictureRegistry& pictures);

} // namespace velmora
