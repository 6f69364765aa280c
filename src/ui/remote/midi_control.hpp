#pragma once

// MIDI controllers for the whole run of the program: the chosen input (per
// user, "velmora:midi", with the mappings), the ports as they come and go,
// learn, the feedback to motorised faders and lit pads, and the bridge to
// the current window. MIDI is a second transport of the remote control:
// each mapped message becomes a message of the OSC address table and goes
// through the same bridge, so it clamps and steps as the panels do, a series
// within 500 ms is one undo step, and it can do nothing OSC cannot (no zone
// switched off, no file, no path).
//
// A device unplugged during a show changes nothing: the status says so once
// and the device is opened again when it is back.
//
// Messages arrive on the interface thread (MidiConnection wakes it), behind
// whatever the interface was doing. Within one batch, a value immediately
// followed by another for the same mapped control is passed over, as for OSC.
// Feedback is sent at most once per display frame per control.
//
// Threading: interface thread only.

#include "remote/io/midi_ports.hpp"
#include "remote/midi_mapping.hpp"
#include "ui/remote/remote_bridge.hpp"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace velmora {

class KeyValueStore;
class MidiLearn;

class MidiControl : public QObject {
    Q_OBJECT
public:
    struct Counts {
        long applied = 0;
        long ignored = 0; // unreadable, unmapped, refused by the bridge, or asking for nothing (a release, a held half)
    };
    struct MappingRow {
        QString message; // "CC 7 · canal 1"
        QString control; // "Surface 1 · Opacité"
        QString range;   // "0 – 1"; empty for an action
    };

    explicit MidiControl(KeyValueStore& storage, QObject* parent = nullptr);
    ~MidiControl() override;

    void attach(SceneStore& store, MainWindow& window);
    void detach();
    void setClock(RemoteBridge::Clock clock);

    const std::vector<MidiPortInfo>& inputs() const;
    // The chosen input's label; empty while MIDI is off.
    const QString& device() const { return device_; }
    void chooseDevice(const QString& label);
    bool isConnected() const;
    bool hasFeedback() const;
    QString statusText() const;
    bool hasError() const;
    // "CC 7 · canal 1 = 100", or empty before the first message.
    const QString& lastMessage() const { return lastMessage_; }
    const Counts& counts() const { return counts_; }

    void startLearning();
    void stopLearning();
    bool isLearning() const;
    // While learning: the next message triggers `action`.
    void learnAction(MidiAction action);
    // What learning waits for ("Touchez un réglage..."), empty when not learning.
    QString learnPrompt() const;

    const std::vector<MidiMapping>& mappings() const { return mapper_.mappings(); }
    MappingRow mappingRow(std::size_t index) const;
    void removeMapping(std::size_t index);
    // French sentence on failure, nothing on success.
    std::optional<QString> exportMappings(const QString& path) const;
    // What the import did, as a French sentence; `ok` false when nothing was read.
    QString importMappings(const QString& path, bool* ok = nullptr);

    MidiPortWatch& watch() { return *watch_; }
    // The messages of one batch, as the connection hands them on.
    void receive(const std::vector<MidiBytes>& messages);

signals:
    void statusChanged();
    void mappingsChanged();
    void learningChanged();
    void messageSeen();

private:
    struct Target {
        std::string address;
        std::optional<MidiAction> action;
    };
    void devicesChanged();
    void connect();
    void store() const;
    void learn(const MidiEvent& event);
    bool apply(const MidiIntent& intent);
    bool send(const std::string& address, double value);
    void scheduleFeedback();
    void flushFeedback();
    void noteShown(std::size_t index);

    KeyValueStore& storage_;
    std::unique_ptr<MidiPortWatch> watch_;
    std::unique_ptr<MidiConnection> connection_;
    MidiMapper mapper_;
    QString device_;
    bool unplugged_ = false;
    bool openFailed_ = false;
    QString lastMessage_;
    Counts counts_;

    RemoteBridge::Clock clock_;
    SceneStore* store_ = nullptr;
    MainWindow* window_ = nullptr;
    std::unique_ptr<RemoteBridge> bridge_;
    std::size_t subscription_ = 0;

    std::unique_ptr<MidiLearn> learn_;
    std::optional<Target> target_;

    QTimer* feedbackTimer_ = nullptr;
    // Per mapping: what the controller shows, as last sent or received.
    std::vector<std::vector<MidiEvent>> shown_;
};

} // namespace velmora
