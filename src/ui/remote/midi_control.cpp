/*
 * Turns batches of controller messages into commands for the attached window's bridge, and sends
 * the scene's values back to the controller. receive() parses a batch, then gives each event to
 * learn() when a learning target is set, or else to the mapper, whose intent apply() carries out.
 * Scene changes start a one-shot timer, and its timeout sends only what differs from shown_, which
 * must keep one entry per mapping in the mapper's order. The device and the mappings outlast a
 * window; the bridge and the scene pointer are held only between attach() and detach().
 */
#include "ui/remote/midi_control.hpp"

#include "host/key_value_store.hpp"
#include "scene/scene_store.hpp"
#include "ui/main_window.hpp"
#include "ui/region_guard.hpp"
#include "ui/remote/midi_learn.hpp"
#include "ui/remote/remote_values.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace velmora {

namespace {

// The shared pointer keeps the timer alive for as long as a copy of the returned function exists.
// std::function needs a copyable callable, so a unique_ptr could not be captured here.
RemoteBridge::Clock monotonicClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return static_cast<std::int64_t>(timer->elapsed()); };
}

// One display frame: feedback for one control is sent at most this often.
constexpr int kFeedbackFrameMs = 16;

// Redo shares the final return, so an action added without a case of its own would also be called
// "Rétablir".
QString actionName(MidiAction action) {
    switch (action) {
    case MidiAction::PlayPause: return QStringLiteral("Lecture / pause");
    case MidiAction::Show: return QStringLiteral("Mode projection");
    case MidiAction::NextSurface: return QStringLiteral("Surface suivante");
    case MidiAction::PreviousSurface: return QStringLiteral("Surface précédente");
    case MidiAction::Undo: return QStringLiteral("Annuler");
    case MidiAction::Redo: break;
    }
    return QStringLiteral("Rétablir");
}

// Four significant digits with a decimal comma: 0.33333 gives "0,3333". From 10000 on, the 'g'
// format turns to exponents, so 12000 gives "1,2e+04".
QString number(double v) { return QString::number(v, 'g', 4).replace(QLatin1Char('.'), QLatin1Char(',')); }

// The first port with the label wins when two share it. The pointer aims into `ports`, so it must
// not be kept once that list can change.
const MidiPortInfo* findPort(const std::vector<MidiPortInfo>& ports, const QString& label) {
    for (const MidiPortInfo& p : ports) {
        if (p.label == label) return &p;
    }
    return nullptr;
}

} // namespace

// The order matters: the stored settings come first because the port watch is told whether a
// device is chosen, and connect() comes last because it needs the watch's list, the timer and
// shown_.
MidiControl::MidiControl(KeyValueStore& storage, QObject* parent)
    : QObject(parent), storage_(storage), connection_(std::make_unique<MidiConnection>()), clock_(monotonicClock()),
      feedbackTimer_(new QTimer(this)) {
    if (const auto stored = storage_.read(kMidiSettingsKey)) {
        MidiSettings s = readMidiSettings(*stored);
        device_ = QString::fromStdString(s.device);
        mapper_.setMappings(std::move(s.mappings));
    }
    // With MIDI off, the start-up does not wait for the listing.
    watch_ = std::make_unique<MidiPortWatch>(!device_.isEmpty());
    // An empty entry means that nothing has been sent for that mapping yet, so the first flush
    // sends whatever feedback it has.
    shown_.assign(mapper_.mappings().size(), {});
    feedbackTimer_->setSingleShot(true);
    feedbackTimer_->setInterval(kFeedbackFrameMs);
    QObject::connect(feedbackTimer_, &QTimer::timeout, this, &MidiControl::flushFeedback);
    QObject::connect(watch_.get(), &MidiPortWatch::changed, this, &MidiControl::devicesChanged);
    QObject::connect(connection_.get(), &MidiConnection::received, this, &MidiControl::receive);
    // store_ is read at each call, so learning follows whichever window is attached at that
    // moment.
    learn_ = std::make_unique<MidiLearn>([this] { return store_ ? store_->scene() : nullptr; });
    QObject::connect(learn_.get(), &MidiLearn::touched, this, [this](const std::string& address) {
        target_ = Target{address, std::nullopt};
        emit learningChanged();
    });
    QObject::connect(learn_.get(), &MidiLearn::ended, this, [this] {
        target_.reset();
        emit learningChanged();
    });
    connect();
}

// Learning is stopped while the members are still whole, since its ended() handler resets target_
// and emits a signal. detach() also ends the scene subscription, whose callback holds `this`.
MidiControl::~MidiControl() {
    detach();
    learn_.reset();
    connection_->close();
}

// Call detach() before attaching another window: subscription_ remembers one subscription, and
// only that one is ended. The store and the window must both live until then.
void MidiControl::attach(SceneStore& store, MainWindow& window) {
    store_ = &store;
    window_ = &window;
    // The bridge reads the time through clock_, so a clock given later to setClock() reaches this
    // bridge too.
    bridge_ = std::make_unique<RemoteBridge>(store, window, [this] { return clock_(); });
    subscription_ = store.subscribe([this](const AppState&, const AppState&) { scheduleFeedback(); });
    // The controller may still show the values of a previous scene, and no change of this one
    // would correct them by itself.
    scheduleFeedback();
}

// May be called with nothing attached, as the destructor can do. The subscription is ended before
// store_ is cleared because ending it needs the store.
void MidiControl::detach() {
    stopLearning();
    if (store_) store_->unsubscribe(subscription_);
    bridge_.reset();
    store_ = nullptr;
    window_ = nullptr;
}

void MidiControl::setClock(RemoteBridge::Clock clock) { clock_ = std::move(clock); }

const std::vector<MidiPortInfo>& MidiControl::inputs() const { return watch_->inputs(); }

void MidiControl::chooseDevice(const QString& label) {
    // Choosing the same device again still goes through when it is not open, which gives the user
    // a way to retry after a failed opening.
    if (label == device_ && (label.isEmpty() || connection_->isOpen())) return;
    device_ = label;
    store();
    connect();
}

// Leaves one of four states: off, open, failed to open, or unplugged. The two flags separate the
// last two for statusText(), so both are cleared before each attempt.
void MidiControl::connect() {
    unplugged_ = false;
    openFailed_ = false;
    if (device_.isEmpty()) {
        connection_->close();
    } else if (const MidiPortInfo* input = findPort(watch_->inputs(), device_)) {
        openFailed_ = !connection_->open(*input, matchingOutput(*input, watch_->outputs()));
        // A controller just connected shows where every control stands.
        for (auto& s : shown_) s.clear();
        scheduleFeedback();
    } else {
        connection_->close();
        unplugged_ = true;
    }
    emit statusChanged();
}

void MidiControl::devicesChanged() {
    if (!device_.isEmpty()) {
        const bool listed = findPort(watch_->inputs(), device_) != nullptr;
        if (connection_->isOpen() && !listed) {
            // Unplugged: nothing in the scene changes; said once, in the tab.
            connection_->close();
            // unplugged_ is also what a chosen device gets in connect() when it is not listed.
            unplugged_ = true;
        } else if (!connection_->isOpen() && listed) {
            // A listed device that is not open is tried at each change of the ports, so one that
            // failed to open gets another chance. connect() emits statusChanged() itself, hence
            // the return.
            connect();
            return;
        }
    }
    emit statusChanged();
}

bool MidiControl::isConnected() const { return connection_->isOpen(); }
bool MidiControl::hasFeedback() const { return connection_->hasOutput(); }

QString MidiControl::statusText() const {
    if (device_.isEmpty()) return QStringLiteral("MIDI désactivé.");
    if (connection_->isOpen()) {
        return connection_->hasOutput() ? QStringLiteral("Connecté à %1, avec retour vers le contrôleur.").arg(device_)
                                        : QStringLiteral("Connecté à %1.").arg(device_);
    }
    if (openFailed_) return QStringLiteral("Impossible d'ouvrir %1.").arg(device_);
    return QStringLiteral("%1 est débranché : rien n'a changé dans la scène. Il sera reconnecté dès son retour.").arg(device_);
}

bool MidiControl::hasError() const { return !device_.isEmpty() && !connection_->isOpen(); }

// The device and the mappings are stored as one value, so a change to either writes both.
void MidiControl::store() const {
    MidiSettings s;
    s.device = device_.toStdString();
    s.mappings = mapper_.mappings();
    storage_.write(kMidiSettingsKey, writeMidiSettings(s));
}

void MidiControl::startLearning() {
    if (learn_->isActive()) return;
    learn_->start();
    emit learningChanged();
}

void MidiControl::stopLearning() {
    if (learn_) learn_->stop();
}

bool MidiControl::isLearning() const { return learn_ && learn_->isActive(); }

void MidiControl::learnAction(MidiAction action) {
    if (!isLearning()) return;
    target_ = Target{{}, action};
    emit learningChanged();
}

QString MidiControl::learnPrompt() const {
    if (!isLearning()) return {};
    if (!target_) return QStringLiteral("Touchez un réglage dans un panneau, puis bougez un bouton du contrôleur. Échap termine.");
    const QString name = target_->action ? actionName(*target_->action)
                                         : (store_ ? remoteControlName(*store_->scene(), target_->address) : QString());
    return QStringLiteral("%1 : bougez un bouton ou frappez un pad du contrôleur.").arg(name);
}

MidiControl::MappingRow MidiControl::mappingRow(std::size_t index) const {
    const MidiMapping& m = mapper_.mappings().at(index);
    MappingRow row;
    row.message = QString::fromStdString(describeMapping(m));
    if (m.action) {
        row.control = actionName(*m.action);
        return row;
    }
    // Without a window there is no scene to take a name from, so the raw address is shown.
    row.control = store_ ? remoteControlName(*store_->scene(), m.address) : QString::fromStdString(m.address);
    if (addressKind(m.address) == AddressKind::Number) row.range = number(m.min) + QStringLiteral(" – ") + number(m.max);
    return row;
}

void MidiControl::removeMapping(std::size_t index) {
    if (index >= mapper_.mappings().size()) return;
    mapper_.remove(index);
    // shown_ must lose the same index as the mapper. With three mappings, removing number 1 turns
    // number 2 into number 1, which would otherwise be compared with the removed one's messages.
    shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(index));
    store();
    emit mappingsChanged();
}

std::optional<QString> MidiControl::exportMappings(const QString& path) const {
    QFile file(path);
    const std::string text = writeMidiMappings(mapper_.mappings());
    // flush() is tested too, because write() may only have filled QFile's buffer, and a full disk
    // then shows up only when the buffer goes out.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.flush())
        return QStringLiteral("Impossible d'écrire %1 : %2").arg(path, file.errorString());
    return std::nullopt;
}

QString MidiControl::importMappings(const QString& path, bool* ok) {
    if (ok) *ok = false;
    QFile file(path);
    // A rig's mappings are a few kilobytes; anything far bigger is not one.
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("Impossible de lire %1 : %2").arg(path, file.errorString());
    // The limit is 1,048,576 bytes, tested before readAll() so that a huge file is not loaded into
    // memory.
    if (file.size() > 1 << 20) return QStringLiteral("%1 n'est pas un fichier de correspondances MIDI.").arg(path);
    const QByteArray bytes = file.readAll();
    const ReadMappings read = readMidiMappings(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!read.readable) return QStringLiteral("%1 n'est pas un fichier de correspondances MIDI.").arg(path);
    // The imported set replaces the current one instead of being merged with it. Unreadable files
    // have returned by now, so they leave the mappings as they were.
    mapper_.setMappings(read.mappings);
    shown_.assign(read.mappings.size(), {});
    store();
    scheduleFeedback();
    emit mappingsChanged();
    if (ok) *ok = true;
    QString text = QStringLiteral("%1 correspondance(s) importée(s).").arg(read.mappings.size());
    if (read.dropped > 0) text += QStringLiteral(" %1 entrée(s) illisible(s) ignorée(s).").arg(read.dropped);
    return text;
}

void MidiControl::receive(const std::vector<MidiBytes>& messages) {
    // The whole batch is parsed first because the test for a run of values below looks at the next
    // event.
    std::vector<std::optional<MidiEvent>> events;
    events.reserve(messages.size());
    for (const MidiBytes& m : messages) events.push_back(parseMidiMessage(m));
    // A failure here must not cross the event loop, which Qt builds without
    // exception support: the window gives way to its crash screen instead.
    try {
        std::optional<MidiEvent> seen;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (!events[i]) {
                ++counts_.ignored;
                continue;
            }
            const MidiEvent& e = *events[i];
            seen = e;
            // Learning one event clears the target, so the rest of the batch goes through the
            // mapper, with the new mapping already in force.
            if (isLearning() && target_) {
                learn(e);
                ++counts_.applied;
                continue;
            }
            const std::optional<MidiIntent> intent = mapper_.take(e);
            // Done before the intent is tested, so that a pairing change is saved even when the
            // event itself leads to nothing.
            if (mapper_.takePairingChange()) store();
            if (!intent) {
                ++counts_.ignored;
                continue;
            }
            // Only the last of a run of values for one slider is drawn (a
            // button's press and release both count).
            const MidiMapping& mapping = mapper_.mappings()[intent->mapping];
            // For a mapped slider, CC 7 = 10, 11, 12 in a row applies only 12 and counts all three
            // as applied. Another control or an unreadable message in between ends the run: with
            // CC 7, CC 8, CC 7, both CC 7 values are applied. Skipped values have still passed
            // through take(), so the mapper has seen each event.
            if (intent->kind == MidiIntent::Kind::Value && i + 1 < events.size() && events[i + 1] &&
                events[i + 1]->source == e.source && events[i + 1]->channel == e.channel && events[i + 1]->number == e.number &&
                e.source != MidiSource::Note && addressKind(mapping.address) == AddressKind::Number) {
                ++counts_.applied;
                continue;
            }
            if (apply(*intent)) {
                ++counts_.applied;
                noteShown(intent->mapping);
            } else {
                ++counts_.ignored;
            }
        }
        // `seen` holds the last readable event, mapped or not, so a batch emits messageSeen() at
        // most once.
        if (seen) {
            lastMessage_ = QString::fromStdString(describeMidiEvent(*seen)) + QStringLiteral(" = %1").arg(seen->value);
            emit messageSeen();
        }
    } catch (...) {
        if (window_) window_->crashWhole(currentFailureMessage());
    }
}

// When no mapping can be made from the event, the target stays set and the next message is tried.
void MidiControl::learn(const MidiEvent& e) {
    std::optional<MidiMapping> mapping;
    if (target_->action) {
        // A release is passed over, so letting go of a pad that was struck before the action was
        // chosen does not become its trigger.
        if (e.source == MidiSource::Note && !e.noteOn()) return;
        mapping = actionMapping(e, *target_->action);
    } else if (store_) {
        const auto range = remoteRange(*store_->scene(), target_->address);
        if (range) mapping = learnedMapping(e, target_->address, range->min, range->max);
    }
    if (!mapping) return;
    mapper_.add(std::move(*mapping));
    // All entries are emptied, not just one added, so shown_ fits whatever add() did to the list;
    // the next flush then sends the feedback of every mapping afresh.
    shown_.assign(mapper_.mappings().size(), {});
    target_.reset();
    store();
    scheduleFeedback();
    emit mappingsChanged();
    emit learningChanged();
}

// Wraps the value as an OSC message with one double argument and puts it through the remote's
// parser, so an address the parser refuses never reaches the bridge.
bool MidiControl::send(const std::string& address, double value) {
    OscMessage message;
    message.path = address;
    message.arguments.push_back(OscArgument{'d', value});
    const ParsedRemoteCommand parsed = parseRemoteCommand(message);
    const auto* command = std::get_if<RemoteCommand>(&parsed);
    if (!command || !bridge_) return false;
    const RemoteOutcome outcome = bridge_->apply(*command);
    // Ignored counts as success alongside Applied; any other outcome makes receive() count the
    // message as ignored.
    return outcome == RemoteOutcome::Applied || outcome == RemoteOutcome::Ignored;
}

bool MidiControl::apply(const MidiIntent& intent) {
    if (!bridge_ || !store_ || !window_) return false;
    const MidiMapping& m = mapper_.mappings()[intent.mapping];
    switch (intent.kind) {
    case MidiIntent::Kind::Value: return send(m.address, intent.value);
    case MidiIntent::Kind::Toggle: {
        // The value is read from the scene rather than remembered, so a switch changed on screen
        // toggles from where it stands now: 0 sends 1, anything else sends 0. A control with no
        // value sends nothing.
        const auto now = remoteValue(store_->state(), m.address);
        return now && send(m.address, *now != 0.0 ? 0.0 : 1.0);
    }
    case MidiIntent::Kind::Action: break;
    }
    // This relies on an Action intent naming a mapping that holds an action; an empty optional
    // must not be dereferenced.
    switch (*m.action) {
    case MidiAction::PlayPause: return send("/velmora/play", store_->state().isPlayingGlobal ? 0.0 : 1.0);
    case MidiAction::Show: return send("/velmora/show", 1.0);
    case MidiAction::Undo: return send("/velmora/undo", 1.0);
    case MidiAction::Redo: return send("/velmora/redo", 1.0);
    case MidiAction::NextSurface:
    case MidiAction::PreviousSurface:
        // Selecting a neighbour calls the window directly instead of going through the bridge, so
        // the crashed state has to be tested here.
        if (window_->hasCrashed()) return false;
        window_->selectNeighbour(*m.action == MidiAction::PreviousSurface);
        return true;
    }
    return false;
}

void MidiControl::noteShown(std::size_t index) {
    // The controller already stands where it was moved to: no echo back.
    const MidiMapping& m = mapper_.mappings()[index];
    if (m.action || !store_) return;
    // The value is read back after the bridge has applied it and kept in the form feedback() would
    // send, so the next flush finds both equal and stays silent. If the scene settled on another
    // value afterwards, they differ and the controller is corrected.
    if (const auto v = remoteValue(store_->state(), m.address)) shown_[index] = mapper_.feedback(index, *v);
}

void MidiControl::scheduleFeedback() {
    // A running timer is left alone, since restarting it would push the flush back with each
    // change of a long drag. Changes at 0, 5 and 10 ms thus share one flush at about 16 ms.
    if (connection_->hasOutput() && !feedbackTimer_->isActive()) feedbackTimer_->start();
}

void MidiControl::flushFeedback() {
    // Tested again because the window can be detached or the device unplugged between the start of
    // the timer and its timeout.
    if (!store_ || !connection_->hasOutput()) return;
    for (std::size_t i = 0; i < mapper_.mappings().size(); ++i) {
        const MidiMapping& m = mapper_.mappings()[i];
        if (m.action) continue;
        const auto v = remoteValue(store_->state(), m.address);
        if (!v) continue;
        std::vector<MidiEvent> messages = mapper_.feedback(i, *v);
        if (messages == shown_[i]) continue;
        for (const MidiEvent& e : messages) {
            const auto bytes = midiBytes(e);
            connection_->send(MidiBytes(bytes.begin(), bytes.end()));
        }
        shown_[i] = std::move(messages);
    }
}

} // namespace velmora
