#pragma once

// The timecode's audio input: one capture device of the microphone's list,
// opened as the microphone opens (its own MicInput, never analysed), every
// captured sample taken in turn from the ring and read for LTC frames. Each
// frame read is handed on with the steady-clock instant its first sample
// was captured.
//
// Threading: interface thread only. Qt's audio thread fills the ring; a
// 5 ms timer here takes what arrived (the ring holds a third of a second).

#include "audio/io/mic_input.hpp"
#include "sync/ltc_codec.hpp"

#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

namespace velmora {

class LtcInput : public QObject {
    Q_OBJECT
public:
    explicit LtcInput(QObject* parent = nullptr);
    ~LtcInput() override;

    void start(const std::optional<QString>& deviceId);
    void stop();
    const MicStatus& status() const { return mic_.status(); }

    // Reads `samples` captured at `rate`, the last of them at steady time
    // `arrivedAt` (seconds). pump() calls it; tests call it directly.
    void feed(std::span<const float> samples, int rate, double arrivedAt);

signals:
    void frameRead(const velmora::LtcReading& reading, double startedAt);
    void statusChanged(const velmora::MicStatus& status);

private:
    void pump();

    MicInput mic_;
    QTimer pump_;
    std::shared_ptr<const CaptureRing> ring_;
    std::uint64_t taken_ = 0;
    std::unique_ptr<LtcReader> reader_;
    int rate_ = 0;
    std::vector<float> buffer_;
    // Where sample 0 was captured on the steady clock, as the least delayed
    // of the recent reads says: a late read never makes samples look late.
    std::deque<double> anchors_;
};

} // namespace velmora
