#pragma once

// What an entry of the remote's address table reads now, over which range
// its panel control runs, and what the operator calls it: for MIDI learn
// (a touched control maps over its whole travel), the list of mappings, a
// pad that flips a switch, and the feedback to motorised faders and lit pads.
// Values are in the address table's own units (opacity 0 to 1, "Flou" in
// its stored thousandths...), as OSC sends them.
//
// Threading: plain functions of the state; interface thread (they read the
// panels' row tables).

#include "scene/records.hpp"

#include <QString>

#include <optional>
#include <string>

namespace velmora {

struct RemoteRange {
    double min = 0.0;
    double max = 1.0;
};

std::optional<double> remoteValue(const AppState& state, const std::string& address);
std::optional<RemoteRange> remoteRange(const Scene& scene, const std::string& address);
// "Surface 1 · Opacité", "Lecture", "Surface 2 · Luminosité"; the address
// itself when the scene has no such control now.
QString remoteControlName(const Scene& scene, const std::string& address);

} // namespace velmora
