#pragma once

// The remote control over OSC for the whole run of the program: its settings
// in the per-user store, its socket, and the bridge to the current window.
// It outlives the windows ("Relancer l'interface" makes a new one, which is
// attached again), so a lighting desk keeps its connection across a reload.
//
// Messages arrive on the interface thread (the socket's notifier runs in its
// event loop), behind whatever the interface was doing. Within one batch, a
// value immediately followed by another for the same continuous control is
// passed over: only the picture of the last one would ever be drawn.
//
// Threading: interface thread only.

#include "remote/osc_server.hpp"
#include "remote/remote_settings.hpp"
#include "ui/remote/remote_bridge.hpp"

#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <optional>

namespace velmora {

class KeyValueStore;

class RemoteControl : public QObject {
    Q_OBJECT
public:
    struct Counts {
        long applied = 0;
        long unknownAddress = 0;
        long wrongType = 0;
        long outOfRange = 0;
        long refused = 0;
        long malformed = 0; // datagrams or bundle elements that were not OSC
        long ignored() const { return unknownAddress + wrongType + outOfRange + refused + malformed; }
    };

    explicit RemoteControl(KeyValueStore& storage, QObject* parent = nullptr);
    ~RemoteControl() override;

    // The window whose scene the messages drive; messages that arrive
    // without one are counted as refused.
    void attach(SceneStore& store, MainWindow& window);
    void detach();
    void setClock(RemoteBridge::Clock clock);

    // What the tab shows and edits: the stored settings, or those of this
    // run when the port was given on the command line.
    const OscSettings& settings() const { return effective_; }
    bool portGivenForThisRun() const { return forThisRun_; }
    // From the tab: stored, then applied (ends a port given for this run).
    void changeSettings(const OscSettings& settings);
    // `velmora --osc-port N`: listens on N for this run; nothing is stored.
    void listenForThisRun(int port);

    bool isListening() const { return server_.isListening(); }
    // "À l'écoute sur 127.0.0.1:9000 (cet ordinateur seulement).",
    // "Port 9000 déjà utilisé." ...
    QString statusText() const;
    bool hasError() const;
    const Counts& counts() const { return counts_; }
    // The read-out's lines: none while off and nothing was received.
    QStringList diagnosticsLines() const;
    OscServer& server() { return server_; }
    // A query address (a status read): each message to `path` is answered to
    // its sender with `path` and what `values` gives, and changes nothing.
    using Query = std::function<std::vector<OscReplyValue>()>;
    void answer(const std::string& path, Query values);

signals:
    void statusChanged();

private:
    void apply();
    void receive(const std::vector<OscMessage>& messages, int malformed);
    void count(RemoteOutcome outcome);

    KeyValueStore& storage_;
    std::map<std::string, Query> queries_;
    OscSettings effective_;
    bool forThisRun_ = false;
    OscServer server_;
    RemoteBridge::Clock clock_;
    MainWindow* window_ = nullptr;
    std::unique_ptr<RemoteBridge> bridge_;
    Counts counts_;
};

} // namespace velmora
