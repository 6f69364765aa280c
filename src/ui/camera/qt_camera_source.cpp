#include "ui/camera/qt_camera_source.hpp"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutexLocker>
#include <QVideoSink>

#include <algorithm>

namespace velmora {

namespace {

QString idOf(const QCameraDevice& device) { return QString::fromUtf8(device.id()); }

// Qt reports a camera failure as one kind with a sentence from the
// platform's backend; the user is shown a short name, as browsers give it.
QString errorNameOf(const QString& message) {
    const QString m = message.toLower();
    for (const char* refused : {"permission", "denied", "not allowed", "unauthori"}) {
        if (m.contains(QLatin1String(refused))) return QStringLiteral("NotAllowedError");
    }
    for (const char* missing : {"not found", "no such", "no camera", "disconnected"}) {
        if (m.contains(QLatin1String(missing))) return QStringLiteral("NotFoundError");
    }
    return QStringLiteral("NotReadableError");
}

} // namespace

QtCameraSource::QtCameraSource(QObject* parent) : CameraSource(parent) {
    watcher_ = new QMediaDevices(this);
    connect(watcher_, &QMediaDevices::videoInputsChanged, this, &CameraSource::devicesChanged);
}

QtCameraSource::~QtCameraSource() {
    if (sink_) disconnect(sink_, nullptr, this, nullptr);
    stop();
}

void QtCameraSource::ensureSession() {
    if (session_) return;
    session_ = std::make_unique<QMediaCaptureSession>();
    sink_ = new QVideoSink(this);
    session_->setVideoSink(sink_);
    // Direct: the sink may speak from the thread that decodes the camera;
    // takeFrame only keeps the frame and wakes the interface thread.
    connect(sink_, &QVideoSink::videoFrameChanged, this, &QtCameraSource::takeFrame, Qt::DirectConnection);
}

std::vector<CameraSource::Device> QtCameraSource::devices() const {
    std::vector<Device> list;
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) list.push_back({idOf(device), device.description()});
    return list;
}

void QtCameraSource::open(const std::optional<QString>& deviceId) {
    stop();
    const quint64 request = generation_;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    QCameraDevice device;
    if (deviceId) {
        const auto it = std::find_if(inputs.begin(), inputs.end(), [&](const QCameraDevice& d) { return idOf(d) == *deviceId; });
        if (it != inputs.end()) device = *it;
    } else {
        device = QMediaDevices::defaultVideoInput();
        if (device.isNull() && !inputs.isEmpty()) device = inputs.front();
    }
    if (device.isNull()) {
        // Answered later, as any request is.
        QMetaObject::invokeMethod(
            this, [this, request] { if (request == generation_) fail(QStringLiteral("NotFoundError")); }, Qt::QueuedConnection);
        return;
    }

    ensureSession();
    camera_ = std::make_unique<QCamera>(device);
    // The camera's signals may come from inside start(); the answer waits
    // for the event loop, and is dropped when another request came since.
    connect(camera_.get(), &QCamera::activeChanged, this, [this, request](bool active) {
        if (!active) return;
        QMetaObject::invokeMethod(
            this,
            [this, request] {
                if (request != generation_ || !camera_ || active_) return;
                active_ = true;
                emit opened();
            },
            Qt::QueuedConnection);
    });
    connect(camera_.get(), &QCamera::errorOccurred, this, [this, request](QCamera::Error, const QString& message) {
        const QString name = errorNameOf(message);
        QMetaObject::invokeMethod(
            this,
            [this, request, name] {
                if (request != generation_) return;
                // A stream that breaks after it ran (the camera was
                // unplugged) just ends; only a request is answered.
                if (active_) stop();
                else fail(name);
            },
            Qt::QueuedConnection);
    });
    session_->setCamera(camera_.get());
    camera_->start();
}

void QtCameraSource::fail(const QString& errorName) {
    stop();
    emit failed(errorName);
}

void QtCameraSource::stop() {
    ++generation_;
    active_ = false;
    if (camera_) {
        camera_->disconnect(this);
        camera_->stop();
        session_->setCamera(nullptr);
        camera_.reset();
    }
    const QMutexLocker lock(&pendingLock_);
    pending_ = QVideoFrame();
}

std::optional<QString> QtCameraSource::activeDeviceId() const {
    if (!camera_ || !active_) return std::nullopt;
    return idOf(camera_->cameraDevice());
}

void QtCameraSource::takeFrame(const QVideoFrame& frame) {
    {
        const QMutexLocker lock(&pendingLock_);
        pending_ = frame; // replaces a frame the interface has not taken yet
        if (delivery_) return;
        delivery_ = true;
    }
    QMetaObject::invokeMethod(this, &QtCameraSource::deliverFrame, Qt::QueuedConnection);
}

void QtCameraSource::deliverFrame() {
    QVideoFrame frame;
    {
        const QMutexLocker lock(&pendingLock_);
        frame = pending_;
        pending_ = QVideoFrame();
        delivery_ = false;
    }
    if (!active_ || !frame.isValid()) return;
    const QImage image = frame.toImage();
    if (!image.isNull()) emit frameArrived(image);
}

} // namespace velmora

// The interface's signals, declared in a header of their own.
#include "moc_camera_source.cpp"
