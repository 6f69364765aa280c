#include "media/image_loader.hpp"

#include "media/image_decoder.hpp"
#include "media/picture_size_check.hpp"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace velmora {

ImageLoader::ImageLoader(Role role, MaxTextureSizeProvider maxTextureSize, QObject* parent)
    : QObject(parent), role_(role), maxTextureSize_(std::move(maxTextureSize))
{
}

ImageLoader::~ImageLoader()
{
    cancel();
}

QString ImageLoader::failureMessage(Role role)
{
    const QString cause = QStringLiteral("Le fichier est peut-être corrompu ou dans un format non supporté.");
    switch (role) {
    case Role::Picture: return QStringLiteral("Impossible de charger cette image.\n") + cause;
    case Role::Mask: return QStringLiteral("Impossible de charger le masque alpha.\n") + cause;
    }
    return {};
}

void ImageLoader::setPath(const QString& path)
{
    if (pathSet_ && path == path_)
        return;
    cancel();
    pathSet_ = true;
    path_ = path;
    image_ = QImage();

    // The watcher has no parent: it may be deleting itself (deleteLater) while
    // this loader is destroyed from a slot of one of its signals.
    auto* watcher = new QFutureWatcher<ImageDecodeResult>();
    watcher_ = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (watcher != watcher_)
            return;
        watcher_ = nullptr;
        watcher->deleteLater();
        const QFuture<ImageDecodeResult> future = watcher->future();
        handleResult(future.resultCount() > 0 ? future.result() : ImageDecodeResult{});
    });
    // Cancelling interrupts the reads of a file that stopped answering.
    auto guard = std::make_shared<InputGuard>();
    guard_ = guard;
    watcher->setFuture(QtConcurrent::run([path, guard] { return decodeImage(path, guard.get()); }));
}

void ImageLoader::cancel()
{
    ++generation_;
    image_ = QImage();
    if (guard_)
        guard_->interrupt();
    guard_.reset();
    QFutureWatcher<ImageDecodeResult>* watcher = std::exchange(watcher_, nullptr);
    if (!watcher)
        return;
    watcher->disconnect(this);
    // Skips a decode that has not started; a running one finishes unseen.
    watcher->cancel();
    watcher->deleteLater();
}

void ImageLoader::handleResult(const ImageDecodeResult& result)
{
    const QPointer<ImageLoader> self(this);
    const quint64 generation = generation_;
    // False once a slot has set another path or destroyed the loader.
    const auto current = [&] { return !self.isNull() && generation_ == generation; };

    const auto reportEnd = [&](const QString& message) {
        emit error(message);
        if (current())
            emit finished();
    };

    const auto checkSize = [&](QSize size) {
        return checkPictureSize(size.width(), size.height(), maxTextureSize_ ? maxTextureSize_() : std::nullopt);
    };
    if (result.decoded()) {
        const QSize size = result.image.size();
        const PictureSizeCheck check = checkSize(size);
        if (check.blocking()) {
            reportEnd(check.message);
            return;
        }
        // Emitted from a copy: a slot that sets another path clears image_
        // while later slots still read the argument.
        const QImage image = result.image;
        image_ = image;
        emit loaded(image);
        if (!current())
            return;
        emit naturalSize(size.width(), size.height());
        if (!current())
            return;
        if (check.result == PictureSizeCheck::Result::Warning) {
            reportEnd(check.message);
            return;
        }
        emit finished();
        return;
    }
    reportEnd(undecodedMessage(result, role_, maxTextureSize_ ? maxTextureSize_() : std::nullopt));
}

QString ImageLoader::undecodedMessage(const ImageDecodeResult& result, Role role, std::optional<int> maxTextureSize)
{
    if (result.status == ImageDecodeResult::Status::Stalled)
        return QString::fromUtf8(kMediaStallMessage);
    // A picture refused for its size before decoding: when the GPU could not
    // show it anyway, say so rather than calling the file undecodable.
    if (result.status == ImageDecodeResult::Status::TooLarge && result.size.isValid()) {
        const PictureSizeCheck check = checkPictureSize(result.size.width(), result.size.height(), maxTextureSize);
        if (check.blocking())
            return check.message;
    }
    return failureMessage(role);
}

} // namespace velmora
