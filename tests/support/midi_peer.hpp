#pragma once

// A MIDI controller played by a test: RtMidi's virtual ports on a JACK
// server, an output "Pupitre:sortie" the program reads and an input the
// program's feedback reaches. Its ports are those of another client, as a
// second process's would be.

#include <rtmidi/RtMidi.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::testing {

class MidiPeer {
public:
    MidiPeer() : out_(RtMidi::UNIX_JACK, "Pupitre"), in_(RtMidi::UNIX_JACK, "Pupitre") {
        out_.openVirtualPort("sortie");
        in_.openVirtualPort("entrée");
        in_.setCallback(
            [](double, std::vector<unsigned char>* message, void* self) {
                auto* peer = static_cast<MidiPeer*>(self);
                const std::lock_guard guard(peer->lock_);
                peer->received_.emplace_back(message->begin(), message->end());
            },
            this);
    }
    static constexpr const char* kLabel = "Pupitre:sortie (JACK)";

    void send(std::vector<std::uint8_t> bytes) { out_.sendMessage(bytes.data(), bytes.size()); }
    void cc(int number, int value, int channel = 0) {
        send({static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value)});
    }
    void note(int number, int velocity, int channel = 0) {
        send({static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(velocity)});
    }
    void bend(int value, int channel = 0) {
        send({static_cast<std::uint8_t>(0xE0 | channel), static_cast<std::uint8_t>(value & 0x7F),
              static_cast<std::uint8_t>(value >> 7)});
    }
    std::vector<std::vector<std::uint8_t>> received() {
        const std::lock_guard guard(lock_);
        return received_;
    }
    void clearReceived() {
        const std::lock_guard guard(lock_);
        received_.clear();
    }

private:
    RtMidiOut out_;
    RtMidiIn in_;
    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> received_;
};

} // namespace velmora::testing
