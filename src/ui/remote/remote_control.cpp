/*
 * Takes batches of OSC messages from the server, answers the status queries among them and passes
 * the remaining commands to the bridge, counting how each message ended. Settings from storage,
 * the tab or the command line meet in effective_, and apply() brings the socket in line with them
 * before announcing the change. The socket lives as long as this object, while the bridge exists
 * only between attach and detach, so messages can arrive without one. The counts run on across
 * windows.
 */
#include "ui/remote/remote_control.hpp"

#include "host/key_value_store.hpp"
#include "ui/diagnostics_overlay.hpp"
#include "ui/main_window.hpp"
#include "ui/region_guard.hpp"

#include <QElapsedTimer>
#include <QNetworkInterface>

namespace velmora {

namespace {

// Copies of the returned function share one timer, so they count from the same start. Only
// differences between readings mean anything.
RemoteBridge::Clock monotonicClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return static_cast<std::int64_t>(timer->elapsed()); };
}

// Values of these controls replace each other; nothing else is passed over.
bool isContinuous(RemoteControlKind kind) {
    // A kind belongs here only if skipping an earlier value loses nothing. A switch or a button
    // must stay out: two presses of undo are two steps.
    return kind == RemoteControlKind::Opacity || kind == RemoteControlKind::Effect || kind == RemoteControlKind::Fractal ||
           kind == RemoteControlKind::SoundtrackVolume || kind == RemoteControlKind::MeshPoint;
}

bool sameControl(const RemoteCommand& a, const RemoteCommand& b) {
    return a.kind == b.kind && a.row == b.row && a.name == b.name && a.column == b.column && a.meshRow == b.meshRow;
}

// The address other devices of the local network reach this computer at.
QString localNetworkAddress() {
    // The first match wins, so with several network interfaces the result depends on the order in
    // which Qt lists them. It is used only for the status text, not for binding the socket.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal()) return a.toString();
    }
    return {};
}

} // namespace

// Listens at once if the stored settings say so, before any window is attached. The statusChanged
// sent from here reaches nobody, as no one can be connected yet, so a new listener has to read
// statusText() itself.
RemoteControl::RemoteControl(KeyValueStore& storage, QObject* parent)
    : QObject(parent), storage_(storage),
      server_([this](const std::vector<OscMessage>& messages, int malformed) { receive(messages, malformed); }, this),
      clock_(monotonicClock()) {
    if (const auto stored = storage_.read(kOscSettingsKey)) effective_ = readOscSettings(*stored);
    apply();
}

// Removes the callback the window holds to this object. A window still attached must therefore be
// alive at this point.
RemoteControl::~RemoteControl() { detach(); }

void RemoteControl::attach(SceneStore& store, MainWindow& window) {
    window_ = &window;
    // The bridge gets a function that looks up clock_ at each call, not a copy of the clock, so
    // setClock also takes effect on a bridge already made.
    bridge_ = std::make_unique<RemoteBridge>(store, window, [this] { return clock_(); });
    window.diagnostics().setExtraLines([this] { return diagnosticsLines(); });
}

void RemoteControl::detach() {
    // The diagnostics callback captures this object and is cleared while window_ is still known.
    // The bridge refers to the window too, so detach has to run before the window is destroyed.
    if (window_) window_->diagnostics().setExtraLines({});
    bridge_.reset();
    window_ = nullptr;
}

void RemoteControl::setClock(RemoteBridge::Clock clock) { clock_ = std::move(clock); }

void RemoteControl::changeSettings(const OscSettings& settings) {
    // Cleared before apply(), whose signal makes listeners read a status text that depends on it.
    forThisRun_ = false;
    effective_ = settings;
    storage_.write(kOscSettingsKey, writeOscSettings(settings));
    apply();
}

// Overrides only the switch and the port; whether the local network may connect stays as it was
// set.
void RemoteControl::listenForThisRun(int port) {
    forThisRun_ = true;
    effective_.enabled = true;
    effective_.port = port;
    apply();
}

void RemoteControl::apply() {
    if (effective_.enabled) {
        server_.listen(effective_.port, effective_.localNetwork);
    } else {
        server_.close();
    }
    // Sent last, once the socket has settled, so a listener reads the new state. A failed listen
    // is not reported here: it shows as enabled but not listening, which is what hasError() tests.
    emit statusChanged();
}

QString RemoteControl::statusText() const {
    if (!effective_.enabled) return QStringLiteral("Télécommande OSC désactivée.");
    if (!server_.isListening()) return server_.error();
    // The port really bound, asked from the server rather than taken from the settings.
    const int port = server_.boundPort();
    QString text;
    if (effective_.localNetwork) {
        const QString lan = localNetworkAddress();
        text = lan.isEmpty() ? QStringLiteral("À l'écoute sur le port %1 du réseau local.").arg(port)
                             : QStringLiteral("À l'écoute sur %1:%2 (réseau local).").arg(lan).arg(port);
    } else {
        text = QStringLiteral("À l'écoute sur %1:%2 (cet ordinateur seulement).").arg(server_.boundAddress().toString()).arg(port);
    }
    if (forThisRun_) text += QStringLiteral(" Port pris de la ligne de commande, pour ce lancement.");
    return text;
}

bool RemoteControl::hasError() const { return effective_.enabled && !server_.isListening(); }

QStringList RemoteControl::diagnosticsLines() const {
    if (!server_.isListening() && counts_.applied == 0 && counts_.ignored() == 0) return {};
    return {QStringLiteral("OSC : %1 appliqué(s) · %2 ignoré(s)").arg(counts_.applied).arg(counts_.ignored()),
            QStringLiteral("inconnu %1 · type %2 · index %3 · refusé %4 · illisible %5")
                .arg(counts_.unknownAddress)
                .arg(counts_.wrongType)
                .arg(counts_.outOfRange)
                .arg(counts_.refused)
                .arg(counts_.malformed)};
}

// Ignored, a button's release, counts with the applied ones because nothing was wrong with it.
// Counts::ignored() sums something else: the messages that were rejected, refused or unreadable.
void RemoteControl::count(RemoteOutcome outcome) {
    switch (outcome) {
    case RemoteOutcome::Applied:
    case RemoteOutcome::Ignored: ++counts_.applied; break;
    case RemoteOutcome::UnknownAddress: ++counts_.unknownAddress; break;
    case RemoteOutcome::WrongType: ++counts_.wrongType; break;
    case RemoteOutcome::OutOfRange: ++counts_.outOfRange; break;
    case RemoteOutcome::Refused: ++counts_.refused; break;
    }
}

// An empty function removes the query, and messages to that path are then parsed as commands
// again.
void RemoteControl::answer(const std::string& path, Query values) {
    if (values) queries_[path] = std::move(values);
    else queries_.erase(path);
}

// Works in two passes. Queries are answered during the first, so a query sees the state before any
// command of its batch, even one sent ahead of it. Queries also leave no gap in the parsed list:
// two values on either side of one count as neighbours.
void RemoteControl::receive(const std::vector<OscMessage>& messages, int malformed) {
    counts_.malformed += malformed;
    std::vector<ParsedRemoteCommand> parsed;
    parsed.reserve(messages.size());
    for (const OscMessage& m : messages) {
        // A status read: answered at once, nothing applied.
        if (const auto q = queries_.find(m.path); q != queries_.end()) {
            server_.send(QString::fromStdString(m.senderHost), m.senderPort, packOscMessage(m.path, q->second()));
            count(RemoteOutcome::Applied);
            continue;
        }
        parsed.push_back(parseRemoteCommand(m));
    }
    // A failure here must not cross the event loop, which Qt builds without
    // exception support: the window gives way to its crash screen instead.
    try {
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            const auto* command = std::get_if<RemoteCommand>(&parsed[i]);
            if (!command) {
                count(outcomeOf(std::get<RemoteRejection>(parsed[i])));
                continue;
            }
            const auto* next = i + 1 < parsed.size() ? std::get_if<RemoteCommand>(&parsed[i + 1]) : nullptr;
            // Looks one command ahead. For opacity of one row at 0.2, 0.4, 0.6 and then play, the
            // first two are counted as applied and passed over, and 0.6 and play are carried out.
            // A rejected message in between ends the run, so the value before it is applied.
            if (next && isContinuous(command->kind) && sameControl(*command, *next)) {
                count(RemoteOutcome::Applied);
                continue;
            }
            count(bridge_ ? bridge_->apply(*command) : RemoteOutcome::Refused);
        }
    } catch (...) {
        // The rest of the batch is dropped. Later commands are refused by the bridge for as long
        // as the window reports its crash.
        if (window_) window_->crashWhole(currentFailureMessage());
    }
}

} // namespace velmora
