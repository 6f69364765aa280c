/*
 * Walks the arguments after the program name, skips options, and returns the first usable file
 * name as a cleaned absolute path.
 */
#include "host/window_arguments.hpp"

#include <QDir>
#include <QUrl>

namespace velmora {

std::optional<QString> projectToOpen(const QStringList& arguments) {
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // An option's own value is no file name.
        if (!optionsEnded && a == QLatin1String("--osc-port")) {
            // For "--osc-port 9000 a.json" this steps onto 9000, and the loop's own increment then
            // reaches a.json.
            ++i;
            continue;
        }
        // A lone "-" counts as an option until "--" is seen; empty arguments are skipped even
        // after it.
        if (a.isEmpty() || (!optionsEnded && a.startsWith(QLatin1Char('-')))) continue;
        if (a.startsWith(QLatin1String("file:"))) {
            const QUrl url(a);
            // A file on another machine is no file here.
            if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost"))) continue;
            return QDir::cleanPath(QDir::current().absoluteFilePath(url.toLocalFile()));
        }
        return QDir::cleanPath(QDir::current().absoluteFilePath(a));
    }
    return std::nullopt;
}

} // namespace velmora
