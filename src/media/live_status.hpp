#pragma once

// The state of a live input as the list shows it, and how long it waits
// before trying again. Pure: no FFmpeg, no Qt.

#include <optional>
#include <string>

namespace velmora {

enum class LiveState {
    Connecting, // no picture yet since the source was opened
    Live,       // pictures arrive
    NoSignal,   // pictures came, then stopped: trying again
    Refused,    // the address may not be opened: never tried again
};

struct LiveStatus {
    LiveState state = LiveState::Connecting;
    // Seconds since the last picture (NoSignal).
    double sinceLastPicture = 0.0;
    // Why the last attempt failed, in French; empty when nothing failed.
    std::string error;
    friend bool operator==(const LiveStatus&, const LiveStatus&) = default;
};

// "En direct", "Connexion…", "Aucun signal (depuis 12 s)", with the error
// after a dash when there is one.
std::string liveStatusText(const LiveStatus& status);

// The wait before attempt `failures` + 1, after `failures` attempts in a
// row that gave no picture: 1 s, then doubling, at most 10 s.
double liveRetryDelay(int failures);

} // namespace velmora
