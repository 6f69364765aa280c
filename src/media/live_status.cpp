/*
 * Turns a live status into the French line shown to the user and computes the wait between
 * connection attempts.
 */
#include "media/live_status.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Whole seconds, rounded down and never negative: 75.9 gives "1 min 15 s", and 3725 gives "1 h 2
// min", the seconds being left out from one hour on.
std::string elapsed(double seconds) {
    const long s = std::max(0L, static_cast<long>(std::floor(seconds)));
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string((s / 60) % 60) + " min";
}

} // namespace

std::string liveStatusText(const LiveStatus& status) {
    std::string text;
    switch (status.state) {
    case LiveState::Live: text = "En direct"; break;
    case LiveState::Connecting: text = "Connexion…"; break;
    case LiveState::NoSignal: text = "Aucun signal (depuis " + elapsed(status.sinceLastPicture) + ")"; break;
    case LiveState::Refused: return status.error;
    }
    if (!status.error.empty() && status.state != LiveState::Live) text += " — " + status.error;
    return text;
}

double liveRetryDelay(int failures) {
    if (failures <= 1) return 1.0;
    // Two failures give 2 s, four give 8 s, five would give 16 s and are held to 10 s. The
    // exponent is capped so that a long outage cannot overflow the power.
    return std::min(10.0, std::ldexp(1.0, std::min(failures - 1, 8)));
}

} // namespace velmora
