#include "audio/io/mic_input.hpp"

#include "audio/io/capture_ring.hpp"
#include "audio/io/mic_capture.hpp"
#include "audio/io/sound_server.hpp"
#include "audio/io/sound_thread.hpp"
#include "audio/spectrum_analyser.hpp"

#include <QAbstractEventDispatcher>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <cstdint>
#include <utility>

namespace velmora {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kWindow = 1024;            // the analyser's transform
constexpr std::size_t kBins = kWindow / 2;
constexpr double kShareSeconds = 0.004;          // one display frame's consumers share a step
// Qt 6.4's PulseAudio back-end keeps its device list up to date but never
// says so (audioInputsChanged stays silent), and PulseAudio moves a stream
// whose device was unplugged to another device without telling Qt, after a
// pause. So, from a start to the next stop, the list is compared this often,
// and an open input that vanished from it, or stayed silent this long (a
// working device delivers a fragment every few tens of milliseconds), counts
// as disconnected.
constexpr auto kWatchInterval = 250ms;
constexpr auto kSilenceLimit = 1500ms;

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The device `deviceId` names, or the default one when it names none or one
// that is gone; null when the system lists no input at all.
QAudioDevice chooseDevice(const std::optional<QString>& deviceId) {
    if (!soundServerReachable()) return {};
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty()) return {};
    if (deviceId)
        for (const QAudioDevice& device : inputs)
            if (QString::fromUtf8(device.id()) == *deviceId) return device;
    const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    return fallback.isNull() ? inputs.front() : fallback;
}

// The inputs as Qt lists them, before captureDevicesFrom.
std::vector<CaptureDevice> qtInputs() {
    std::vector<CaptureDevice> system;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        system.push_back({QString::fromUtf8(device.id()), device.description()});
    return system;
}

} // namespace

QString MicStatus::text() const {
    switch (kind) {
    case Kind::Off:
        return QStringLiteral("Entrée audio arrêtée");
    case Kind::Starting:
        return QStringLiteral("Ouverture de l'entrée audio...");
    case Kind::Live:
        return QStringLiteral("À l'écoute : %1").arg(label);
    case Kind::Denied:
        return QStringLiteral("Accès au micro refusé : autorisez-le dans les réglages de confidentialité du système");
    case Kind::Error:
        return message;
    }
    return {};
}

std::vector<CaptureDevice> captureDevicesFrom(std::vector<CaptureDevice> system) {
    std::vector<CaptureDevice> kept;
    for (CaptureDevice& device : system) {
        if (device.id == QLatin1String("default") || device.id == QLatin1String("communications")) continue;
        if (device.label.isEmpty()) device.label = QStringLiteral("Entrée %1").arg(kept.size() + 1);
        kept.push_back(std::move(device));
    }
    return kept;
}

struct MicInput::Impl {
    explicit Impl(MicInput& owner) : owner(owner) {}

    void setStatus(MicStatus status) {
        owner.status_ = std::move(status);
        emit owner.statusChanged(owner.status_);
    }

    void watchDevices() {
        if (watcher || !soundServerReachable()) return;
        watcher = new QMediaDevices(&owner);
        QObject::connect(watcher, &QMediaDevices::audioInputsChanged, &owner, [this] { compareDevices(); });
    }

    // Announces a change of the system's list since it was last looked at.
    // Only once Qt's sound back-end is up: brought up without a server, it
    // would print a warning every few seconds for the rest of the run.
    void compareDevices() {
        if (!watcher) return;
        std::vector<CaptureDevice> now = qtInputs();
        if (now == listed) return;
        listed = std::move(now);
        emit owner.devicesChanged();
    }

    void check() {
        compareDevices();
        if (!isOpen) return;
        const bool stillListed =
            std::any_of(listed.begin(), listed.end(), [&](const CaptureDevice& d) { return d.id == openedId; });
        if (!stillListed || CaptureRing::Clock::now() - ring->lastWrite() > kSilenceLimit)
            lost(token.load(std::memory_order_relaxed));
    }

    MicCapture& captureSide() {
        if (!thread) {
            thread = soundThread();
            // The handlers run on the capture thread: they only hand over.
            capture = new MicCapture(
                token,
                [this](CaptureOpened result) {
                    QMetaObject::invokeMethod(&owner, [this, result] { opened(result); }, Qt::QueuedConnection);
                },
                [this](std::uint64_t lostToken) {
                    QMetaObject::invokeMethod(&owner, [this, lostToken] { lost(lostToken); }, Qt::QueuedConnection);
                });
            capture->moveToThread(thread.get());
        }
        return *capture;
    }

    void opened(const CaptureOpened& result) {
        // A start or stop made meanwhile has closed that stream on the
        // capture thread already, and owns the status.
        if (result.token != token.load(std::memory_order_relaxed)) return;
        if (!result.ring) {
            setStatus({MicStatus::Kind::Error, {}, result.error});
            return;
        }
        ring = result.ring;
        analyzer = std::make_unique<LiveAnalyzer>(result.sampleRate, kBins);
        sampleRate = result.sampleRate;
        startedFor = requested;
        isOpen = true;
        openedAt = nowSeconds();
        openedId = QString::fromUtf8(openedDevice.id());
        setStatus({MicStatus::Kind::Live, result.label.isEmpty() ? QStringLiteral("Entrée par défaut") : result.label, {}});
    }

    // As a stop, except that the device list stays watched: the input is
    // still wanted, and the user is about to plug something in.
    void lost(std::uint64_t lostToken) {
        if (!isOpen || lostToken != token.load(std::memory_order_relaxed)) return;
        close();
        setStatus({});
        setStatus({MicStatus::Kind::Error, {}, QString::fromUtf8(kMicDisconnectedMessage)});
    }

    // Ends the open stream, if any, and any open request.
    void close() {
        token.fetch_add(1, std::memory_order_acq_rel);
        if (capture) QMetaObject::invokeMethod(capture, [c = capture] { c->close(); }, Qt::QueuedConnection);
        isOpen = false;
        startedFor.reset();
        openedId.clear();
        ring.reset();
        analyzer.reset();
        cached = nullptr;
        cachedAt = -1.0;
    }

    MicInput& owner;
    // Every start and stop takes a new one; read by the capture thread to
    // skip requests that are already stale.
    std::atomic<std::uint64_t> token{0};
    std::shared_ptr<QThread> thread;  // the sound thread, once a device was asked for
    MicCapture* capture = nullptr;     // lives on `thread`
    QMediaDevices* watcher = nullptr;
    QTimer watch;                       // from a start to the next stop
    std::vector<CaptureDevice> listed;  // the system's inputs when last looked at

    std::optional<QString> requested;   // the device the latest start asked for
    QAudioDevice openedDevice;          // and the one it opens
    bool isOpen = false;
    int sampleRate = 0;
    std::optional<QString> startedFor;
    QString openedId;
    std::shared_ptr<CaptureRing> ring;
    std::unique_ptr<LiveAnalyzer> analyzer;
    LiveAnalysisSettings settings;

    SpectrumAnalyser spectrum{kWindow};
    std::array<float, kWindow> window{};
    std::array<std::uint8_t, kBins> frequency{};
    std::array<std::uint8_t, kWindow> waveform{};
    const AudioFeatures* cached = nullptr;
    double cachedAt = -1.0;
    // The analysis counts its time from here: the history's slot numbers,
    // handed on to the shaders as 32-bit reals, stay small and exact.
    double openedAt = 0.0;
};

MicInput::MicInput(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>(*this)) {
    impl_->watch.setInterval(kWatchInterval);
    connect(&impl_->watch, &QTimer::timeout, this, [this] { impl_->check(); });
    impl_->watchDevices();
}

MicInput::~MicInput() {
    // As stop, without telling anyone: the listeners may be going too.
    impl_->close();
    if (impl_->thread) {
        // The sound thread may run on for the output: the capture side comes
        // back to this thread to be deleted here. Not as soon as this request
        // runs, though: ~QAudioSource runs the sound thread's events, so it
        // may run in the middle of the close queued just above, and the
        // capture side must not be deleted under that close.
        QSemaphore retired;
        QMetaObject::invokeMethod(
            impl_->capture,
            [c = impl_->capture, here = QThread::currentThread(), &retired] {
                // Released from the sound thread's next turn, not from here:
                // Qt still touches the capture side while this call unwinds.
                c->retire(here, [&retired] {
                    QMetaObject::invokeMethod(
                        QAbstractEventDispatcher::instance(), [&retired] { retired.release(); }, Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
        retired.acquire();
        delete impl_->capture;
        impl_->thread.reset();
    }
}

void MicInput::start(const std::optional<QString>& deviceId) {
    if (impl_->isOpen && impl_->startedFor == deviceId) return;
    stop();
    const std::uint64_t token = impl_->token.fetch_add(1, std::memory_order_acq_rel) + 1;
    impl_->setStatus({MicStatus::Kind::Starting, {}, {}});
    impl_->watchDevices();
    if (!impl_->watch.isActive()) {
        if (impl_->watcher) impl_->listed = qtInputs();
        impl_->watch.start();
    }
    impl_->requested = deviceId;
    impl_->openedDevice = chooseDevice(deviceId);
    if (impl_->openedDevice.isNull()) {
        CaptureOpened none;
        none.token = token;
        none.error = QString::fromUtf8(kNoMicMessage);
        QMetaObject::invokeMethod(this, [this, none] { impl_->opened(none); }, Qt::QueuedConnection);
        return;
    }
    MicCapture& capture = impl_->captureSide();
    QMetaObject::invokeMethod(
        &capture, [c = &capture, token, device = impl_->openedDevice] { c->open(token, device); }, Qt::QueuedConnection);
}

void MicInput::stop() {
    impl_->close();
    impl_->watch.stop();
    if (status_.kind != MicStatus::Kind::Off) impl_->setStatus({});
}

const AudioFeatures* MicInput::frame() {
    Impl& d = *impl_;
    if (!d.ring || !d.analyzer) return nullptr;
    const double t = nowSeconds();
    if (d.cached && t - d.cachedAt < kShareSeconds) return d.cached;
    d.ring->readLatest(d.window);
    d.spectrum.frequencyBytes(d.window, d.frequency);
    SpectrumAnalyser::waveformBytes(d.window, d.waveform);
    d.cached = &d.analyzer->process(d.frequency, d.waveform, t - d.openedAt, d.settings);
    d.cachedAt = t;
    return d.cached;
}

double MicInput::level() const { return impl_->cached ? impl_->cached->level : 0.0; }

double MicInput::secondsSinceFrame() const {
    if (impl_->cachedAt < 0) return std::numeric_limits<double>::infinity();
    return nowSeconds() - impl_->cachedAt;
}

std::optional<MicInput::Stream> MicInput::stream() const {
    if (!impl_->ring) return std::nullopt;
    return Stream{impl_->ring, impl_->sampleRate};
}

bool MicInput::latestSamples(std::span<float> out) const {
    if (!impl_->ring) return false;
    impl_->ring->readLatest(out);
    return true;
}

void MicInput::setSettings(LiveAnalysisSettings settings) { impl_->settings = settings; }

std::vector<CaptureDevice> MicInput::listDevices() {
    if (!soundServerReachable()) return {};
    return captureDevicesFrom(qtInputs());
}

} // namespace velmora
