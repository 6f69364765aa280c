#include "host/version_refresh.hpp"

#include "host/app_info.hpp"
#include "host/data_folder.hpp"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>

#include <optional>
#include <system_error>

namespace velmora {
namespace {

// The stamp's text, or nothing when it is missing, unreadable or not valid
// UTF-8. A byte-order mark is kept as a character, so such a stamp reads as
// another version. The decoder is stateless: a stateful one would hold a
// sequence cut short at the end as pending input instead of reporting it.
std::optional<QString> readStamp(const std::filesystem::path& stampPath)
{
    QFile file(toQString(stampPath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void writeStamp(const std::filesystem::path& dataFolder, const std::filesystem::path& stampPath)
{
    std::error_code ignored;
    std::filesystem::create_directories(dataFolder, ignored);

    QSaveFile file(toQString(stampPath));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray version(appInfo.version.data(), static_cast<qsizetype>(appInfo.version.size()));
    if (file.write(version) != version.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

}  // namespace

bool removeCacheFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);  // a missing folder is no error
    return !error;
}

VersionRefreshOutcome refreshCachesOnVersionChange(const std::filesystem::path& dataFolder,
                                                   const CacheRemover& removeCache)
{
    const std::filesystem::path stampPath = dataFolder / versionStampName;

    if (const std::optional<QString> stamp = readStamp(stampPath)) {
        const QString current = QString::fromUtf8(appInfo.version.data(),
                                                  static_cast<qsizetype>(appInfo.version.size()));
        // QString::trimmed drops every Unicode white-space character.
        if (stamp->trimmed() == current)
            return VersionRefreshOutcome::UpToDate;
    }

    // Both removals are attempted: one cache held by another process must not
    // keep the other one stale.
    const auto tryRemove = [&removeCache](const std::filesystem::path& folder) {
        try {
            return removeCache(folder);
        } catch (...) {
            return false;
        }
    };
    const bool mediaCacheGone = tryRemove(dataFolder / mediaCacheName);
    const bool shaderCacheGone = tryRemove(dataFolder / shaderCacheName);
    if (!mediaCacheGone || !shaderCacheGone)
        return VersionRefreshOutcome::CachesKept;

    writeStamp(dataFolder, stampPath);
    return VersionRefreshOutcome::Refreshed;
}

VersionRefreshOutcome refreshCachesOnVersionChange()
{
    const std::filesystem::path folder = dataFolder();
    if (folder.empty())
        return VersionRefreshOutcome::Skipped;
    return refreshCachesOnVersionChange(folder);
}

}  // namespace velmora
