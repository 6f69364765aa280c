#pragma once

// Loads one still picture (a surface's image, or its mask image) off the
// interface thread, then checks its size against the GPU's texture limit.
//
// Threading contract:
// - An ImageLoader lives on the interface thread. Every member function is
//   called there, and every signal is emitted there.
// - Decoding runs on a worker of the global QThreadPool. The worker touches
//   nothing but the path it was given and the result it returns; the result
//   comes back through a QFutureWatcher owned by the loader, so it is handled
//   on the interface thread, in the event loop.
// - The max texture size provider is called on the interface thread when a
//   decode completes, never on a worker.
// - Setting a new path or destroying the loader cancels the decode in flight:
//   a decode not yet started is skipped, one already running has its reads
//   interrupted (InputGuard), finishes on its worker and its result is
//   dropped unseen. A cancelled decode reports
//   nothing.
// - Slots connected to the signals may call setPath(), or destroy the loader;
//   the rest of that result is then not reported.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

template <typename T>
class QFutureWatcher;

namespace velmora {

struct ImageDecodeResult;
class InputGuard;

class ImageLoader final : public QObject {
    Q_OBJECT

public:
    // Chooses the failure message: a surface's picture or its mask image.
    enum class Role { Picture, Mask };

    // The GPU's maximum texture size; nothing while no compositor exists.
    using MaxTextureSizeProvider = std::function<std::optional<int>()>;

    explicit ImageLoader(Role role, MaxTextureSizeProvider maxTextureSize = {}, QObject* parent = nullptr);
    ~ImageLoader() override;

    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    Role role() const { return role_; }
    QString path() const { return path_; }

    // Starts decoding `path` after cancelling the decode in flight and
    // dropping the current picture. The first call always starts a decode;
    // later calls with the path already set do nothing.
    void setPath(const QString& path);

    // True from setPath() until the decode's outcome has been reported.
    bool isLoading() const { return watcher_ != nullptr; }

    // The picture last reported by loaded() for the current path, or a null
    // image (before, while loading, after a failure or a refused size).
    QImage image() const { return image_; }

    // The message reported when the file cannot be decoded, for `role`.
    static QString failureMessage(Role role);
    // What to tell of a picture that was not decoded: that the file stopped
    // answering, its size when the GPU could not have shown it anyway, else
    // the failure message for `role`.
    static QString undecodedMessage(const ImageDecodeResult& result, Role role, std::optional<int> maxTextureSize);

signals:
    // A decoded picture that passed the size check (a warning still passes):
    // Format_RGBA8888, top row first.
    void loaded(const QImage& image);
    // Right after loaded(): the picture's width and height.
    void naturalSize(int width, int height);
    // A decode failure, a refused size (then nothing else is reported), or a
    // size warning (after loaded() and naturalSize()).
    void error(const QString& message);
    // Last, once the outcome of a decode has been reported, whatever it was.
    void finished();

private:
    void cancel();
    void handleResult(const ImageDecodeResult& result);

    Role role_;
    MaxTextureSizeProvider maxTextureSize_;
    QString path_;
    bool pathSet_ = false;
    QImage image_;
    QFutureWatcher<ImageDecodeResult>* watcher_ = nullptr;
    std::shared_ptr<InputGuard> guard_; // of the decode in flight
    // Bumped by every setPath(): a result handler checks it between reports.
    quint64 generation_ = 0;
};

} // namespace velmora
