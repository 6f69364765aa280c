#pragma once

// MIDI messages as a controller sends them, read from the bytes of one
// message as the MIDI layer delivers it. Only what a fader box, a pad
// controller or a DJ mixer moves a show with is read: control changes,
// notes and pitch bend, each complete with its own status byte. Anything
// else (running status, SysEx, clock and active sensing, program changes,
// aftertouch, a short or long message, a stray data byte) reads as nothing.
//
// Threading: plain values and functions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora {

enum class MidiSource { ControlChange, Note, PitchBend };

struct MidiEvent {
    MidiSource source = MidiSource::ControlChange;
    int channel = 0; // 0..15 (shown as 1..16)
    int number = 0;  // the controller or the note; 0 for pitch bend
    int value = 0;   // 0..127; a note's velocity (0 for a release); pitch bend 0..16383
    bool noteOn() const { return source == MidiSource::Note && value > 0; }
    friend bool operator==(const MidiEvent&, const MidiEvent&) = default;
};

std::optional<MidiEvent> parseMidiMessage(std::span<const std::uint8_t> bytes);

// The bytes that send `event` back to a controller (a note with value 0 is
// sent as a note-off).
std::array<std::uint8_t, 3> midiBytes(const MidiEvent& event);

// "CC 7 · canal 1", "Note 36 · canal 10", "Pitch bend · canal 2".
std::string describeMidiEvent(const MidiEvent& event);

} // namespace velmora
