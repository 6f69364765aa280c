#include "ui/panels/generator_source.hpp"

#include "fractal/fractal_registry.hpp"
#include "scene/scene_factories.hpp"

namespace velmora {

SurfaceSource defaultGeneratorSource() {
    const GeneratorDescriptor& first = generatorCatalogue().front();
    FractalParams params;
    const ViewCenter centre = generatorDefaultCenter(first.id);
    params.centerX = centre.x;
    params.centerY = centre.y;
    params.values = generatorDefaultValues(first.id);
    return fractalSource(first.id, std::move(params));
}

} // namespace velmora
