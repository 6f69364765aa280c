#pragma once

// The remote control's address space, read from OSC messages:
//
//   /velmora/play i              1 plays, 0 pauses
//   /velmora/grid i              1 shows the calibration grid, 0 hides it
//   /velmora/undo, /velmora/redo (a button's release, a single 0, does nothing)
//   /velmora/show i              1 asks for show mode, 0 returns to editing
//   /velmora/surface/N/opacity f
//   /velmora/surface/N/visible i
//   /velmora/surface/N/effects/FIELD f
//   /velmora/surface/N/fractal/PARAM f
//   /velmora/surface/N/mesh/I/J x y   point I (column), J (row) of the warp mesh, from 0
//   /velmora/soundtrack/volume f
//   /velmora/cue/go              the next cue (a button's release, a single 0, does nothing)
//   /velmora/cue/N               cue N of the list, from 1 (the same)
//   /velmora/sync/status         a query: answered to its sender with
//                                /velmora/sync/status i i f s s i (Link on,
//                                peers, tempo, timecode read or "Aucun
//                                timecode", its rate, chasing); changes nothing
//
// N counts the rows of the displayed surface list from 1 at the top (the
// front-most surface), as the digit keys do. Numbers convert between the
// OSC number types (i, h, f, d, T, F) as liblo's own coercion does; a
// control that takes a switch reads 0 as off and any other number as on.
// Whether N names a surface, FIELD an effect or PARAM a parameter depends on
// the scene, and is for the caller to check.
//
// Threading: plain functions, callable from any thread.

#include "remote/osc_packet.hpp"

#include <string>
#include <variant>

namespace velmora {

enum class RemoteControlKind { Play, Grid, Undo, Redo, Show, Opacity, Visible, Effect, Fractal, SoundtrackVolume, MeshPoint,
                               CueGo, CueNumber };

struct RemoteCommand {
    RemoteControlKind kind = RemoteControlKind::Play;
    int row = 0;        // surface controls: 1 for the top row of the list; cues: the cue's number
    std::string name;   // the effect field or the generator parameter
    double value = 0.0; // switches: 0 or 1; finite. A mesh point's x
    double y = 0.0;     // a mesh point's y; finite
    int column = 0;     // a mesh point's I, from 0
    int meshRow = 0;    // a mesh point's J, from 0
    // Undo, redo and cues: false for a button's release, which does nothing.
    bool pressed = true;

    bool isSurfaceControl() const {
        return kind == RemoteControlKind::Opacity || kind == RemoteControlKind::Visible || kind == RemoteControlKind::Effect ||
               kind == RemoteControlKind::Fractal || kind == RemoteControlKind::MeshPoint;
    }
};

// Why a message was ignored; each reason has its own counter.
enum class RemoteRejection {
    UnknownAddress, // no such control
    WrongType,      // missing, extra, non-numeric or non-finite argument
    OutOfRange,     // a row that is not in the list
};

using ParsedRemoteCommand = std::variant<RemoteCommand, RemoteRejection>;

ParsedRemoteCommand parseRemoteCommand(const OscMessage& message);

// Rows beyond any list: the scene never holds more than 10 surfaces.
inline constexpr int kMaxRemoteRow = 999;

} // namespace velmora
