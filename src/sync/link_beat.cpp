/*
 * Splits a beat into whole number and phase and writes both to the record's fields and its
 * spectrum history.
 */
#include "sync/link_beat.hpp"

#include <cmath>

namespace velmora {

void applyLinkBeat(AudioFeatures& features, double beat)
{
    if (!std::isfinite(beat)) return;
    // Floor, not truncation: 17.25 gives 17 and 0.25, -0.25 gives -1 and 0.75.
    const double index = std::floor(beat);
    const double phase = beat - index;
    features.beat = phase;
    features.beatIndex = static_cast<std::int64_t>(index);
    features.spectrumHistory[kHistoryBeatPhaseIndex] = static_cast<float>(phase);
    features.spectrumHistory[kHistoryBeatIndexIndex] = static_cast<float>(index);
    features.spectrumHistory[kHistoryBeatKnownIndex] = 1.0f;
}

} // namespace velmora
