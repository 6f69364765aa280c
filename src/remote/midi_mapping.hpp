#pragma once

// MIDI mappings: which control change, note or pitch bend (with its channel)
// drives which entry of the remote control's address table, over which
// range; or, for a note, which action it triggers. The mapper turns each
// message into the value it asks for, and each value back into the message
// that shows it on a controller with motorised faders or lit pads.
//
// A mapping names only an address the OSC remote answers to, so MIDI can do
// what OSC can and no more: no address loads, saves or names a file, and no
// value reaches a protected zone. A mapping read from anywhere that does not
// name such an address is dropped.
//
// 14-bit controllers send a pair: controller N (0 to 31) with the high
// seven bits, then N + 32 with the low seven. A mapping of N becomes a pair
// the first time its low half arrives; from then on the high half is held
// until the low half completes the value.
//
// Threading: plain values; a mapper is used on one thread.

#include "remote/midi_message.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What a note (or a button sending a control change) can do besides driving
// a control. Open to more: each has its stored name.
enum class MidiAction { PlayPause, Show, NextSurface, PreviousSurface, Undo, Redo };

const char* midiActionName(MidiAction action); // "play-pause"...
std::optional<MidiAction> midiActionOfName(std::string_view name);

struct MidiMapping {
    MidiSource source = MidiSource::ControlChange;
    int channel = 0; // 0..15
    int number = 0;  // controller 0..119, note 0..127; 0 for pitch bend
    bool fine = false;
    // The address table entry ("/velmora/surface/1/opacity") and the values
    // the ends of the travel give; empty when the mapping is an action.
    std::string address;
    double min = 0.0;
    double max = 1.0;
    std::optional<MidiAction> action;

    bool sameTrigger(const MidiMapping& other) const {
        return source == other.source && channel == other.channel && number == other.number;
    }
    friend bool operator==(const MidiMapping&, const MidiMapping&) = default;
};

// Whether an address of the table is a switch (play, grid, show, a
// surface's visibility) or a trigger (undo, redo); other addresses take a
// number. Nothing for an address the table does not have.
enum class AddressKind { Number, Switch, Trigger };
std::optional<AddressKind> addressKind(std::string_view address);

struct MidiIntent {
    enum class Kind {
        Value,  // send `value` to the mapping's address
        Toggle, // flip the mapping's switch
        Action, // trigger the mapping's action
    };
    Kind kind = Kind::Value;
    std::size_t mapping = 0; // index into mappings()
    double value = 0.0;
};

class MidiMapper {
public:
    const std::vector<MidiMapping>& mappings() const { return mappings_; }
    void setMappings(std::vector<MidiMapping> mappings);
    // Adds a mapping, replacing any other of the same message.
    void add(MidiMapping mapping);
    void remove(std::size_t index);

    // What `event` asks for, if a mapping takes it. Releases, the held high
    // half of a pair and a button's second press without release ask for
    // nothing.
    std::optional<MidiIntent> take(const MidiEvent& event);
    // True once after take() made a mapping a 14-bit pair (to be stored).
    bool takePairingChange();

    // The messages that show `value` on mapping `index`'s control.
    std::vector<MidiEvent> feedback(std::size_t index, double value) const;

private:
    std::optional<std::size_t> find(MidiSource source, int channel, int number) const;

    std::vector<MidiMapping> mappings_;
    // Per mapping: the held high half of a pair, and whether a button is down.
    std::vector<int> high_;
    std::vector<bool> down_;
    bool pairingChanged_ = false;
};

// The mapping learn makes of the first message after a control was touched:
// the whole travel over [min, max]. Nothing for a release.
std::optional<MidiMapping> learnedMapping(const MidiEvent& event, const std::string& address, double min, double max);
MidiMapping actionMapping(const MidiEvent& event, MidiAction action);

// "CC 7 · canal 1", "CC 7/39 (14 bits) · canal 1".
std::string describeMapping(const MidiMapping& mapping);

// The mappings as JSON: the per-user store keeps this, and an exported file
// is the same text. Entries that are not valid mappings are dropped (how
// many is counted); unreadable text reads as no mapping.
struct ReadMappings {
    std::vector<MidiMapping> mappings;
    int dropped = 0;
    bool readable = true;
};
ReadMappings readMidiMappings(std::string_view json);
std::string writeMidiMappings(const std::vector<MidiMapping>& mappings);

// The per-user MIDI settings: the chosen input (its label as listed; empty
// while MIDI is off) and the mappings.
inline constexpr std::string_view kMidiSettingsKey = "velmora:midi";
struct MidiSettings {
    std::string device;
    std::vector<MidiMapping> mappings;
    friend bool operator==(const MidiSettings&, const MidiSettings&) = default;
};
MidiSettings readMidiSettings(std::string_view json);
std::string writeMidiSettings(const MidiSettings& settings);

} // namespace velmora
