#pragma once

// Keeps one video player on an outside clock (a chased timecode): the player
// goes to the shared position, modulo its length when it loops; a player off
// by more than two frames seeks, a nearer one slews its clock.
//
// Threading: interface thread, as the player's own calls.

namespace velmora {

class VideoPlayer;

// `seek`: go there now whatever the difference (a jump of the outside
// clock). `dt`: seconds since the last call. True when the player seeked.
bool followPosition(VideoPlayer& player, double position, bool seek, bool loop, double fps, double dt);

} // namespace velmora
