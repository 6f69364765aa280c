/*
 * Turns an OSC message into a RemoteCommand or the reason it was refused. The path is split at its
 * slashes, the number of parts and the leading words select a control, and a small helper for that
 * control's argument form fills in the value. Addresses are judged first, then arguments, then the
 * row range, so a message with several faults reports the earliest of these. No state is kept
 * between messages.
 */
#include "remote/remote_command.hpp"

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

namespace {

// The parts are views into the caller's path, which must outlive them. Empty parts are kept:
// "/velmora/play/" gives "velmora", "play" and "", three parts, and so matches no two-part
// control.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.empty() || path.front() != '/') return parts;
    path.remove_prefix(1);
    while (true) {
        const auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

bool isName(std::string_view s) {
    // The length limit bounds the text copied into a command's name.
    if (s.empty() || s.size() > 40) return false;
    for (const char c : s) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '-') return false;
    }
    return true;
}

// Decimal digits, no sign, no leading zero except "0" itself (which is out
// of the list, not a malformed address).
std::optional<int> rowOf(std::string_view s) {
    // Three digits at most keep the sum from overflowing: "12" gives 12, while "07" and "1000" are
    // refused. The result can be 0, which mesh indices need and the row checks reject later.
    if (s.empty() || s.size() > 3 || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    int n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Shared by the switch, number and button helpers, so NaN and infinity never get into a command
// through them.
std::optional<double> singleNumber(const OscMessage& m) {
    if (m.arguments.size() != 1 || !m.arguments.front().isNumber()) return std::nullopt;
    const double v = m.arguments.front().number;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

ParsedRemoteCommand number(RemoteCommand c, const OscMessage& m) {
    const auto v = singleNumber(m);
    if (!v) return RemoteRejection::WrongType;
    c.value = *v;
    return c;
}

ParsedRemoteCommand onOff(RemoteCommand c, const OscMessage& m) {
    const auto v = singleNumber(m);
    if (!v) return RemoteRejection::WrongType;
    // Any non-zero number counts as on: 0.2 and -1 both become 1.0.
    c.value = *v != 0.0 ? 1.0 : 0.0;
    return c;
}

// A bare message, or a button sending 1 when pressed and 0 when released.
ParsedRemoteCommand trigger(RemoteCommand c, const OscMessage& m) {
    // No argument leaves pressed at its default of true, so a bare message acts as a press.
    if (m.arguments.empty()) return c;
    const auto v = singleNumber(m);
    if (!v) return RemoteRejection::WrongType;
    c.pressed = *v != 0.0;
    return c;
}

ParsedRemoteCommand point(RemoteCommand c, const OscMessage& m) {
    if (m.arguments.size() != 2 || !m.arguments[0].isNumber() || !m.arguments[1].isNumber()) return RemoteRejection::WrongType;
    c.value = m.arguments[0].number;
    c.y = m.arguments[1].number;
    // Tested here because this helper does not go through singleNumber().
    if (!std::isfinite(c.value) || !std::isfinite(c.y)) return RemoteRejection::WrongType;
    return c;
}

RemoteCommand of(RemoteControlKind kind) {
    RemoteCommand c;
    c.kind = kind;
    return c;
}

} // namespace

ParsedRemoteCommand parseRemoteCommand(const OscMessage& message) {
    const std::vector<std::string_view> parts = split(message.path);
    // Guarantees that parts[1] exists below.
    if (parts.size() < 2 || parts[0] != "velmora") return RemoteRejection::UnknownAddress;
    const std::string_view head = parts[1];
    if (parts.size() == 2) {
        if (head == "play") return onOff(of(RemoteControlKind::Play), message);
        if (head == "grid") return onOff(of(RemoteControlKind::Grid), message);
        if (head == "show") return onOff(of(RemoteControlKind::Show), message);
        if (head == "undo") return trigger(of(RemoteControlKind::Undo), message);
        if (head == "redo") return trigger(of(RemoteControlKind::Redo), message);
        return RemoteRejection::UnknownAddress;
    }
    if (head == "cue" && parts.size() == 3) {
        // Tested before the number, as "go" is not made of digits and would be refused as an
        // address.
        if (parts[2] == "go") return trigger(of(RemoteControlKind::CueGo), message);
        const std::optional<int> number = rowOf(parts[2]);
        if (!number) return RemoteRejection::UnknownAddress;
        RemoteCommand c = of(RemoteControlKind::CueNumber);
        c.row = *number;
        ParsedRemoteCommand parsed = trigger(std::move(c), message);
        // The argument comes before the range: cue 0 with a text argument is WrongType, cue 0 with
        // no argument OutOfRange. The local number is compared because c has been moved from.
        if (std::holds_alternative<RemoteCommand>(parsed) && (*number < 1 || *number > kMaxRemoteRow))
            return RemoteRejection::OutOfRange;
        return parsed;
    }
    if (head == "soundtrack" && parts.size() == 3 && parts[2] == "volume") return number(of(RemoteControlKind::SoundtrackVolume), message);
    if (head != "surface" || parts.size() < 4) return RemoteRejection::UnknownAddress;
    // From here the path is a surface address. For "/velmora/surface/2/opacity" the row is 2 and
    // the control "opacity", and one finite number is expected.
    const std::optional<int> row = rowOf(parts[2]);
    if (!row) return RemoteRejection::UnknownAddress;
    RemoteCommand c;
    // Set before the control is known, as every surface control carries a row; 0 passes for now
    // and is refused at the end.
    c.row = *row;
    const std::string_view control = parts[3];
    if (parts.size() == 4 && control == "opacity") {
        c.kind = RemoteControlKind::Opacity;
    } else if (parts.size() == 4 && control == "visible") {
        c.kind = RemoteControlKind::Visible;
    } else if (parts.size() == 5 && (control == "effects" || control == "fractal") && isName(parts[4])) {
        c.kind = control == "effects" ? RemoteControlKind::Effect : RemoteControlKind::Fractal;
        c.name = std::string(parts[4]);
    } else if (parts.size() == 6 && control == "mesh" && rowOf(parts[4]) && rowOf(parts[5])) {
        c.kind = RemoteControlKind::MeshPoint;
        c.column = *rowOf(parts[4]);
        c.meshRow = *rowOf(parts[5]);
    } else {
        return RemoteRejection::UnknownAddress;
    }
    // Opacity, effects and fractal parameters share the plain number form, and their value is
    // passed on without clamping.
    ParsedRemoteCommand parsed = c.kind == RemoteControlKind::Visible     ? onOff(std::move(c), message)
                                 : c.kind == RemoteControlKind::MeshPoint ? point(std::move(c), message)
                                                                          : number(std::move(c), message);
    // The row is checked after the type: a malformed value says more than
    // where it was going.
    if (const auto* command = std::get_if<RemoteCommand>(&parsed); command && (command->row < 1 || command->row > kMaxRemoteRow))
        return RemoteRejection::OutOfRange;
    return parsed;
}

} // namespace velmora
