#pragma once

// Where the soundtrack's analysis stands, as the window shows it.

#include <QString>

namespace velmora {

struct SoundtrackStatus {
    enum class Kind { None, Analysing, Ready, Error };
    Kind kind = Kind::None;
    QString message;       // Error: the French sentence
    double progress = 0.0; // Analysing: 0..1
    friend bool operator==(const SoundtrackStatus&, const SoundtrackStatus&) = default;
};

} // namespace velmora
