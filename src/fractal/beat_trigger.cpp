#include "fractal/beat_trigger.hpp"

#include "fractal/fractal_registry.hpp"
#include "fractal/uniform_values.hpp"

#include <cmath>
#include <vector>

namespace velmora {

namespace {

// A true modulo: never negative, also for negative beat groups.
double positiveModulo(double x, double n)
{
    const double r = std::fmod(x, n);
    return r < 0.0 ? r + n : r;
}

} // namespace

TriggeredGenerator applyBeatTrigger(std::string_view generatorId, const FractalParams& params,
                                    std::optional<double> beatIndex, int paletteCount,
                                    std::span<const std::string> animatedIds)
{
    TriggeredGenerator result{std::string(generatorId), params};
    const int every = params.triggerEvery;
    if (every <= 0 || !beatIndex || !std::isfinite(*beatIndex)) return result;
    const double group = std::floor(*beatIndex / every);
    // A record that escaped normalisation acts as the scene would load it.
    const std::string action = normalizedTriggerAction(params.triggerAction);

    if (action == "palette") {
        if (paletteCount <= 0) return result;
        result.params.paletteId = positiveModulo(roundHalfUp(params.paletteId) + group, paletteCount);
    } else if (action == "family") {
        // The second layer's generator is never a candidate: both layers would show the same.
        std::vector<std::string_view> candidates{generatorId};
        for (const auto& id : animatedIds) {
            if (id == generatorId || (params.layerB && id == *params.layerB)) continue;
            candidates.push_back(id);
        }
        const auto chosen = static_cast<std::size_t>(positiveModulo(group, static_cast<double>(candidates.size())));
        if (candidates[chosen] == generatorId) return result;
        result.generatorId = std::string(candidates[chosen]);
        // Drawn with its defaults; the stored values stay for when the cycle comes back.
        result.params.values.clear();
    } else if (action == "layerB") {
        if (params.layerB && positiveModulo(group, 2.0) == 1.0) result.params.layerB.reset();
    }
    return result;
}

} // namespace velmora
