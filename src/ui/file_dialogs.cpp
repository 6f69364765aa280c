#include "ui/file_dialogs.hpp"

#include <QFileDialog>

namespace velmora {

QString filterText(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& e : filter.extensions) patterns << QStringLiteral("*.") + e;
    return QStringLiteral("%1 (%2)").arg(filter.name, patterns.join(QLatin1Char(' ')));
}

std::optional<QString> SystemFileDialogs::savePath(QWidget* parent, const QString& title, const QString& defaultPath,
                                                   const FileFilter& filter) {
    QFileDialog dialog(parent, title, defaultPath, filterText(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!filter.extensions.isEmpty()) dialog.setDefaultSuffix(filter.extensions.front());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> SystemFileDialogs::openPath(QWidget* parent, const QString& title, const FileFilter& filter) {
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filterText(filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QStringList SystemFileDialogs::openPaths(QWidget* parent, const QString& title, const FileFilter& filter) {
    return QFileDialog::getOpenFileNames(parent, title, QString(), filterText(filter));
}

} // namespace velmora
