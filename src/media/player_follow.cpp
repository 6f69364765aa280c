/*
 * Maps the outside position to a place in the video, then carries out the correction LtcChase
 * picks: a seek or a clock slew.
 */
#include "media/player_follow.hpp"

#include "media/video_player.hpp"
#include "sync/ltc_chase.hpp"

namespace velmora {

bool followPosition(VideoPlayer& player, double position, bool seek, bool loop, double fps, double dt)
{
    const std::optional<double> length = player.duration();
    const double target = LtcChase::videoPosition(position, length.value_or(0.0), loop);
    if (seek) {
        player.seek(target);
        return true;
    }
    // A file not open yet has nothing to slew.
    if (!length) return false;
    // The length is passed only for a looping video; otherwise 0.0 goes in its place.
    const LtcChase::Correction c = LtcChase::correct(target, player.clockTime(), fps, dt, loop ? *length : 0.0);
    if (c.seekTo) {
        player.seek(*c.seekTo);
        return true;
    }
    player.slewClock(c.slew);
    return false;
}

} // namespace velmora
