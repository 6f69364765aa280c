// A file of MIDI mappings, as "Importer…" reads it from another computer, and
// the same bytes as MIDI messages through the mapper. Every mapping kept
// names an address of the remote's table or an action, and writes back to
// itself.

#include "fuzz_input.hpp"

#include "remote/midi_mapping.hpp"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReadMappings read = readMidiMappings(fuzz::textOf(data, size));
    for (const MidiMapping& m : read.mappings) {
        if (!m.action && !addressKind(m.address)) fuzz::finding("a mapping to no address of the table was kept", m.address);
    }
    const ReadMappings again = readMidiMappings(writeMidiMappings(read.mappings));
    if (again.mappings != read.mappings || again.dropped != 0) fuzz::finding("the mappings did not write back to themselves");

    MidiMapper mapper;
    mapper.setMappings(read.mappings);
    const auto bytes = fuzz::bytesOf(data, size);
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        const auto event = parseMidiMessage(bytes.subspan(i, 3));
        if (!event) continue;
        if (const auto intent = mapper.take(*event); intent && intent->mapping >= mapper.mappings().size())
            fuzz::finding("an intent for a mapping that does not exist");
        for (std::size_t k = 0; k < mapper.mappings().size(); ++k) (void)mapper.feedback(k, event->value / 127.0);
    }
    return 0;
}
