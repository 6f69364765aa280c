#pragma once

// The automatic change on the beat: every `triggerEvery` beats of the
// soundtrack's tempo, draw the next palette, the next generator, or switch
// the second layer on and off. The result is what one frame draws; the
// stored scene is never changed.

#include "scene/fractal_params.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

struct TriggeredGenerator {
    std::string generatorId;
    FractalParams params;
    friend bool operator==(const TriggeredGenerator&, const TriggeredGenerator&) = default;
};

// `beatIndex` is the shaped features' beat number, or nothing without a
// tempo. `animatedIds` is the list of animated generators in catalogue order.
// The input comes back unchanged when the trigger is off, without a (finite)
// beat index, or when `paletteCount` is not positive for "palette".
TriggeredGenerator applyBeatTrigger(std::string_view generatorId, const FractalParams& params,
                                    std::optional<double> beatIndex, int paletteCount,
                                    std::span<const std::string> animatedIds);

} // namespace velmora
