/*
 * Checks how parseRemoteCommand turns an unpacked OSC message into either a RemoteCommand or a
 * RemoteRejection. The two come back in one variant, so each table loop asks for the alternative
 * it expects and stops the test if the other is there. The tables set the grammar of the
 * addresses, the arguments each one takes and which reason wins when several things are wrong.
 * Messages are built directly, with no packet behind them.
 */
#include "remote/remote_command.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

// Type letter and value are given apart, as the unpacker delivers them, so a T has to be passed
// with its 1.
OscArgument num(char type, double v) { return {type, v}; }
// A string argument: its number is a filler, and the type letter alone must get it refused where a
// number is needed.
OscArgument str() { return {'s', 0.0}; }

// With no arguments it builds the bare address, which triggers such as undo accept and value
// controls refuse.
OscMessage msg(std::string path, std::vector<OscArgument> args = {}) { return {std::move(path), std::move(args)}; }

// Switches come out as 0 or 1 whatever number was sent: 0.7 on grid and 5 on visible both give 1.
// Triggers keep value 0 and report through pressed instead: no argument or a 1 is a press, a 0 is
// a release. For switches and values pressed stays true, even when the value is 0.
TEST(RemoteCommand, ReadsEveryAddress) {
    const struct {
        OscMessage message;
        RemoteControlKind kind;
        // The surface number or the cue number, as written in the address and counted from 1; 0
        // where the address has none.
        int row;
        // The last part of an effects or fractal address, such as "brightness" or "zoom"; empty
        // for the other kinds.
        std::string name;
        double value;
        bool pressed;
    } cases[] = {
        {msg("/velmora/play", {num('i', 1)}), RemoteControlKind::Play, 0, "", 1.0, true},
        {msg("/velmora/play", {num('i', 0)}), RemoteControlKind::Play, 0, "", 0.0, true},
        {msg("/velmora/grid", {num('f', 0.7)}), RemoteControlKind::Grid, 0, "", 1.0, true},
        {msg("/velmora/grid", {num('F', 0)}), RemoteControlKind::Grid, 0, "", 0.0, true},
        {msg("/velmora/show", {num('T', 1)}), RemoteControlKind::Show, 0, "", 1.0, true},
        {msg("/velmora/undo"), RemoteControlKind::Undo, 0, "", 0.0, true},
        {msg("/velmora/redo", {num('f', 1)}), RemoteControlKind::Redo, 0, "", 0.0, true},
        {msg("/velmora/redo", {num('f', 0)}), RemoteControlKind::Redo, 0, "", 0.0, false},
        {msg("/velmora/surface/1/opacity", {num('f', 0.25)}), RemoteControlKind::Opacity, 1, "", 0.25, true},
        {msg("/velmora/surface/10/opacity", {num('i', 1)}), RemoteControlKind::Opacity, 10, "", 1.0, true},
        {msg("/velmora/surface/3/visible", {num('i', 5)}), RemoteControlKind::Visible, 3, "", 1.0, true},
        {msg("/velmora/surface/2/effects/brightness", {num('d', 1.5)}), RemoteControlKind::Effect, 2, "brightness", 1.5, true},
        {msg("/velmora/surface/2/fractal/zoom", {num('h', 40)}), RemoteControlKind::Fractal, 2, "zoom", 40.0, true},
        {msg("/velmora/soundtrack/volume", {num('f', 0.5)}), RemoteControlKind::SoundtrackVolume, 0, "", 0.5, true},
        {msg("/velmora/cue/go"), RemoteControlKind::CueGo, 0, "", 0.0, true},
        {msg("/velmora/cue/go", {num('i', 0)}), RemoteControlKind::CueGo, 0, "", 0.0, false},
        {msg("/velmora/cue/12", {num('f', 1)}), RemoteControlKind::CueNumber, 12, "", 0.0, true},
    };
    for (const auto& c : cases) {
        const ParsedRemoteCommand parsed = parseRemoteCommand(c.message);
        // Points into parsed, which therefore has to be a named variable that lives through the
        // checks. It is null when the message was rejected, hence the fatal assertion.
        const auto* command = std::get_if<RemoteCommand>(&parsed);
        ASSERT_TRUE(command) << c.message.path;
        EXPECT_EQ(command->kind, c.kind) << c.message.path;
        EXPECT_EQ(command->row, c.row) << c.message.path;
        EXPECT_EQ(command->name, c.name) << c.message.path;
        EXPECT_DOUBLE_EQ(command->value, c.value) << c.message.path;
        EXPECT_EQ(command->pressed, c.pressed) << c.message.path;
    }
}

// An address that does not fit the grammar is unknown, whatever its arguments. The number must be
// written plainly: "x", "-1" and "01" make the address unknown, while a lone 0 is well-formed and
// fails only as out of range.
TEST(RemoteCommand, RejectsWithTheReasonCounted) {
    // NaN and infinity arrive under number types, yet they are refused as a wrong type, so no
    // command carries a value that is not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        OscMessage message;
        RemoteRejection why;
    } cases[] = {
        {msg("/velmora"), RemoteRejection::UnknownAddress},
        {msg("/other/play", {num('i', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/stop", {num('i', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/play/extra", {num('i', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1", {num('f', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/x/opacity", {num('f', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/-1/opacity", {num('f', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/01/opacity", {num('f', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/position", {num('f', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/effects", {num('f', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/effects/../../path", {num('f', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/effects/a b", {num('f', 1)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/soundtrack/path", {str()}), RemoteRejection::UnknownAddress},
        {msg("/velmora/load", {str()}), RemoteRejection::UnknownAddress},
        {msg("/velmora/play"), RemoteRejection::WrongType},
        {msg("/velmora/play", {str()}), RemoteRejection::WrongType},
        {msg("/velmora/play", {num('i', 1), num('i', 1)}), RemoteRejection::WrongType},
        {msg("/velmora/undo", {str()}), RemoteRejection::WrongType},
        {msg("/velmora/surface/1/opacity", {num('f', nan)}), RemoteRejection::WrongType},
        {msg("/velmora/surface/1/opacity", {num('d', inf)}), RemoteRejection::WrongType},
        {msg("/velmora/surface/1/opacity", {{'b', 0}}), RemoteRejection::WrongType},
        {msg("/velmora/soundtrack/volume"), RemoteRejection::WrongType},
        {msg("/velmora/surface/0/opacity", {num('f', 1)}), RemoteRejection::OutOfRange},
        {msg("/velmora/cue"), RemoteRejection::UnknownAddress},
        {msg("/velmora/cue/next"), RemoteRejection::UnknownAddress},
        {msg("/velmora/cue/1/go"), RemoteRejection::UnknownAddress},
        {msg("/velmora/cue/go", {str()}), RemoteRejection::WrongType},
        {msg("/velmora/cue/0"), RemoteRejection::OutOfRange},
        // The type is the first thing wrong with it.
        {msg("/velmora/surface/0/opacity", {str()}), RemoteRejection::WrongType},
    };
    // The cases are checked for the exact reason, not just for a refusal, because the reasons are
    // counted apart.
    for (const auto& c : cases) {
        const ParsedRemoteCommand parsed = parseRemoteCommand(c.message);
        const auto* why = std::get_if<RemoteRejection>(&parsed);
        ASSERT_TRUE(why) << c.message.path;
        EXPECT_EQ(*why, c.why) << c.message.path;
    }
}

// A mesh address reads surface/N/mesh/column/row and takes exactly two numbers, x and then y.
// Unlike the surface number, both indices start at 0.
TEST(RemoteCommand, ReadsAMeshPoint) {
    const struct {
        OscMessage message;
        // row is the surface, as for the other surface controls; meshRow is the second index in
        // the address. In mesh/16/3 the column is 16 and the mesh row 3.
        int row, column, meshRow;
        double x, y;
    } cases[] = {
        {msg("/velmora/surface/2/mesh/0/0", {num('f', 0.25), num('f', 0.75)}), 2, 0, 0, 0.25, 0.75},
        {msg("/velmora/surface/1/mesh/16/3", {num('i', 1), num('d', -2.5)}), 1, 16, 3, 1.0, -2.5},
        // Indices past the mesh are for the scene to judge.
        {msg("/velmora/surface/4/mesh/40/999", {num('h', 0), num('T', 1)}), 4, 40, 999, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        const ParsedRemoteCommand parsed = parseRemoteCommand(c.message);
        const auto* command = std::get_if<RemoteCommand>(&parsed);
        ASSERT_TRUE(command) << c.message.path;
        EXPECT_EQ(command->kind, RemoteControlKind::MeshPoint);
        EXPECT_TRUE(command->isSurfaceControl());
        EXPECT_EQ(command->row, c.row) << c.message.path;
        EXPECT_EQ(command->column, c.column) << c.message.path;
        EXPECT_EQ(command->meshRow, c.meshRow) << c.message.path;
        // The first argument lands in value, the field that single-value commands use, and only
        // the second has a field of its own. Neither is clamped: -2.5 passes unchanged.
        EXPECT_DOUBLE_EQ(command->value, c.x) << c.message.path;
        EXPECT_DOUBLE_EQ(command->y, c.y) << c.message.path;
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The same order of reasons as for the other addresses. Both indices must be there and plainly
    // written, or the address is unknown; then both arguments must be finite numbers; surface 0 is
    // out of range only once all that holds.
    const struct {
        OscMessage message;
        RemoteRejection why;
    } rejected[] = {
        {msg("/velmora/surface/1/mesh/1", {num('f', 0), num('f', 0)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/mesh/1/2/3", {num('f', 0), num('f', 0)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/mesh/01/2", {num('f', 0), num('f', 0)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/mesh/-1/2", {num('f', 0), num('f', 0)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/mesh/a/2", {num('f', 0), num('f', 0)}), RemoteRejection::UnknownAddress},
        {msg("/velmora/surface/1/mesh/1/2", {num('f', 0.5)}), RemoteRejection::WrongType},
        {msg("/velmora/surface/1/mesh/1/2", {num('f', 0), num('f', 0), num('f', 0)}), RemoteRejection::WrongType},
        {msg("/velmora/surface/1/mesh/1/2", {num('f', 0), str()}), RemoteRejection::WrongType},
        {msg("/velmora/surface/1/mesh/1/2", {num('f', nan), num('f', 0)}), RemoteRejection::WrongType},
        {msg("/velmora/surface/0/mesh/1/2", {num('f', 0), num('f', 0)}), RemoteRejection::OutOfRange},
    };
    // One bad argument is enough: a good x does not save a point whose y is a string.
    for (const auto& c : rejected) {
        const ParsedRemoteCommand parsed = parseRemoteCommand(c.message);
        const auto* why = std::get_if<RemoteRejection>(&parsed);
        ASSERT_TRUE(why) << c.message.path;
        EXPECT_EQ(*why, c.why) << c.message.path;
    }
}

} // namespace
} // namespace velmora
