#pragma once

// What a surface becomes when it is turned into a generator from the
// interface: the catalogue's first generator, at its own default view and
// parameter values, every other setting at its default.

#include "scene/records.hpp"

namespace velmora {

SurfaceSource defaultGeneratorSource();

} // namespace velmora
