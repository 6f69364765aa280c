#pragma once

// What one UDP datagram of Open Sound Control holds: its messages, read by
// liblo, with bundles opened here (at any depth up to a limit). A bundle's
// time tag is not waited for: its messages count as arriving now, which is
// what a show controller sending "immediately" means, and nothing can queue
// work for later. Nothing here touches a socket or Qt, so every malformed
// form can be tested from bytes.
//
// Threading: plain functions, callable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// One argument as far as the remote control cares: its OSC type letter and,
// for numbers ('i', 'h', 'f', 'd') and the booleans ('T', 'F'), its value.
struct OscArgument {
    char type = 0;
    double number = 0.0;
    bool isNumber() const { return type == 'i' || type == 'h' || type == 'f' || type == 'd' || type == 'T' || type == 'F'; }
};

struct OscMessage {
    std::string path;
    std::vector<OscArgument> arguments;
    // Where the datagram came from (set by the socket), for an answer.
    std::string senderHost{};
    int senderPort = 0;
};

// One value of an answer the program sends back.
struct OscReplyValue {
    char type = 'i'; // 'i', 'f' or 's'
    double number = 0.0;
    std::string text;
};

// The bytes of one OSC message (no bundle) with these values.
std::vector<char> packOscMessage(const std::string& path, const std::vector<OscReplyValue>& values);

struct OscPacket {
    std::vector<OscMessage> messages;
    // Messages or bundle elements that could not be read (a datagram of
    // noise counts as one).
    int malformed = 0;
};

// Bundles nest; deeper ones than this are counted as malformed.
inline constexpr int kMaxBundleDepth = 8;

OscPacket unpackOscPacket(const void* data, std::size_t size);

} // namespace velmora
