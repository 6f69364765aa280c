/*
 * Checks the path from a controller message to a change in the show and back. A learned or
 * hand-built mapping ties a source, channel and number to an address or an action;
 * MidiMapper.take() turns matching events into intents that name the mapping by its index, and
 * feedback() turns a value back into messages for the controller. The mapper keeps state between
 * events, such as a held high half or a button still down, so the order of the take() calls within
 * a test matters. The last tests store mappings as JSON and read them back.
 */
#include "remote/midi_mapping.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// These builders take the channel counted from 0, as the parsed events do; the JSON further down
// counts from 1.
MidiEvent cc(int number, int value, int channel = 0) { return {MidiSource::ControlChange, channel, number, value}; }
MidiEvent note(int number, int velocity, int channel = 0) { return {MidiSource::Note, channel, number, velocity}; }
MidiEvent bend(int value, int channel = 0) { return {MidiSource::PitchBend, channel, 0, value}; }

// Unwraps the result without a check, so the event and the address must be ones that can be
// learned. That is why notes are passed with a velocity above 0: a release gives no mapping.
MidiMapping mapping(const MidiEvent& e, const std::string& address, double min = 0.0, double max = 1.0) {
    return *learnedMapping(e, address, min, max);
}

TEST(MidiMapper, ScalesEachKindOverTheMappedRange) {
    MidiMapper mapper;
    // The position in this list is the index that the intents report, which the cases below
    // compare with.
    mapper.setMappings({mapping(cc(7, 0), "/velmora/surface/1/opacity"),
                        mapping(bend(0, 2), "/velmora/surface/2/effects/hue", -180.0, 180.0),
                        mapping(note(40, 1), "/velmora/soundtrack/volume", 0.2, 0.8)});
    struct Case {
        MidiEvent event;
        std::size_t mapping;
        double value;
    } cases[] = {
        {cc(7, 0), 0, 0.0},       {cc(7, 127), 0, 1.0},     {cc(7, 64), 0, 64.0 / 127.0},
        {bend(0, 2), 1, -180.0},  {bend(16383, 2), 1, 180.0}, {bend(8192, 2), 1, -180.0 + 360.0 * 8192.0 / 16383.0},
        {note(40, 90), 2, 0.8},   {note(40, 0), 2, 0.2}, // a pad: pressed is the top, released the bottom
    };
    // Seven-bit values divide by 127 and the bend by 16383. The top is therefore exact, but the
    // middle is not: a bend of 8192 over -180..180 gives about 0.011, not 0.
    for (const Case& c : cases) {
        const auto intent = mapper.take(c.event);
        ASSERT_TRUE(intent) << describeMidiEvent(c.event);
        EXPECT_EQ(intent->kind, MidiIntent::Kind::Value);
        EXPECT_EQ(intent->mapping, c.mapping);
        EXPECT_NEAR(intent->value, c.value, 1e-12);
    }
    // Another channel, another controller: not mapped.
    EXPECT_FALSE(mapper.take(cc(7, 10, 1)));
    // Number and channel must both match: CC 7 is mapped on channel 0 only, and the bend on
    // channel 2 only.
    EXPECT_FALSE(mapper.take(cc(8, 10)));
    EXPECT_FALSE(mapper.take(bend(10, 0)));
}

// The low half of a controller travels on its number plus 32, so CC 33 completes CC 1. The first
// low half switches the mapping to fine, and from then on a high half alone gives no intent.
TEST(MidiMapper, AFourteenBitPairBecomesFineOnItsFirstLowHalf) {
    MidiMapper mapper;
    mapper.setMappings({mapping(cc(1, 0), "/velmora/surface/1/opacity")});
    EXPECT_NEAR(mapper.take(cc(1, 64))->value, 64.0 / 127.0, 1e-12); // 7-bit until a low half is seen
    EXPECT_FALSE(mapper.take(cc(33, 0)));                             // no high half held yet since pairing
    // Reading the flag clears it, so a pairing is reported once and the second call returns false.
    EXPECT_TRUE(mapper.takePairingChange());
    EXPECT_FALSE(mapper.takePairingChange());
    EXPECT_TRUE(mapper.mappings()[0].fine);
    // The high half is held; the low half completes the value.
    EXPECT_FALSE(mapper.take(cc(1, 0x40)));
    // The halves join as (64 << 7) | 1 = 8193, which over 16383 is about 0.5001.
    const auto v = mapper.take(cc(33, 0x01));
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->value, ((0x40 << 7) | 0x01) / 16383.0, 1e-12);
    // A controller that sends only the low half when only it changed.
    EXPECT_NEAR(mapper.take(cc(33, 0x7F))->value, ((0x40 << 7) | 0x7F) / 16383.0, 1e-12);
    // Full travel reaches both ends exactly.
    mapper.take(cc(1, 127));
    // (127 << 7) | 127 is 16383, so the quotient is exactly 1 and needs no tolerance.
    EXPECT_DOUBLE_EQ(mapper.take(cc(33, 127))->value, 1.0);
    // The low half of an unmapped controller is nothing.
    EXPECT_FALSE(mapper.take(cc(34, 5)));
}

// The same message acts differently by its target: a switch takes a state or a toggle, while a
// trigger or an action fires on the press alone.
TEST(MidiMapper, SwitchesTriggersAndActions) {
    MidiMapper mapper;
    mapper.setMappings({mapping(note(36, 1), "/velmora/surface/1/visible"), mapping(cc(20, 0), "/velmora/grid"),
                        mapping(cc(21, 127), "/velmora/undo"), actionMapping(note(37, 1), MidiAction::Show),
                        actionMapping(cc(22, 127), MidiAction::NextSurface)});
    // A pad flips a switch on its press; its release does nothing.
    EXPECT_EQ(mapper.take(note(36, 100))->kind, MidiIntent::Kind::Toggle);
    EXPECT_FALSE(mapper.take(note(36, 0)));
    // A knob on a switch: the upper half of its travel is on.
    EXPECT_EQ(mapper.take(cc(20, 63))->value, 0.0);
    // The switch turns between 63 and 64, the middle of the 0..127 travel.
    EXPECT_EQ(mapper.take(cc(20, 64))->value, 1.0);
    // A button once per press, even when it repeats its top value.
    EXPECT_EQ(mapper.take(cc(21, 127))->value, 1.0);
    // Still held, so nothing fires. The 0 on the next line gives no intent either, but it lets the
    // following 127 count as a new press.
    EXPECT_FALSE(mapper.take(cc(21, 127)));
    EXPECT_FALSE(mapper.take(cc(21, 0)));
    EXPECT_TRUE(mapper.take(cc(21, 127)));
    const auto show = mapper.take(note(37, 5));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->kind, MidiIntent::Kind::Action);
    // An action intent carries no action of its own here; it is looked up through the mapping
    // index.
    EXPECT_EQ(mapper.mappings()[show->mapping].action, MidiAction::Show);
    EXPECT_FALSE(mapper.take(note(37, 0)));
    // A press need not reach 127: 100 fires as well, and its repeat is ignored in the same way.
    EXPECT_EQ(mapper.take(cc(22, 100))->kind, MidiIntent::Kind::Action);
    EXPECT_FALSE(mapper.take(cc(22, 100)));
}

// Two mappings are for the same message when source, channel and number agree; the value sent
// while learning plays no part.
TEST(MidiMapper, LearningAMessageAgainReplacesItsMapping) {
    MidiMapper mapper;
    mapper.add(mapping(cc(7, 1), "/velmora/surface/1/opacity"));
    mapper.add(mapping(cc(8, 1), "/velmora/surface/2/opacity"));
    mapper.add(mapping(cc(7, 1), "/velmora/soundtrack/volume"));
    ASSERT_EQ(mapper.mappings().size(), 2u);
    // The new mapping goes to the end: CC 8 moves up to index 0 and the relearned CC 7 takes index
    // 1. Indices held from before an add() may therefore point elsewhere.
    EXPECT_EQ(mapper.mappings()[1].address, "/velmora/soundtrack/volume");
    mapper.remove(0);
    EXPECT_EQ(mapper.mappings()[0].number, 7);
    EXPECT_FALSE(learnedMapping(note(1, 0), "/velmora/play", 0, 1)); // a release teaches nothing
    EXPECT_FALSE(learnedMapping(cc(1, 1), "/velmora/load", 0, 1));   // no such address
}

TEST(MidiMapper, FeedbackShowsTheValueOnTheController) {
    MidiMapper mapper;
    MidiMapping fine = mapping(cc(1, 0), "/velmora/surface/1/opacity");
    // Set by hand, so feedback sends a pair without a low half having to arrive first.
    fine.fine = true;
    mapper.setMappings({mapping(cc(7, 0), "/velmora/surface/1/effects/hue", -180, 180), fine,
                        mapping(note(36, 1), "/velmora/play"), mapping(bend(0), "/velmora/soundtrack/volume"),
                        mapping(cc(9, 1), "/velmora/redo"), actionMapping(note(37, 1), MidiAction::Undo)});
    // For mappings that answer with a single message. An empty result fails the check and gives a
    // default event, since front() on an empty vector is undefined.
    const auto only = [&](std::size_t i, double v) {
        const auto messages = mapper.feedback(i, v);
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? MidiEvent{} : messages.front();
    };
    // 0 is halfway through -180..180, and 0.5 * 127 = 63.5 rounds up to 64.
    EXPECT_EQ(only(0, 0.0).value, 64);
    EXPECT_EQ(only(0, 500.0).value, 127); // clamped to the travel
    // A fine mapping answers with two messages, the high half on CC 1 first and then the low half
    // on CC 33. The full value 16383 splits into 127 and 127.
    const auto pair = mapper.feedback(1, 1.0);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].number, 1);
    EXPECT_EQ(pair[0].value, 127);
    EXPECT_EQ(pair[1].number, 33);
    EXPECT_EQ(pair[1].value, 127);
    EXPECT_EQ(only(2, 1.0).value, 127); // a lit pad
    EXPECT_EQ(only(2, 0.0).value, 0);
    // 0.5 * 16383 = 8191.5, rounded up to 8192.
    EXPECT_EQ(only(3, 0.5).value, 8192);
    EXPECT_TRUE(mapper.feedback(4, 1.0).empty()); // triggers and actions show nothing
    EXPECT_TRUE(mapper.feedback(5, 1.0).empty());
}

// The samples cover each source, a fine pair, an action, ranges other than 0..1 and the highest
// channel, so a field lost in writing or reading shows up in the comparison.
TEST(MidiMappings, RoundTripThroughJson) {
    MidiMapping fine = mapping(cc(3, 0, 4), "/velmora/surface/3/fractal/speed", 0.0, 3.0);
    fine.fine = true;
    const std::vector<MidiMapping> all = {fine, mapping(note(36, 1, 9), "/velmora/surface/1/visible"),
                                          mapping(bend(0, 15), "/velmora/surface/2/effects/blur", 0.0, 0.05),
                                          actionMapping(note(37, 1), MidiAction::PreviousSurface)};
    const ReadMappings read = readMidiMappings(writeMidiMappings(all));
    EXPECT_TRUE(read.readable);
    EXPECT_EQ(read.dropped, 0);
    EXPECT_EQ(read.mappings, all);
    const MidiSettings settings{"Pupitre:out (JACK)", all};
    EXPECT_EQ(readMidiSettings(writeMidiSettings(settings)), settings);
}

TEST(MidiMappings, InvalidEntriesAreDroppedAndTheRestKept) {
    // Each entry but the last is well-formed JSON with one thing wrong in it, so that a single
    // rule decides its fate.
    const char* entries[] = {
        R"({"message":"cc","channel":1,"number":7,"address":"/velmora/load"})",                  // no such address
        R"({"message":"cc","channel":1,"number":7,"address":"/velmora/surface/1/opacity/x"})",
        R"({"message":"cc","channel":0,"number":7,"address":"/velmora/play"})",                  // channel 1..16
        R"({"message":"cc","channel":17,"number":7,"address":"/velmora/play"})",
        R"({"message":"cc","channel":1,"number":120,"address":"/velmora/play"})",                // a mode message
        R"({"message":"cc","channel":1,"number":40,"fine":true,"address":"/velmora/play"})",     // no pair above 31
        R"({"message":"note","channel":1,"number":7,"fine":true,"address":"/velmora/play"})",
        R"({"message":"sysex","channel":1,"number":7,"address":"/velmora/play"})",
        R"({"message":"note","channel":1,"number":7,"action":"save"})",
        R"({"message":"note","channel":1,"number":7,"action":"show","address":"/velmora/play"})",
        R"({"message":"cc","channel":1,"number":7,"address":"/velmora/play","min":"0"})",
        R"({"message":"cc","channel":1,"number":7,"address":"/velmora/surface/0/opacity"})",
        R"("texte")",
    };
    const std::string good = R"({"message":"cc","channel":2,"number":7,"address":"/velmora/grid"})";
    for (const char* entry : entries) {
        // The bad entry comes first, to show that reading goes on after it, and the good one comes
        // twice.
        const std::string json = std::string(R"({"mappings":[)") + entry + "," + good + "," + good + "]}";
        const ReadMappings read = readMidiMappings(json);
        EXPECT_EQ(read.dropped, 2) << entry; // the entry, and the second mapping of the same message
        ASSERT_EQ(read.mappings.size(), 1u) << entry;
        // Channel 2 in the JSON is channel 1 in memory.
        EXPECT_EQ(read.mappings[0].channel, 1);
    }
    // Text that is not JSON, or that lacks the list of mappings, is unreadable as a whole, unlike
    // a list with some entries dropped.
    EXPECT_FALSE(readMidiMappings("pas du json").readable);
    EXPECT_FALSE(readMidiMappings(R"({"autre":1})").readable);
    EXPECT_EQ(readMidiSettings("{").device, "");
}

} // namespace
} // namespace velmora
