/*
 * Pairs the first catalogue entry's id with that generator's default parameters; the catalogue
 * must hold at least one entry.
 */
#include "ui/panels/generator_source.hpp"

#include "fractal/fractal_registry.hpp"
#include "scene/scene_factories.hpp"

namespace velmora {

SurfaceSource defaultGeneratorSource() {
    const GeneratorDescriptor& first = generatorCatalogue().front();
    return fractalSource(first.id, generatorDefaultParams(first.id));
}

} // namespace velmora
