/*
 * Turns MIDI events into intents for the remote control, turns values back into events for the
 * controller, and reads and writes the mappings as JSON. MidiMapper::take() finds the mapping of
 * an event, scales the event to a travel from 0 to 1 and lets the kind of address decide what that
 * travel means; feedback() goes the opposite way. addressKind() asks the remote's own command
 * parser, so loaded and learned mappings are held to the same addresses. high_ and down_ run
 * parallel to mappings_, which is why changes to the list go through setMappings().
 */
#include "remote/midi_mapping.hpp"

#include "remote/remote_command.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <cmath>

namespace velmora {

namespace {

struct ActionName {
    MidiAction action;
    const char* name;
};
// These names are what stored mappings contain, so renaming one makes older entries unreadable. An
// action missing here would be written as an empty name and dropped on reading.
constexpr ActionName kActionNames[] = {
    {MidiAction::PlayPause, "play-pause"},     {MidiAction::Show, "show"}, {MidiAction::NextSurface, "next-surface"},
    {MidiAction::PreviousSurface, "previous-surface"}, {MidiAction::Undo, "undo"}, {MidiAction::Redo, "redo"},
};

const char* sourceName(MidiSource s) {
    switch (s) {
    case MidiSource::ControlChange: return "cc";
    case MidiSource::Note: return "note";
    case MidiSource::PitchBend: break;
    }
    return "pitch-bend";
}

std::optional<MidiSource> sourceOfName(std::string_view name) {
    if (name == "cc") return MidiSource::ControlChange;
    if (name == "note") return MidiSource::Note;
    if (name == "pitch-bend") return MidiSource::PitchBend;
    return std::nullopt;
}

// Where on its travel a value of the mapping's range lies, 0 to 1.
double travelOf(const MidiMapping& m, double value) {
    // A range of one value would divide by zero. Reversed ranges work: with min 1 and max 0, a
    // value of 0.25 lies at (0.25 - 1) / (0 - 1) = 0.75.
    if (m.max == m.min) return 0.0;
    return std::clamp((value - m.min) / (m.max - m.min), 0.0, 1.0);
}

// Refuses the whole entry at the first field that is missing or out of range, rather than
// repairing it. Types are checked before get(), which throws on a mismatch.
std::optional<MidiMapping> mappingOf(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto source = j.contains("message") && j["message"].is_string() ? sourceOfName(j["message"].get<std::string>()) : std::nullopt;
    if (!source || !j.contains("channel") || !j["channel"].is_number_integer()) return std::nullopt;
    MidiMapping m;
    m.source = *source;
    const int channel = j["channel"].get<int>();
    if (channel < 1 || channel > 16) return std::nullopt;
    // Channels are 1 to 16 in the text and 0 to 15 in memory; jsonOf() adds the one back.
    m.channel = channel - 1;
    if (m.source != MidiSource::PitchBend) {
        if (!j.contains("number") || !j["number"].is_number_integer()) return std::nullopt;
        m.number = j["number"].get<int>();
        // Controllers 120 to 127 are MIDI's channel mode messages, not controls.
        const int top = m.source == MidiSource::ControlChange ? 119 : 127;
        if (m.number < 0 || m.number > top) return std::nullopt;
    }
    if (j.contains("fine")) {
        if (!j["fine"].is_boolean()) return std::nullopt;
        m.fine = j["fine"].get<bool>();
        // Only controllers 0 to 31 have a low half, at their number plus 32.
        if (m.fine && (m.source != MidiSource::ControlChange || m.number > 31)) return std::nullopt;
    }
    if (j.contains("action")) {
        // An entry has either an action or an address, not both. An action returns before min and
        // max are looked at and keeps their defaults.
        if (!j["action"].is_string() || j.contains("address")) return std::nullopt;
        m.action = midiActionOfName(j["action"].get<std::string>());
        return m.action ? std::optional(m) : std::nullopt;
    }
    if (!j.contains("address") || !j["address"].is_string()) return std::nullopt;
    m.address = j["address"].get<std::string>();
    if (!addressKind(m.address)) return std::nullopt;
    for (const char* end : {"min", "max"}) {
        if (!j.contains(end)) continue;
        // Checked before value() below, which falls back to the default for an absent key but
        // throws on one of the wrong type.
        if (!j[end].is_number() || !std::isfinite(j[end].get<double>())) return std::nullopt;
    }
    m.min = j.value("min", 0.0);
    m.max = j.value("max", 1.0);
    return m;
}

// Writes what mappingOf() accepts: no number for a pitch bend, `fine` only when set, and a range
// only with an address.
nlohmann::json jsonOf(const MidiMapping& m) {
    nlohmann::json j = nlohmann::json::object();
    j["message"] = sourceName(m.source);
    j["channel"] = m.channel + 1;
    if (m.source != MidiSource::PitchBend) j["number"] = m.number;
    if (m.fine) j["fine"] = true;
    if (m.action) {
        j["action"] = midiActionName(*m.action);
    } else {
        j["address"] = m.address;
        j["min"] = m.min;
        j["max"] = m.max;
    }
    return j;
}

// The first mapping of a message wins, and later ones add to `dropped` along with invalid entries.
// sameTrigger() ignores `fine`, so a plain and a paired mapping of one controller also collide.
std::vector<MidiMapping> mappingsOf(const nlohmann::json& list, int& dropped) {
    std::vector<MidiMapping> out;
    if (!list.is_array()) return out;
    for (const nlohmann::json& entry : list) {
        auto m = mappingOf(entry);
        // One message drives one thing: a second mapping of it is dropped.
        if (m && std::none_of(out.begin(), out.end(), [&](const MidiMapping& o) { return o.sameTrigger(*m); })) {
            out.push_back(std::move(*m));
        } else {
            ++dropped;
        }
    }
    return out;
}

// The last argument turns exceptions off: malformed text gives a discarded value, which fails the
// callers' is_object() test.
nlohmann::json parsed(std::string_view text) { return nlohmann::json::parse(text.begin(), text.end(), nullptr, false); }

} // namespace

const char* midiActionName(MidiAction action) {
    for (const ActionName& a : kActionNames) {
        if (a.action == action) return a.name;
    }
    return "";
}

std::optional<MidiAction> midiActionOfName(std::string_view name) {
    for (const ActionName& a : kActionNames) {
        if (name == a.name) return a.action;
    }
    return std::nullopt;
}

// Parses a made-up message with this address and looks only at the kind of command that comes out;
// the command goes no further. The argument 0.5 is there just to complete the message.
std::optional<AddressKind> addressKind(std::string_view address) {
    OscMessage probe;
    probe.path = std::string(address);
    probe.arguments.push_back(OscArgument{'f', 0.5});
    const ParsedRemoteCommand parsedCommand = parseRemoteCommand(probe);
    const auto* command = std::get_if<RemoteCommand>(&parsedCommand);
    if (!command) return std::nullopt;
    switch (command->kind) {
    case RemoteControlKind::Play:
    case RemoteControlKind::Grid:
    case RemoteControlKind::Show:
    case RemoteControlKind::Visible: return AddressKind::Switch;
    case RemoteControlKind::Undo:
    case RemoteControlKind::Redo: return AddressKind::Trigger;
    default: return AddressKind::Number;
    }
}

void MidiMapper::setMappings(std::vector<MidiMapping> mappings) {
    mappings_ = std::move(mappings);
    // -1 means no high half is held. Any change to the list resets both arrays, so a half-received
    // pair or a pressed button is forgotten.
    high_.assign(mappings_.size(), -1);
    down_.assign(mappings_.size(), false);
}

void MidiMapper::add(MidiMapping mapping) {
    std::vector<MidiMapping> next;
    for (const MidiMapping& m : mappings_) {
        if (!m.sameTrigger(mapping)) next.push_back(m);
    }
    // The new mapping goes to the end, even when it replaces one, so indices held from before can
    // point elsewhere.
    next.push_back(std::move(mapping));
    setMappings(std::move(next));
}

void MidiMapper::remove(std::size_t index) {
    if (index >= mappings_.size()) return;
    std::vector<MidiMapping> next = mappings_;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
    setMappings(std::move(next));
}

std::optional<std::size_t> MidiMapper::find(MidiSource source, int channel, int number) const {
    for (std::size_t i = 0; i < mappings_.size(); ++i) {
        const MidiMapping& m = mappings_[i];
        // A pitch bend has no controller number, so source and channel are enough.
        if (m.source == source && m.channel == channel && (source == MidiSource::PitchBend || m.number == number)) return i;
    }
    return std::nullopt;
}

// Works in two stages: the first finds the mapping and the travel, the second turns the travel
// into an intent by the kind of address. No mapping, or an address the remote does not know, gives
// nothing.
std::optional<MidiIntent> MidiMapper::take(const MidiEvent& e) {
    std::optional<std::size_t> index = find(e.source, e.channel, e.number);
    double travel = 0.0;
    if (e.source == MidiSource::ControlChange) {
        if (index && mappings_[*index].fine) {
            high_[*index] = e.value; // the low half completes it
            return std::nullopt;
        }
        // Reached only when the controller has no mapping of its own, so a direct mapping of 32 to
        // 63 comes before its role as a low half.
        if (!index && e.number >= 32 && e.number < 64) {
            // The low half of a pair whose high half is mapped.
            index = find(e.source, e.channel, e.number - 32);
            if (!index) return std::nullopt;
            MidiMapping& m = mappings_[*index];
            // The high half before this one was already used as a plain 7-bit value and not held,
            // so the low half that reveals the pair gives nothing itself. Full values start with
            // the next high half.
            if (!m.fine) {
                m.fine = true;
                pairingChanged_ = true;
            }
            if (high_[*index] < 0) return std::nullopt;
            // High 100 and low 5 give 100 * 128 + 5 = 12805, a travel of about 0.78. The high half
            // stays held, so a low half arriving alone still refines it.
            travel = ((high_[*index] << 7) | e.value) / 16383.0;
        } else if (index) {
            travel = e.value / 127.0;
        }
    } else if (e.source == MidiSource::PitchBend) {
        travel = e.value / 16383.0;
    } else {
        travel = e.value > 0 ? 1.0 : 0.0;
    }
    if (!index) return std::nullopt;
    const MidiMapping& m = mappings_[*index];
    MidiIntent intent;
    intent.mapping = *index;
    const std::optional<AddressKind> kind = m.action ? std::optional<AddressKind>(AddressKind::Trigger) : addressKind(m.address);
    if (!kind) return std::nullopt;
    // For a 7-bit controller the border lies between 63 (0.496) and 64 (0.504).
    const bool pressed = travel >= 0.5;
    switch (*kind) {
    case AddressKind::Trigger: {
        // On the press only: a button sending a control change, held down
        // or bouncing at the top of its travel, triggers once.
        // (A note's release always comes between two presses.)
        const bool wasDown = down_[*index] && e.source != MidiSource::Note;
        // Recorded before the return, so that a release arms the next press. Controller values
        // 127, 100, 0, 127 trigger on the first and the last only.
        down_[*index] = pressed;
        if (!pressed || wasDown) return std::nullopt;
        // An undo or redo address is sent as the value 1 to that address; only a mapped action
        // becomes an Action.
        intent.kind = m.action ? MidiIntent::Kind::Action : MidiIntent::Kind::Value;
        intent.value = 1.0;
        return intent;
    }
    case AddressKind::Switch:
        if (e.source == MidiSource::Note) {
            // A pad flips the switch, as the panel's button does.
            if (!e.noteOn()) return std::nullopt;
            intent.kind = MidiIntent::Kind::Toggle;
            return intent;
        }
        // A controller or pitch bend sets the switch to its own position instead of flipping it,
        // so repeated messages do no harm.
        intent.value = pressed ? 1.0 : 0.0;
        return intent;
    case AddressKind::Number: break;
    }
    // With a range of 0 to 200, a travel of 0.25 gives 50.
    intent.value = m.min + travel * (m.max - m.min);
    return intent;
}

// Reading clears the flag, so one change of pairing is stored once.
bool MidiMapper::takePairingChange() { return std::exchange(pairingChanged_, false); }

std::vector<MidiEvent> MidiMapper::feedback(std::size_t index, double value) const {
    if (index >= mappings_.size()) return {};
    const MidiMapping& m = mappings_[index];
    const std::optional<AddressKind> kind = m.action ? std::nullopt : addressKind(m.address);
    // Actions and triggers have no state to show on a controller.
    if (!kind || *kind == AddressKind::Trigger) return {};
    const double travel = *kind == AddressKind::Switch ? (value != 0.0 ? 1.0 : 0.0) : travelOf(m, value);
    MidiEvent e;
    e.source = m.source;
    e.channel = m.channel;
    e.number = m.number;
    switch (m.source) {
    case MidiSource::ControlChange:
        if (m.fine) {
            // Half travel is 8191.5, rounded to 8192: high 64, low 0. The high half is sent first,
            // the order take() expects too.
            const auto v = static_cast<int>(std::lround(travel * 16383.0));
            e.value = v >> 7;
            MidiEvent low = e;
            low.number = m.number + 32;
            low.value = v & 0x7F;
            return {e, low};
        }
        e.value = static_cast<int>(std::lround(travel * 127.0));
        return {e};
    // A pad is either lit or dark; a numeric address lights it from the middle of its range.
    case MidiSource::Note: e.value = travel >= 0.5 ? 127 : 0; return {e};
    case MidiSource::PitchBend: break;
    }
    e.value = static_cast<int>(std::lround(travel * 16383.0));
    return {e};
}

std::optional<MidiMapping> learnedMapping(const MidiEvent& e, const std::string& address, double min, double max) {
    if (e.source == MidiSource::Note && !e.noteOn()) return std::nullopt;
    if (!addressKind(address)) return std::nullopt;
    MidiMapping m;
    m.source = e.source;
    m.channel = e.channel;
    // Pitch bends get number 0 so that sameTrigger() treats two of one channel as the same
    // message.
    m.number = e.source == MidiSource::PitchBend ? 0 : e.number;
    m.address = address;
    m.min = min;
    m.max = max;
    return m;
}

// Unlike learnedMapping(), this accepts a release too. The range keeps its defaults, so the
// mapping compares equal to itself after being written and read back.
MidiMapping actionMapping(const MidiEvent& e, MidiAction action) {
    MidiMapping m;
    m.source = e.source;
    m.channel = e.channel;
    m.number = e.source == MidiSource::PitchBend ? 0 : e.number;
    m.action = action;
    m.min = 0.0;
    m.max = 1.0;
    return m;
}

std::string describeMapping(const MidiMapping& m) {
    MidiEvent e;
    e.source = m.source;
    e.channel = m.channel;
    e.number = m.number;
    if (!m.fine) return describeMidiEvent(e);
    return "CC " + std::to_string(m.number) + "/" + std::to_string(m.number + 32) + " (14 bits) · canal " + std::to_string(m.channel + 1);
}

// `readable` is false only when there is no list of mappings at all. A list with bad entries is
// readable, and they show in `dropped`.
ReadMappings readMidiMappings(std::string_view json) {
    ReadMappings out;
    const nlohmann::json j = parsed(json);
    if (!j.is_object() || !j.contains("mappings") || !j["mappings"].is_array()) {
        out.readable = false;
        return out;
    }
    out.mappings = mappingsOf(j["mappings"], out.dropped);
    return out;
}

std::string writeMidiMappings(const std::vector<MidiMapping>& mappings) {
    nlohmann::json list = nlohmann::json::array();
    for (const MidiMapping& m : mappings) list.push_back(jsonOf(m));
    nlohmann::json j = nlohmann::json::object();
    j["format"] = "velmora-midi";
    j["version"] = 1;
    j["mappings"] = std::move(list);
    return j.dump(2) + "\n";
}

// Each field falls back by itself: a bad device leaves the mappings, and the other way round. The
// count of dropped entries is not passed on.
MidiSettings readMidiSettings(std::string_view json) {
    MidiSettings s;
    const nlohmann::json j = parsed(json);
    if (!j.is_object()) return s;
    if (j.contains("device") && j["device"].is_string()) s.device = j["device"].get<std::string>();
    int dropped = 0;
    if (j.contains("mappings")) s.mappings = mappingsOf(j["mappings"], dropped);
    return s;
}

std::string writeMidiSettings(const MidiSettings& s) {
    nlohmann::json list = nlohmann::json::array();
    for (const MidiMapping& m : s.mappings) list.push_back(jsonOf(m));
    nlohmann::json j = nlohmann::json::object();
    j["device"] = s.device;
    j["mappings"] = std::move(list);
    return j.dump();
}

} // namespace velmora
