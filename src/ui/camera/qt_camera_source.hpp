#pragma once

// The system's cameras through Qt Multimedia: the video inputs listed by
// QMediaDevices, one QCamera at a time in a capture session whose video sink
// hands over the newest frame only.
//
// Threading: created and used on the interface thread (see CameraSource).
// The sink may deliver frames on a multimedia thread; they wait, one at a
// time, for the interface thread, which converts only the one it takes.

#include "ui/camera/camera_source.hpp"

#include <QMutex>
#include <QVideoFrame>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QMediaDevices;
class QVideoSink;

namespace velmora {

class QtCameraSource final : public CameraSource {
    Q_OBJECT
public:
    explicit QtCameraSource(QObject* parent = nullptr);
    ~QtCameraSource() override;

    std::vector<Device> devices() const override;
    void open(const std::optional<QString>& deviceId) override;
    void stop() override;
    std::optional<QString> activeDeviceId() const override;

private:
    void fail(const QString& errorName);
    void ensureSession();
    void takeFrame(const QVideoFrame& frame);
    void deliverFrame();

    QMediaDevices* watcher_ = nullptr;
    // Made at the first camera found: without one the multimedia backend
    // has nothing to build.
    std::unique_ptr<QMediaCaptureSession> session_;
    QVideoSink* sink_ = nullptr;
    std::unique_ptr<QCamera> camera_;
    bool active_ = false;
    // Bumped by every open() and stop(): answers of a superseded request
    // and frames of an ended stream are recognised and dropped.
    quint64 generation_ = 0;

    QMutex pendingLock_;
    QVideoFrame pending_; // the newest frame not yet taken by the interface
    bool delivery_ = false; // a hand-over to the interface thread is on its way
};

} // namespace velmora
