/*
 * Lists the ALSA and JACK ports RtMidi sees, keeps that listing current from a background thread,
 * and carries MIDI bytes to and from one open device. A listing is made and numbered under
 * portsLock_, posted to the interface thread and shown there only when it differs from the current
 * one. Incoming messages go from RtMidi's callback into pending_, and an eventfd write wakes the
 * notifier whose slot hands the whole queue on as one signal. RtMidi's exceptions stop here: they
 * end as a shorter list, a refused open or an unsent message.
 */
#include "remote/io/midi_ports.hpp"

#include <QSocketNotifier>

#include <rtmidi/RtMidi.h>
#include <jack/jack.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace velmora {

namespace {

// RtMidi reports a missing JACK server or sequencer on stderr every time it
// is asked; a second without either is no news.
void quietError(RtMidiError::Type, const std::string&, void*) {}
void quietJack(const char*) {}

bool alsaSequencerExists() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

// RtMidi's JACK ports say on stderr, as they are made, that no server runs;
// asked first, JACK itself answers quietly.
bool jackServerRuns() {
    // JackNoStartServer keeps the question itself from launching a server.
    jack_client_t* probe = jack_client_open(kMidiClientName, JackNoStartServer, nullptr);
    if (!probe) return false;
    jack_client_close(probe);
    return true;
}

// rfind from position 0 can match only at the start, so this is a prefix test; it also catches a
// second client numbered by JACK.
bool ours(const std::string& name) { return name.rfind(kMidiClientName, 0) == 0; }

QString labelOf(RtMidi::Api api, const std::string& name) {
    const QString n = QString::fromStdString(name);
    return api == RtMidi::UNIX_JACK ? n + QStringLiteral(" (JACK)") : n;
}

// The client part of a port name, without JACK's "-01" for a second client.
std::string clientOf(const std::string& name) {
    // Without a colon, find gives npos and the whole name is kept. "Name-01:out" becomes
    // "Name-01", then "Name".
    std::string client = name.substr(0, name.find(':'));
    const auto dash = client.rfind('-');
    // The size test keeps a name ending in a bare dash whole: all_of over no characters would be
    // true and cut it.
    if (dash != std::string::npos && dash + 1 < client.size() &&
        std::all_of(client.begin() + static_cast<std::ptrdiff_t>(dash) + 1, client.end(), [](char c) { return c >= '0' && c <= '9'; }))
        client.resize(dash);
    return client;
}

// Null means the API cannot be used now. Both checks come before the constructor because the error
// callback can only be set on a finished port.
template <class Port> std::unique_ptr<Port> make(RtMidi::Api api) {
    if (api == RtMidi::LINUX_ALSA && !alsaSequencerExists()) return nullptr;
    if (api == RtMidi::UNIX_JACK && !jackServerRuns()) return nullptr;
    try {
        auto port = std::make_unique<Port>(api, kMidiClientName);
        port->setErrorCallback(quietError, nullptr);
        return port;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

// An exception midway keeps the ports gathered so far. A nameless port is skipped, since openNamed
// finds ports by name.
template <class Port> std::vector<MidiPortInfo> listOf(Port* port, RtMidi::Api api) {
    std::vector<MidiPortInfo> out;
    if (!port) return out;
    try {
        const unsigned count = port->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = port->getPortName(i);
            if (name.empty() || ours(name)) continue;
            out.push_back({static_cast<int>(api), name, labelOf(api, name)});
        }
    } catch (const RtMidiError&) {
    }
    return out;
}

// Looks the port up by name at the moment of opening, as indices shift when devices come and go.
// With an error callback set, RtMidi can report a failure there instead of throwing, so
// isPortOpen() gives the answer. What does throw is caught by MidiConnection::open.
template <class Port> bool openNamed(Port& port, const std::string& name, const char* ownPort) {
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (port.getPortName(i) != name) continue;
        port.openPort(i, ownPort);
        return port.isPortOpen();
    }
    return false;
}

std::vector<RtMidi::Api> apis() {
    std::vector<RtMidi::Api> all;
    RtMidi::getCompiledApi(all);
    std::erase_if(all, [](RtMidi::Api a) { return a != RtMidi::LINUX_ALSA && a != RtMidi::UNIX_JACK; });
    return all;
}

} // namespace

// Each port stays null until make() succeeds and is then reused, so the JACK probe is not repeated
// for it at each listing.
struct MidiPorts::Api {
    RtMidi::Api api;
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;
};

MidiPorts::MidiPorts() {
    // These handlers hold for the whole process and must be in place before a listing first opens
    // a JACK client.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    for (RtMidi::Api api : apis()) {
        auto a = std::make_unique<Api>();
        a->api = api;
        apis_.push_back(std::move(a));
    }
}

MidiPorts::~MidiPorts() = default;

std::vector<MidiPortInfo> MidiPorts::inputs() {
    std::vector<MidiPortInfo> out;
    for (auto& a : apis_) {
        // A sequencer that appears later (a module loaded) is tried again.
        if (!a->in) a->in = make<RtMidiIn>(a->api);
        for (MidiPortInfo& p : listOf(a->in.get(), a->api)) out.push_back(std::move(p));
    }
    return out;
}

std::vector<MidiPortInfo> MidiPorts::outputs() {
    std::vector<MidiPortInfo> out;
    for (auto& a : apis_) {
        if (!a->out) a->out = make<RtMidiOut>(a->api);
        for (MidiPortInfo& p : listOf(a->out.get(), a->api)) out.push_back(std::move(p));
    }
    return out;
}

// The result points into `outputs` and is valid only as long as that vector is unchanged. Exact
// names are tried over the whole list first, so they win over an earlier port of the same client.
const MidiPortInfo* matchingOutput(const MidiPortInfo& input, const std::vector<MidiPortInfo>& outputs) {
    for (const MidiPortInfo& o : outputs) {
        if (o.api == input.api && o.name == input.name) return &o;
    }
    const std::string client = clientOf(input.name);
    for (const MidiPortInfo& o : outputs) {
        if (o.api == input.api && clientOf(o.name) == client) return &o;
    }
    return nullptr;
}

MidiPortWatch::MidiPortWatch(bool listNow, QObject* parent) : QObject(parent) {
    // changed() is emitted here before anyone can connect to it; the creator reads inputs() and
    // outputs() instead.
    if (listNow) publish(list());
    thread_ = std::thread([this] { run(); });
}

MidiPortWatch::~MidiPortWatch() {
    {
        // Set under the lock, or the notification could fall between run()'s test and its wait and
        // cost up to a second. The join also waits for a listing in progress.
        const std::lock_guard guard(stopLock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

MidiPortWatch::Lists MidiPortWatch::list() {
    const std::lock_guard guard(portsLock_);
    // Braced initialisers run left to right, so the number is taken after both listings, still
    // under the lock.
    return {ports_.inputs(), ports_.outputs(), ++made_};
}

void MidiPortWatch::run() {
    std::unique_lock lock(stopLock_);
    while (!stopping_) {
        // Listing can be slow, so stopLock_ is free meanwhile and the destructor can set
        // stopping_.
        lock.unlock();
        Lists lists = list();
        // Dropped by Qt when the watch is gone before the event loop turns.
        QMetaObject::invokeMethod(this, [this, l = std::move(lists)]() mutable { publish(std::move(l)); }, Qt::QueuedConnection);
        lock.lock();
        wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
    }
}

void MidiPortWatch::refresh() { publish(list()); }

void MidiPortWatch::publish(Lists lists) {
    // If refresh() shows listing 5 while listing 4 is still queued, 4 arrives late and is dropped
    // here.
    if (lists.order < shown_) return;
    // Moves on even when nothing changed, so an older, different listing is refused afterwards
    // too.
    shown_ = lists.order;
    if (lists.inputs == inputs_ && lists.outputs == outputs_) return;
    inputs_ = std::move(lists.inputs);
    outputs_ = std::move(lists.outputs);
    emit changed();
}

MidiConnection::MidiConnection(QObject* parent) : QObject(parent) {
    // Non-blocking, so neither RtMidi's thread nor the interface thread can hang on it. On failure
    // wake_ stays negative and open() refuses.
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ >= 0) {
        notifier_ = new QSocketNotifier(wake_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &MidiConnection::drain);
    }
}

MidiConnection::~MidiConnection() {
    close();
    if (wake_ >= 0) ::close(wake_);
}

bool MidiConnection::open(const MidiPortInfo& input, const MidiPortInfo* output) {
    close();
    const auto api = static_cast<RtMidi::Api>(input.api);
    in_ = make<RtMidiIn>(api);
    try {
        if (!in_ || wake_ < 0 || !openNamed(*in_, input.name, "entrée")) {
            in_.reset();
            return false;
        }
        in_->setCallback(&MidiConnection::callback, this);
    } catch (const RtMidiError&) {
        in_.reset();
        return false;
    }
    inputLabel_ = input.label;
    // The output is optional: if it fails, out_ stays null and the input remains open.
    if (output) {
        out_ = make<RtMidiOut>(static_cast<RtMidi::Api>(output->api));
        try {
            if (out_ && !openNamed(*out_, output->name, "retour")) out_.reset();
        } catch (const RtMidiError&) {
            out_.reset();
        }
    }
    return true;
}

void MidiConnection::close() {
    if (in_) {
        try {
            in_->cancelCallback();
            in_->closePort();
        } catch (const RtMidiError&) {
        }
    }
    in_.reset(); // RtMidi's thread has stopped calling back
    out_.reset();
    inputLabel_.clear();
    // Cleared only after the input is gone, so no late message of the old device reaches the next
    // one.
    const std::lock_guard guard(lock_);
    pending_.clear();
}

bool MidiConnection::isOpen() const { return in_ != nullptr; }
bool MidiConnection::hasOutput() const { return out_ != nullptr; }

void MidiConnection::send(const MidiBytes& bytes) {
    if (!out_ || bytes.empty()) return;
    try {
        out_->sendMessage(bytes.data(), bytes.size());
    } catch (const RtMidiError&) {
    }
}

void MidiConnection::callback(double, std::vector<unsigned char>* message, void* self) {
    auto* c = static_cast<MidiConnection*>(self);
    bool first = false;
    {
        const std::lock_guard guard(c->lock_);
        // Only a message entering an empty queue writes to the eventfd; later ones leave with the
        // same drain. Three messages before the event loop turns make one wake and one signal.
        first = c->pending_.empty();
        c->pending_.emplace_back(message->begin(), message->end());
    }
    if (first) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(c->wake_, &one, sizeof one);
    }
}

void MidiConnection::drain() {
    std::uint64_t count = 0;
    // Reading resets the counter and must come before the swap. The other way round, a message
    // arriving in between would have its wake consumed and stay queued, and a non-empty queue
    // wakes nobody.
    [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
    std::vector<MidiBytes> messages;
    {
        const std::lock_guard guard(lock_);
        messages.swap(pending_);
    }
    // Emitted outside the lock, so a slot may call close(), which takes it. The queue can be empty
    // here when close() cleared it after the wake.
    if (!messages.empty()) emit received(messages);
}

} // namespace velmora
