#pragma once

// The live audio input: one capture device (the one chosen, or the system's
// default) read through Qt Multimedia into a lock-free ring, analysed on
// demand into one features frame per display frame, and a status the window
// and the project tab show.
//
// Threading: every member is for the interface thread. Qt's audio thread
// only pushes captured samples into the ring; `frame` reads the latest 1024
// of them.

#include "audio/audio_features.hpp"
#include "audio/io/capture_ring.hpp"
#include "audio/live_analyzer.hpp"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

struct MicStatus {
    enum class Kind { Off, Starting, Live, Denied, Error };
    Kind kind = Kind::Off;
    QString label;   // Live: the device's label
    QString message; // Error: the French sentence shown

    // The text the project tab shows for this status.
    QString text() const;
    friend bool operator==(const MicStatus&, const MicStatus&) = default;
};

struct CaptureDevice {
    QString id;    // stored in the scene as micDeviceId
    QString label; // "Entrée {n}" when the system gives none
    friend bool operator==(const CaptureDevice&, const CaptureDevice&) = default;
};

// The capture devices of `system` as the interface lists them: the
// pseudo-devices "default" and "communications" dropped, an empty label
// given as "Entrée {n}" (n counted from 1 over the devices kept).
std::vector<CaptureDevice> captureDevicesFrom(std::vector<CaptureDevice> system);

inline constexpr const char* kMicDisconnectedMessage =
    "L'entrée audio a été déconnectée. Rebranchez-la, puis choisissez de nouveau Micro.";
inline constexpr const char* kNoMicMessage =
    "Aucune entrée audio détectée. Branchez un micro ou une carte son, puis choisissez de nouveau Micro.";

class MicInput : public QObject {
    Q_OBJECT
public:
    explicit MicInput(QObject* parent = nullptr);
    ~MicInput() override; // stop()

    // Opens `deviceId` (none: the default device; a device that is gone:
    // the default too). Nothing when that device is already open. The
    // outcome arrives through statusChanged; a start or stop made meanwhile
    // wins over it.
    void start(const std::optional<QString>& deviceId);
    void stop();

    // The features of this instant, or null when no input is open. Calls
    // within 4 ms of each other get the same record without a new analysis,
    // so every consumer of one display frame shares one step.
    const AudioFeatures* frame();
    // The level of the last analysis step, 0 when none.
    double level() const;
    // Since the last analysis step; infinity when there was none.
    double secondsSinceFrame() const;

    // The newest captured samples (mono, oldest first; silence before the
    // first one), the very ones the analysis reads. False, `out` untouched,
    // when no input is open. For measurements.
    bool latestSamples(std::span<float> out) const;

    // The open input's ring and rate, for readers that take every sample in
    // turn (the timecode reader); nothing when no input is open.
    struct Stream {
        std::shared_ptr<const CaptureRing> ring;
        int sampleRate = 0;
    };
    std::optional<Stream> stream() const;

    void setSettings(LiveAnalysisSettings settings);
    const MicStatus& status() const { return status_; }

    // The capture devices the system lists now, the pseudo-devices left out.
    static std::vector<CaptureDevice> listDevices();

signals:
    void statusChanged(const MicStatus& status);
    // The system's list of audio inputs changed. Noticed from a start to the
    // next stop (the list is compared four times a second: Qt 6.4 does not
    // report the changes of PulseAudio's list), and whenever Qt reports one.
    void devicesChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    MicStatus status_;
};

} // namespace velmora
