/*
 * Polls the capture ring on a timer, passes the samples not yet taken to an LTC reader, and emits
 * each frame with its estimated start time. pump tracks the position in the ring; feed converts
 * sample numbers to clock time.
 */
#include "sync/io/ltc_input.hpp"

#include <algorithm>
#include <chrono>

namespace velmora {

namespace {

constexpr int kPumpMs = 5;
constexpr std::size_t kAnchorReads = 2000; // ten seconds of reads

double steadyNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

LtcInput::LtcInput(QObject* parent) : QObject(parent)
{
    pump_.setTimerType(Qt::PreciseTimer);
    pump_.setInterval(kPumpMs);
    connect(&pump_, &QTimer::timeout, this, &LtcInput::pump);
    connect(&mic_, &MicInput::statusChanged, this, [this](const MicStatus& s) { emit statusChanged(s); });
}

LtcInput::~LtcInput() = default;

void LtcInput::start(const std::optional<QString>& deviceId)
{
    mic_.start(deviceId);
    pump_.start();
}

void LtcInput::stop()
{
    pump_.stop();
    mic_.stop();
    ring_.reset();
    // Without a reader, the next feed builds a new one even at an unchanged rate.
    reader_.reset();
    anchors_.clear();
}

void LtcInput::feed(std::span<const float> samples, int rate, double arrivedAt)
{
    if (rate <= 0) return;
    if (!reader_ || rate != rate_) {
        reader_ = std::make_unique<LtcReader>(rate);
        rate_ = rate;
        // Sample numbers restart with the new reader, so older anchors no longer apply.
        anchors_.clear();
    }
    const auto end = reader_->samplesWritten() + static_cast<std::int64_t>(samples.size());
    // Clock time of sample 0: at 48000 Hz, a block ending at sample 96000 that arrived at 12.0 s
    // gives 10.0 s.
    anchors_.push_back(arrivedAt - static_cast<double>(end) / rate);
    if (anchors_.size() > kAnchorReads) anchors_.pop_front();
    const double anchor = *std::min_element(anchors_.begin(), anchors_.end());
    for (const LtcReading& r : reader_->write(samples))
        emit frameRead(r, anchor + static_cast<double>(r.startSample) / rate);
}

void LtcInput::pump()
{
    const auto stream = mic_.stream();
    if (!stream) {
        ring_.reset();
        return;
    }
    if (stream->ring != ring_) {
        // A new device: read from what it captures from now on.
        ring_ = stream->ring;
        taken_ = ring_->written();
        // Drops the old device's partial frame; feed then creates the reader and clears the
        // anchors.
        reader_.reset();
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t written = ring_->written();
        // Fallen behind by more than the ring holds: start again from now.
        if (written - taken_ > ring_->capacity() / 2) taken_ = written - ring_->capacity() / 2;
        const auto n = static_cast<std::size_t>(written - taken_);
        if (n == 0) return;
        buffer_.resize(n);
        const std::uint64_t end = ring_->readLatest(buffer_);
        // If capture advanced after written was read, the newest n samples start beyond taken_.
        // The retry asks for more; after two misses taken_ is unchanged and the next tick resumes
        // there.
        if (end - n != taken_) continue; // more came meanwhile: read from where we were
        taken_ = end;
        feed(buffer_, stream->sampleRate, steadyNow());
        return;
    }
}

} // namespace velmora
