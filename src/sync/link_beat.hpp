#pragma once

// Puts a Link beat in place of the sound's own in one features record: the
// beat phase and number that the beat trigger, the beat-synchronised
// parameters and the spectrum generators read. Levels, hits, waveform and
// spectrum stay the sound's.

#include "audio/audio_features.hpp"

namespace velmora {

void applyLinkBeat(AudioFeatures& features, double beat);

} // namespace velmora
