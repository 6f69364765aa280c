#include "audio/io/audio_output_mixer.hpp"

#include "audio/io/sound_thread.hpp"

#include "audio/io/played_position_filter.hpp"
#include "audio/io/sound_server.hpp"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

namespace {

QAudioDevice defaultOutputDevice() {
    if (!soundServerReachable()) return {};
    return QMediaDevices::defaultAudioOutput();
}

} // namespace

// The pull side of the sink: lives on the audio thread, where the sink calls
// readData from its timer.
class AudioOutputMixer::Output final : public QIODevice {
public:
    explicit Output(AudioOutputMixer& mixer) : mixer_(mixer), filter_(mixer.sampleRate_) {}

    // On the audio thread. False when the sink could not start. The mixer's
    // sources follow this sink's clock from its first block.
    bool startSink(const QAudioDevice& device, const QAudioFormat& format) {
        for (auto& slot : mixer_.slots_)
            if (MixerSource* source = slot.load(std::memory_order_seq_cst)) source->attachToDevice();
        format_ = format;
        bytesPerFrame_ = format.bytesPerFrame();
        scratch_.assign(kScratchFrames * MixerSource::kChannels, 0.0f);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        sink_ = new QAudioSink(device, format, this);
        const int periodFrames = format.sampleRate() / 50;
        sink_->setBufferSize(static_cast<qsizetype>(periodFrames) * (kBufferMilliseconds / 20) * bytesPerFrame_);
        // Direct: the sink reports an underrun from Qt's PulseAudio thread,
        // racing with its own next pull, which sets the state and error anew.
        QAudioSink* sink = sink_;
        QObject::connect(
            sink_, &QAudioSink::stateChanged, this,
            [this, sink](QAudio::State state) {
                // The sink only goes idle when the server ran dry (readData
                // always gives a full block): the sound had a gap, and the
                // played position is off the line the filter was following.
                if (state == QAudio::IdleState) {
                    mixer_.underruns_.fetch_add(1, std::memory_order_relaxed);
                    gap_.store(true, std::memory_order_release);
                }
                if (state == QAudio::StoppedState && sink->error() != QAudio::NoError)
                    QMetaObject::invokeMethod(this, [this] { if (!stopping_) mixer_.deviceFailed(); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        sink_->start(this);
        return !(sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError);
    }

    // On the audio thread.
    void stopSink() {
        stopping_ = true;
        if (sink_) {
            sink_->stop();
            delete sink_;
            sink_ = nullptr;
        }
        close();
    }

    bool isSequential() const override { return true; }
    // Never at its end: the sink must keep pulling, silence or not.
    qint64 bytesAvailable() const override { return std::numeric_limits<int>::max(); }

protected:
    qint64 readData(char* data, qint64 maxBytes) override {
        const qint64 frames = bytesPerFrame_ > 0 ? maxBytes / bytesPerFrame_ : 0;
        if (frames <= 0 || !sink_) return 0;
        mixer_.callbackEpoch_.fetch_add(1, std::memory_order_seq_cst);
        publishPlayed();
        const std::uint64_t handed = mixer_.handed_.load(std::memory_order_relaxed);
        qint64 done = 0;
        while (done < frames) {
            const auto n = static_cast<std::size_t>(std::min<qint64>(frames - done, kScratchFrames));
            std::fill_n(scratch_.begin(), n * MixerSource::kChannels, 0.0f);
            for (auto& slot : mixer_.slots_)
                if (MixerSource* source = slot.load(std::memory_order_seq_cst))
                    source->mixInto(scratch_.data(), n, handed + static_cast<std::uint64_t>(done));
            convert(n, data + done * bytesPerFrame_);
            done += static_cast<qint64>(n);
        }
        mixer_.handed_.store(handed + static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
        mixer_.callbackEpoch_.fetch_add(1, std::memory_order_seq_cst);
        return frames * bytesPerFrame_;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr std::size_t kScratchFrames = 2048;

    // What the device has played, traced back to each source.
    void publishPlayed() {
        const auto now = MixerSource::Clock::now();
        if (gap_.exchange(false, std::memory_order_acq_rel)) filter_.reset();
        const double reported = static_cast<double>(sink_->processedUSecs()) * 1e-6 * format_.sampleRate();
        filter_.report(reported, now);
        // Never past what the device has been given.
        const double heard = std::min(filter_.playedFrames(now), static_cast<double>(mixer_.handed_.load(std::memory_order_relaxed)));
        for (auto& slot : mixer_.slots_)
            if (MixerSource* source = slot.load(std::memory_order_seq_cst)) source->publishPlayed(heard, now, filter_.advancing());
    }

    void convert(std::size_t frames, char* out) const {
        const std::size_t samples = frames * MixerSource::kChannels;
        if (format_.sampleFormat() == QAudioFormat::Float) {
            auto* f = reinterpret_cast<float*>(out);
            for (std::size_t i = 0; i < samples; ++i) f[i] = std::clamp(scratch_[i], -1.0f, 1.0f);
        } else {
            auto* s = reinterpret_cast<std::int16_t*>(out);
            for (std::size_t i = 0; i < samples; ++i)
                s[i] = static_cast<std::int16_t>(std::lrint(std::clamp(scratch_[i], -1.0f, 1.0f) * 32767.0f));
        }
    }

    AudioOutputMixer& mixer_;
    PlayedPositionFilter filter_;
    QAudioFormat format_;
    int bytesPerFrame_ = 0;
    QAudioSink* sink_ = nullptr;
    std::vector<float> scratch_;
    bool stopping_ = false;
    std::atomic<bool> gap_{false};
};

namespace {

QList<QByteArray> outputIds() {
    QList<QByteArray> ids;
    for (const QAudioDevice& d : QMediaDevices::audioOutputs()) ids.push_back(d.id());
    return ids;
}

} // namespace

AudioOutputMixer::AudioOutputMixer() : AudioOutputMixer(defaultOutputDevice()) {
    if (!soundServerReachable()) return;
    // Qt 6.4's PulseAudio back-end keeps its list of outputs up to date but
    // does not always send QMediaDevices' change notice: the list is read
    // once a second instead (a copy of a few entries).
    knownOutputs_ = outputIds();
    watch_ = std::make_unique<QTimer>();
    watch_->setInterval(kWatchMilliseconds);
    // A sink that has not pulled a single block since the last look has lost
    // its device, whether Qt said so or not (its pulls come every 20 ms).
    QObject::connect(watch_.get(), &QTimer::timeout, [this] {
        const std::uint64_t handed = handed_.load(std::memory_order_relaxed);
        const bool running = running_.load(std::memory_order_seq_cst);
        const bool stalled = running && handed == handedAtLastLook_;
        handedAtLastLook_ = handed;
        QList<QByteArray> now = outputIds();
        if (now == knownOutputs_ && running && !stalled) return;
        knownOutputs_ = std::move(now);
        outputsChanged(stalled);
    });
    watch_->start();
}

void AudioOutputMixer::outputsChanged(bool stalled) {
    if (running_.load(std::memory_order_seq_cst)) {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        if (!stalled && std::any_of(outputs.begin(), outputs.end(), [&](const QAudioDevice& d) { return d.id() == deviceId_; }))
            return;
        // Unplugged, or the server gone: the stream has ended, and Qt's sink
        // may not say so (it just stops pulling). Taken as a failure.
        QMetaObject::invokeMethod(output_, [this] { deviceFailed(); }, Qt::BlockingQueuedConnection);
    }
    const QAudioDevice device = defaultOutputDevice();
    // The new sink opens on the same sound thread, where Qt keeps its
    // connection to the server (see sound_thread.hpp): held across the change.
    const std::shared_ptr<QThread> sameThread = thread_;
    if (output_) endOutput(); // the sink that failed
    if (device.isNull()) return;
    start(device);
    if (running_.load(std::memory_order_seq_cst)) std::fprintf(stderr, "Velmora : sortie audio retrouvée, le son reprend.\n");
}

AudioOutputMixer::AudioOutputMixer(const QAudioDevice& device) {
    if (!device.isNull()) start(device);
}

void AudioOutputMixer::start(const QAudioDevice& device) {
    // A device found again plays at the rate the sources already write at
    // (the sound server converts).
    const int preferred = device.preferredFormat().sampleRate();
    if (!rateSettled_) sampleRate_ = preferred > 0 ? preferred : kFallbackSampleRate;
    rateSettled_ = true;
    // A new sink counts its frames from 0: so do the played-frame reports.
    handed_.store(0, std::memory_order_relaxed);
    handedAtLastLook_ = std::numeric_limits<std::uint64_t>::max();
    QAudioFormat format;
    format.setSampleRate(sampleRate_);
    format.setChannelCount(MixerSource::kChannels);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);

    thread_ = soundThread();
    output_ = new Output(*this);
    output_->moveToThread(thread_.get());
    bool started = false;
    QMetaObject::invokeMethod(
        output_, [&] { started = output_->startSink(device, format); }, Qt::BlockingQueuedConnection);
    if (started) {
        deviceId_ = device.id();
        reported_.store(false);
        running_.store(true, std::memory_order_seq_cst);
        return;
    }
    reportOnce("Velmora : sortie audio indisponible, la lecture continue sans son.");
    endOutput();
}

void AudioOutputMixer::endOutput() {
    // The sound thread may run on for the microphone: the output comes back
    // to this thread to be deleted here.
    QThread* here = QThread::currentThread();
    QMetaObject::invokeMethod(
        output_,
        [this, here] {
            output_->stopSink();
            output_->moveToThread(here);
        },
        Qt::BlockingQueuedConnection);
    delete output_;
    output_ = nullptr;
    thread_.reset();
}

AudioOutputMixer::~AudioOutputMixer() {
    watch_.reset();
    if (output_) endOutput();
    running_.store(false, std::memory_order_seq_cst);
    std::lock_guard lock(controlMutex_);
    for (std::size_t i = 0; i < kMaxSources; ++i) {
        slots_[i].store(nullptr, std::memory_order_seq_cst);
        if (owned_[i]) owned_[i]->detachFromDevice();
        owned_[i].reset();
    }
}

bool AudioOutputMixer::hasDevice() const { return running_.load(std::memory_order_acquire); }

std::uint64_t AudioOutputMixer::framesHandedToDevice() const { return handed_.load(std::memory_order_relaxed); }

void AudioOutputMixer::reportOnce(const char* message) {
    if (!reported_.exchange(true)) std::fprintf(stderr, "%s\n", message);
}

void AudioOutputMixer::deviceFailed() {
    // On the audio thread, outside any block: the sink has stopped pulling.
    if (!running_.exchange(false, std::memory_order_seq_cst)) return;
    reportOnce("Velmora : sortie audio interrompue, la lecture continue sans son.");
    for (auto& slot : slots_)
        if (MixerSource* source = slot.load(std::memory_order_seq_cst)) source->detachFromDevice();
}

void AudioOutputMixer::waitForAudioThread() const {
    const std::uint64_t epoch = callbackEpoch_.load(std::memory_order_seq_cst);
    if (!(epoch & 1u)) return;
    while (callbackEpoch_.load(std::memory_order_seq_cst) == epoch) std::this_thread::yield();
}

void AudioOutputMixer::addSource(std::shared_ptr<MixerSource> source) {
    if (!source) return;
    std::lock_guard lock(controlMutex_);
    for (const auto& owned : owned_)
        if (owned == source) return;
    const auto free = std::find(owned_.begin(), owned_.end(), nullptr);
    if (free == owned_.end()) return;
    source->setSampleRate(sampleRate_);
    if (running_.load(std::memory_order_seq_cst)) source->attachToDevice();
    *free = source;
    slots_[static_cast<std::size_t>(free - owned_.begin())].store(source.get(), std::memory_order_seq_cst);
    // A device that failed meanwhile may not have seen this slot.
    if (!running_.load(std::memory_order_seq_cst)) source->detachFromDevice();
}

void AudioOutputMixer::removeSource(const std::shared_ptr<MixerSource>& source) {
    if (!source) return;
    std::lock_guard lock(controlMutex_);
    const auto it = std::find(owned_.begin(), owned_.end(), source);
    if (it == owned_.end()) return;
    slots_[static_cast<std::size_t>(it - owned_.begin())].store(nullptr, std::memory_order_seq_cst);
    waitForAudioThread();
    source->detachFromDevice();
    it->reset();
}

} // namespace velmora
