#pragma once

// What a surface becomes when it is turned into a generator from the
// interface: the catalogue's first generator at its own default view, every
// other setting at its default and no parameter value stored.

#include "scene/records.hpp"

namespace velmora {

SurfaceSource defaultGeneratorSource();

} // namespace velmora
