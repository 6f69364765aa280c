// A datagram as the remote control's socket receives it, from anyone on the
// network when the local network is allowed: unpacked (bundles opened) and
// every message read against the address space. Any number of messages may
// come out, each with a verdict; nothing may be read outside the datagram.

#include "fuzz_input.hpp"

#include "remote/osc_packet.hpp"
#include "remote/remote_command.hpp"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const OscPacket packet = unpackOscPacket(data, size);
    for (const OscMessage& m : packet.messages) {
        const ParsedRemoteCommand parsed = parseRemoteCommand(m);
        if (const auto* c = std::get_if<RemoteCommand>(&parsed)) {
            if (c->isSurfaceControl() && (c->row < 1 || c->row > kMaxRemoteRow)) fuzz::finding("a row outside the list was let through", m.path);
        }
    }
    return 0;
}
