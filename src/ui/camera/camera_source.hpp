#pragma once

// Where the camera calibration aid gets its pictures and its list of
// cameras. The program uses the system's cameras (QtCameraSource); tests
// feed pictures of their own through the same interface.
//
// Threading: every function is called, and every signal is emitted, on the
// interface thread. An implementation whose frames arrive on another thread
// hands them over itself, keeping only the latest one: a picture that waits
// while a newer one exists is dropped, never queued.
//
// One stream at a time: open() ends the stream running before it (a failed
// request therefore leaves none), and a newer open() or a stop() supersedes
// a request still in progress, whose outcome is then never reported.

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

class CameraSource : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString id;
        QString label; // may be empty: the system gave the camera no name
        friend bool operator==(const Device&, const Device&) = default;
    };

    explicit CameraSource(QObject* parent = nullptr) : QObject(parent) {}

    // The system's video inputs, in the system's order.
    virtual std::vector<Device> devices() const = 0;

    // Requests a stream from one camera, or from any camera when `deviceId`
    // is none. Answered later by opened() or failed(), never from inside
    // this call.
    virtual void open(const std::optional<QString>& deviceId) = 0;

    // Ends the stream, or the request in progress. No signal follows.
    virtual void stop() = 0;

    // The camera of the running stream; none without one.
    virtual std::optional<QString> activeDeviceId() const = 0;

signals:
    // The set of video inputs changed; read devices() again.
    void devicesChanged();
    // The latest open() succeeded: its stream runs and frames follow.
    void opened();
    // The latest open() failed. `errorName` is a short English name in the
    // manner of the platform's camera errors: "NotFoundError" (no such
    // camera), "NotAllowedError" (access refused), "NotReadableError" (the
    // camera exists but cannot be read).
    void failed(const QString& errorName);
    // The stream's newest picture.
    void frameArrived(const QImage& frame);
};

} // namespace velmora
