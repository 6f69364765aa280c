/*
 * Works out where per-user files live and converts paths between Qt and the standard library.
 * dataFolder() looks the base up afresh on each call, environment first and Qt's location second,
 * and both cache functions append their folder names to its result. An empty path means no
 * location was found, and it is passed up unchanged.
 */
#include "host/data_folder.hpp"

#include "host/app_info.hpp"
#include "host/version_refresh.hpp"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <string>

namespace velmora {

std::filesystem::path toFilesystemPath(const QString& path)
{
#ifdef _WIN32
    // Wide on purpose: a narrow string would be read in the active code page, which may lack some
    // characters.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString toQString(const std::filesystem::path& path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path dataFolder()
{
    const std::filesystem::path identifier{std::string(appInfo.identifier)};

#ifdef _WIN32
    const QString localAppData = qEnvironmentVariable("LOCALAPPDATA");
    if (!localAppData.isEmpty())
        return toFilesystemPath(localAppData) / identifier;
#else
    // Keep the variable's bytes as they are: on POSIX a path is bytes, and a
    // round trip through QString would mangle a name that is not UTF-8.
    const QByteArray localAppData = qgetenv("LOCALAPPDATA");
    if (!localAppData.isEmpty())
        return std::filesystem::path(localAppData.toStdString()) / identifier;
#endif

    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (generic.isEmpty())
        return {};
    return toFilesystemPath(generic) / identifier;
}

std::filesystem::path mediaCacheFolder(std::string_view name) {
    const std::filesystem::path data = dataFolder();
    // Joining onto an empty base would give a relative path, resolved against the working
    // directory.
    if (data.empty()) return {};
    // The name must be relative, since operator/ drops its left side when the right is absolute.
    return data / mediaCacheName / name;
}

}  // namespace velmora

namespace velmora {

std::filesystem::path shaderCacheFolder() {
    const std::filesystem::path data = dataFolder();
    if (data.empty()) return {};
    return data / shaderCacheName;
}

}  // namespace velmora
