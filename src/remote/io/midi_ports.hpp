#pragma once

// The MIDI ports of this computer through RtMidi: the ALSA sequencer where
// it exists, and JACK when a JACK server runs. Ports are known by their
// label, the port's name as the MIDI layer gives it ("nanoKONTROL2:... 20:0"),
// with " (JACK)" after the name of a JACK port.
//
// MidiPorts lists them; MidiPortWatch lists them again every second, on a
// thread of its own (asking JACK whether a server runs takes milliseconds),
// and says when the list changed (RtMidi tells nothing of devices coming and
// going);
// MidiConnection reads one input and writes to the output of the same
// device, when there is one, for the feedback of motorised faders and lit
// pads.
//
// Threading: interface thread only, except where said. RtMidi calls back on
// its own thread (JACK's process thread for a JACK port): the callback only
// copies the message into a queue under a short lock and wakes the
// interface thread through an eventfd, where the messages are handed on in
// order.

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

class QSocketNotifier;
class RtMidiIn;
class RtMidiOut;

namespace velmora {

struct MidiPortInfo {
    int api = 0; // RtMidi::Api
    std::string name;
    QString label;
    friend bool operator==(const MidiPortInfo&, const MidiPortInfo&) = default;
};

// The names our own clients take: their ports are never listed.
inline constexpr const char* kMidiClientName = "Velmora MIDI";

// Threading: one thread at a time.
class MidiPorts {
public:
    MidiPorts();
    ~MidiPorts();
    std::vector<MidiPortInfo> inputs();
    std::vector<MidiPortInfo> outputs();

private:
    struct Api;
    std::vector<std::unique_ptr<Api>> apis_;
};

// The output of the device `input` belongs to: the output of the same name,
// or else the first of the same client (JACK numbers a second client of one
// program "Name-01").
const MidiPortInfo* matchingOutput(const MidiPortInfo& input, const std::vector<MidiPortInfo>& outputs);

// The lists and changed() belong to the interface thread; the listing every
// second runs on the watch's own thread and is handed over through the
// interface thread's event loop.
class MidiPortWatch : public QObject {
    Q_OBJECT
public:
    // `listNow`: the first listing is made before the constructor returns
    // (a device chosen earlier is then opened at once); otherwise it comes
    // from the watch's thread.
    explicit MidiPortWatch(bool listNow, QObject* parent = nullptr);
    ~MidiPortWatch() override;
    const std::vector<MidiPortInfo>& inputs() const { return inputs_; }
    const std::vector<MidiPortInfo>& outputs() const { return outputs_; }
    // Lists now, on the calling thread (the interface's).
    void refresh();

signals:
    void changed();

private:
    struct Lists {
        std::vector<MidiPortInfo> inputs;
        std::vector<MidiPortInfo> outputs;
        std::uint64_t order = 0; // listings are numbered as made: an older one never replaces a newer
    };
    Lists list();
    void publish(Lists lists);
    void run();

    std::mutex portsLock_;
    MidiPorts ports_; // under portsLock_
    std::uint64_t made_ = 0; // under portsLock_
    std::uint64_t shown_ = 0;
    std::vector<MidiPortInfo> inputs_;
    std::vector<MidiPortInfo> outputs_;
    std::mutex stopLock_;
    std::condition_variable wake_;
    bool stopping_ = false; // under stopLock_
    std::thread thread_;
};

using MidiBytes = std::vector<std::uint8_t>;

class MidiConnection : public QObject {
    Q_OBJECT
public:
    explicit MidiConnection(QObject* parent = nullptr);
    ~MidiConnection() override;

    // Closes what was open, then opens `input` (and `output`, when given).
    // False when the input cannot be opened.
    bool open(const MidiPortInfo& input, const MidiPortInfo* output);
    void close();
    bool isOpen() const;
    const QString& inputLabel() const { return inputLabel_; }
    bool hasOutput() const;
    void send(const MidiBytes& bytes);

signals:
    // The messages that arrived since the last signal, in order.
    void received(const std::vector<MidiBytes>& messages);

private:
    static void callback(double timeStamp, std::vector<unsigned char>* message, void* self);
    void drain();

    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
    QString inputLabel_;
    int wake_ = -1; // eventfd
    QSocketNotifier* notifier_ = nullptr;
    std::mutex lock_;
    std::vector<MidiBytes> pending_; // under lock_
};

} // namespace velmora
