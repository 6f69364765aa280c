/*
 * Maps three-byte MIDI messages to MidiEvent values and back, and names an event for display. The
 * high half of the status byte selects the source and the low half the channel, which stays 0 to
 * 15 except in the displayed text. Notes, controllers and pitch bend share one value field, so
 * both directions must agree on its width.
 */
#include "remote/midi_message.hpp"

namespace velmora {

std::optional<MidiEvent> parseMidiMessage(std::span<const std::uint8_t> bytes) {
    // Three bytes exactly: a status byte of a channel message, two data bytes.
    if (bytes.size() != 3) return std::nullopt;
    const std::uint8_t status = bytes[0];
    // Status bytes from 0xF0 up carry no channel, and a data byte with its top bit set is really a
    // status byte.
    if (status < 0x80 || status >= 0xF0 || bytes[1] >= 0x80 || bytes[2] >= 0x80) return std::nullopt;
    MidiEvent e;
    e.channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        e.source = MidiSource::Note;
        e.number = bytes[1];
        // The release velocity is dropped, so a note-off equals a note-on of velocity 0.
        e.value = 0;
        return e;
    case 0x90:
        e.source = MidiSource::Note;
        e.number = bytes[1];
        e.value = bytes[2];
        return e;
    case 0xB0:
        // Controllers 120 to 127 are the channel mode messages (all notes
        // off, reset...), not knobs.
        if (bytes[1] >= 120) return std::nullopt;
        e.source = MidiSource::ControlChange;
        e.number = bytes[1];
        e.value = bytes[2];
        return e;
    case 0xE0:
        e.source = MidiSource::PitchBend;
        // The low seven bits come first: bytes 0x00 0x40 give 64 << 7 = 8192, the middle of 0 to
        // 16383.
        e.value = bytes[1] | (bytes[2] << 7);
        return e;
    default: return std::nullopt;
    }
}

std::array<std::uint8_t, 3> midiBytes(const MidiEvent& e) {
    const auto channel = static_cast<std::uint8_t>(e.channel & 0x0F);
    switch (e.source) {
    case MidiSource::ControlChange:
        return {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(e.number & 0x7F), static_cast<std::uint8_t>(e.value & 0x7F)};
    case MidiSource::Note:
        if (e.value == 0) return {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(e.number & 0x7F), 0};
        return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(e.number & 0x7F), static_cast<std::uint8_t>(e.value & 0x7F)};
    case MidiSource::PitchBend: break;
    }
    // Splits the value as the parser joins it: 8192 goes out as 0x00 0x40.
    return {static_cast<std::uint8_t>(0xE0 | channel), static_cast<std::uint8_t>(e.value & 0x7F), static_cast<std::uint8_t>((e.value >> 7) & 0x7F)};
}

std::string describeMidiEvent(const MidiEvent& e) {
    const std::string channel = " · canal " + std::to_string(e.channel + 1);
    switch (e.source) {
    case MidiSource::ControlChange: return "CC " + std::to_string(e.number) + channel;
    case MidiSource::Note: return "Note " + std::to_string(e.number) + channel;
    case MidiSource::PitchBend: break;
    }
    return "Pitch bend" + channel;
}

} // namespace velmora
