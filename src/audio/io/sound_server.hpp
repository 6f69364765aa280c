#pragma once

// Whether a sound server answers, asked before Qt Multimedia is: Qt's
// PulseAudio back-end prints its own warnings when it finds none, and a
// machine without sound is a normal case for this program.

namespace velmora {

// True when a PulseAudio server accepts connections at one of the places
// libpulse itself looks (a server that would only be spawned on demand is
// not started). A PULSE_SERVER naming a local socket is tried; one naming any
// other address is taken at its word. Always true off Linux.
bool soundServerReachable();

} // namespace velmora
