#include "audio/io/mic_capture.hpp"

#include <QAudioSource>
#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

constexpr int kFallbackSampleRate = 48000;

float sampleAt(const char* p, QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        return (static_cast<float>(static_cast<unsigned char>(*p)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16: {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v) / 32768.0f;
    }
    case QAudioFormat::Int32: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return std::clamp(v, -1.0f, 1.0f);
    }
    default:
        return 0.0f;
    }
}

QString failureReason(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("le périphérique refuse de s'ouvrir (il est peut-être utilisé par un autre programme)");
    case QAudio::IOError:
        return QStringLiteral("le périphérique ne transmet pas de son");
    case QAudio::FatalError:
        return QStringLiteral("le serveur de son ne répond pas");
    default:
        return QStringLiteral("erreur inattendue du système de son");
    }
}

} // namespace

// Where Qt's source writes what it has read: on the capture thread, from the
// source's own timer. Converts and appends; never blocks, never allocates.
class RingWriter final : public QIODevice {
public:
    RingWriter(std::shared_ptr<CaptureRing> ring, const QAudioFormat& format, QObject* parent)
        : QIODevice(parent), ring_(std::move(ring)), format_(format),
          bytesPerFrame_(static_cast<std::size_t>(std::max(format.bytesPerFrame(), 1))) {}

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 length) override {
        std::span<const char> bytes(data, static_cast<std::size_t>(std::max<qint64>(length, 0)));
        // A frame split across two writes is completed first.
        if (carried_ > 0) {
            const std::size_t take = std::min(bytesPerFrame_ - carried_, bytes.size());
            std::memcpy(carry_.data() + carried_, bytes.data(), take);
            carried_ += take;
            bytes = bytes.subspan(take);
            if (carried_ < bytesPerFrame_) return length;
            append(std::span<const char>(carry_.data(), bytesPerFrame_));
            carried_ = 0;
        }
        const std::size_t whole = bytes.size() / bytesPerFrame_ * bytesPerFrame_;
        append(bytes.first(whole));
        const std::size_t rest = bytes.size() - whole;
        if (rest > 0 && rest <= carry_.size()) {
            std::memcpy(carry_.data(), bytes.data() + whole, rest);
            carried_ = rest;
        }
        return length;
    }

private:
    void append(std::span<const char> bytes) {
        while (!bytes.empty()) {
            const std::size_t frames = MicCapture::mixDown(bytes, format_, mono_);
            if (frames == 0) return;
            ring_->write(std::span<const float>(mono_.data(), frames));
            bytes = bytes.subspan(std::min(bytes.size(), frames * bytesPerFrame_));
        }
    }

    std::shared_ptr<CaptureRing> ring_;
    QAudioFormat format_;
    std::size_t bytesPerFrame_;
    std::array<float, 512> mono_{};
    std::array<char, 256> carry_{};
    std::size_t carried_ = 0;
};

MicCapture::MicCapture(const std::atomic<std::uint64_t>& currentToken, OpenedHandler opened, LostHandler lost,
                       std::function<void()> beforeOpen)
    : currentToken_(currentToken), opened_(std::move(opened)), lost_(std::move(lost)), beforeOpen_(std::move(beforeOpen)) {}

MicCapture::~MicCapture() {
    close();
    if (opener_) {
        opener_->quit();
        opener_->wait();
    }
}

QAudioFormat MicCapture::captureFormat(const QAudioDevice& device) {
    const QAudioFormat preferred = device.preferredFormat();
    QAudioFormat format;
    format.setSampleRate(preferred.sampleRate() > 0 ? preferred.sampleRate() : kFallbackSampleRate);
    format.setChannelCount(1);
    format.setChannelConfig(QAudioFormat::ChannelConfigMono);
    for (const auto sampleFormat : {QAudioFormat::Float, QAudioFormat::Int16}) {
        format.setSampleFormat(sampleFormat);
        if (device.isFormatSupported(format)) return format;
    }
    return preferred.isValid() ? preferred : format;
}

std::size_t MicCapture::mixDown(std::span<const char> bytes, const QAudioFormat& format, std::span<float> out) {
    const int channels = format.channelCount();
    const int sampleBytes = format.bytesPerSample();
    if (channels <= 0 || sampleBytes <= 0) return 0;
    const auto frameBytes = static_cast<std::size_t>(channels * sampleBytes);
    const std::size_t frames = std::min(bytes.size() / frameBytes, out.size());
    const QAudioFormat::SampleFormat sampleFormat = format.sampleFormat();
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const char* frame = bytes.data() + f * frameBytes;
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += sampleAt(frame + c * sampleBytes, sampleFormat);
        out[f] = sum * scale;
    }
    return frames;
}

void MicCapture::open(std::uint64_t token, const QAudioDevice& device) { request(OpenRequest{token, device}); }

void MicCapture::close() { request(std::nullopt); }

void MicCapture::retire(QThread* home, std::function<void()> retired) {
    home_ = home;
    retired_ = std::move(retired);
    request(std::nullopt);
}

void MicCapture::request(std::optional<OpenRequest> next) {
    pending_ = std::move(next);
    hasPending_ = true;
    process();
}

void MicCapture::process() {
    if (busy_ || opening_) return;
    busy_ = true;
    while (hasPending_ && !opening_) {
        hasPending_ = false;
        const std::optional<OpenRequest> current = std::exchange(pending_, std::nullopt);
        closeStream();
        // A later start or a stop already came: its own request follows.
        if (current && current->token == currentToken_.load(std::memory_order_acquire) && !hasPending_)
            startOpening(*current);
    }
    busy_ = false;
    if (retired_ && !opening_) {
        moveToThread(home_);
        const std::function<void()> retired = std::exchange(retired_, nullptr);
        retired(); // the owner may delete this object from here on
    }
}

void MicCapture::startOpening(const OpenRequest& request) {
    if (!opener_) {
        opener_ = std::make_unique<QThread>();
        opener_->setObjectName(QStringLiteral("velmora-mic-open"));
        opener_->start();
    }
    opening_ = true;
    // Made here without a parent, so that it can go to the opening thread;
    // what is made for the stream there are its children and come back with it.
    auto* holder = new QObject;
    holder->moveToThread(opener_.get());
    QThread* const capture = thread();
    QMetaObject::invokeMethod(
        holder,
        [this, holder, capture, request] {
            // Qt 6.4's QAudioSource has no switch for echo cancellation,
            // noise suppression or automatic gain: PulseAudio applies none
            // to a plain record stream (only when module-echo-cancel is
            // loaded and its source chosen), so the analysis hears the room
            // as it is, as it must.
            OpenedStream opened;
            opened.token = request.token;
            opened.holder = holder;
            opened.device = request.device;
            opened.format = captureFormat(request.device);
            opened.ring = std::make_shared<CaptureRing>(kRingCapacity);
            opened.writer = new RingWriter(opened.ring, opened.format, holder);
            opened.writer->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            opened.source = new QAudioSource(request.device, opened.format, holder);
            opened.source->setBufferSize(opened.format.bytesForDuration(kFragmentMicroseconds));
            if (beforeOpen_) beforeOpen_();
            opened.source->start(opened.writer);
            // The source's timers and its link to the sound server's news
            // follow it to the capture thread.
            holder->moveToThread(capture);
            QMetaObject::invokeMethod(this, [this, opened] { streamOpened(opened); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void MicCapture::streamOpened(const OpenedStream& opened) {
    opening_ = false;
    holder_ = opened.holder;
    source_ = opened.source;
    writer_ = opened.writer;
    const bool latest = opened.token == currentToken_.load(std::memory_order_acquire) && !hasPending_ && !retired_;
    CaptureOpened outcome;
    outcome.token = opened.token;
    const bool failed = source_->state() == QAudio::StoppedState && source_->error() != QAudio::NoError;
    if (failed) outcome.error = QStringLiteral("Impossible d'ouvrir l'entrée audio : %1.").arg(failureReason(source_->error()));
    if (failed || !latest) {
        // Not kept: it failed, or a later start, a stop or the retirement
        // came while it opened.
        busy_ = true;
        closeStream();
        busy_ = false;
        if (failed) opened_(std::move(outcome));
    } else {
        // The source stops with an error when the device goes away or the
        // sound server ends.
        QAudioSource* source = source_;
        const std::uint64_t token = opened.token;
        connect(source_, &QAudioSource::stateChanged, this, [this, source, token](QAudio::State state) {
            if (state == QAudio::StoppedState && source->error() != QAudio::NoError) lost_(token);
        });
        outcome.ring = opened.ring;
        outcome.sampleRate = opened.format.sampleRate();
        outcome.label = opened.device.description();
        opened_(std::move(outcome));
    }
    process(); // requests that waited for this open, or the retirement
}

// All three are taken out before anything is torn down, as the teardown runs
// queued events; the source goes first, as it writes into the writer.
void MicCapture::closeStream() {
    QAudioSource* source = std::exchange(source_, nullptr);
    RingWriter* writer = std::exchange(writer_, nullptr);
    QObject* holder = std::exchange(holder_, nullptr);
    if (source) {
        source->disconnect(this);
        source->stop();
        delete source;
    }
    if (writer) {
        writer->close();
        delete writer;
    }
    delete holder;
}

} // namespace velmora
