#include "remote/midi_message.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

std::optional<MidiEvent> parse(std::vector<std::uint8_t> bytes) { return parseMidiMessage(bytes); }

TEST(MidiMessage, ReadsTheChannelMessagesAControllerMovesAShowWith) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        MidiSource source;
        int channel, number, value;
    } cases[] = {
        {{0xB0, 7, 100}, MidiSource::ControlChange, 0, 7, 100},
        {{0xBF, 0, 0}, MidiSource::ControlChange, 15, 0, 0},
        {{0x99, 36, 127}, MidiSource::Note, 9, 36, 127},
        {{0x90, 36, 0}, MidiSource::Note, 0, 36, 0}, // a note-on of velocity 0 is a release
        {{0x83, 60, 64}, MidiSource::Note, 3, 60, 0},
        {{0xE1, 0x7F, 0x7F}, MidiSource::PitchBend, 1, 0, 16383},
        {{0xE0, 0x00, 0x40}, MidiSource::PitchBend, 0, 0, 8192},
    };
    for (const Case& c : cases) {
        const auto e = parse(c.bytes);
        ASSERT_TRUE(e) << int(c.bytes[0]);
        EXPECT_EQ(e->source, c.source);
        EXPECT_EQ(e->channel, c.channel);
        EXPECT_EQ(e->number, c.number);
        EXPECT_EQ(e->value, c.value);
        // What is sent back reads as what came in (a release as a note-off).
        const auto back = midiBytes(*e);
        EXPECT_EQ(parse({back.begin(), back.end()})->value, c.value);
    }
}

TEST(MidiMessage, MalformedOrUnexpectedMessagesReadAsNothing) {
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {7, 100},              // running status: data bytes without their status
        {0xB0, 7},             // cut short
        {0xB0, 7, 100, 101},   // one byte too many
        {0xB0, 0x87, 100},     // a status byte where data belongs
        {0xB0, 7, 0x80},
        {0xB0, 123, 0},        // all notes off: a channel mode message
        {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, // SysEx
        {0xF0, 1, 0xF7},
        {0xFE},                // active sensing
        {0xF8},                // clock
        {0xC0, 5},             // program change
        {0xA0, 60, 10},        // aftertouch
        {0xD0, 10},
    };
    for (const auto& bytes : cases) EXPECT_FALSE(parse(bytes)) << (bytes.empty() ? -1 : int(bytes[0]));
}

TEST(MidiMessage, DescribesWithChannelsCountedFromOne) {
    EXPECT_EQ(describeMidiEvent({MidiSource::ControlChange, 0, 7, 1}), "CC 7 · canal 1");
    EXPECT_EQ(describeMidiEvent({MidiSource::Note, 9, 36, 1}), "Note 36 · canal 10");
    EXPECT_EQ(describeMidiEvent({MidiSource::PitchBend, 1, 0, 1}), "Pitch bend · canal 2");
}

} // namespace
} // namespace velmora
