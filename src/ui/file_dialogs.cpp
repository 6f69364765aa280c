/*
 * Builds a configured QFileDialog for a request, runs it modally and turns the chosen files into
 * the caller's result. The SystemFileDialogs methods differ in mode and starting path but share
 * makeFileDialog and run; a cancelled dialog comes back as nullopt or an empty list.
 */
#include "ui/file_dialogs.hpp"

#include <QFileDialog>
#include <QHeaderView>

namespace velmora {

// Name "Images" with extensions png and jpg gives "Images (*.png *.jpg)", the form QFileDialog
// reads its patterns from.
QString filterText(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& e : filter.extensions) patterns << QStringLiteral("*.") + e;
    // Passing both values to one arg call fills the markers in a single pass, so a name that
    // itself contains %2 stays as it is.
    return QStringLiteral("%1 (%2)").arg(filter.name, patterns.join(QLatin1Char(' ')));
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& title, const QString& path,
                                            const FileFilter& filter, FileDialogMode mode) {
    auto dialog = std::make_unique<QFileDialog>(parent, title, path, filterText(filter));
    // The last column's French title ("Dernière modification") is longer
    // than the width Qt gives it: let it take the rest of the row.
    for (auto* header : dialog->findChildren<QHeaderView*>()) header->setStretchLastSection(true);
    switch (mode) {
    case FileDialogMode::Save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // The order of extensions matters: the first is added to a typed name that has none.
        if (!filter.extensions.isEmpty()) dialog->setDefaultSuffix(filter.extensions.front());
        break;
    case FileDialogMode::OpenOne: dialog->setFileMode(QFileDialog::ExistingFile); break;
    case FileDialogMode::OpenMany: dialog->setFileMode(QFileDialog::ExistingFiles); break;
    }
    return dialog;
}

namespace {

QStringList run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

} // namespace

std::optional<QString> SystemFileDialogs::savePath(QWidget* parent, const QString& title, const QString& defaultPath,
                                                   const FileFilter& filter) {
    // The temporary dialog lives to the end of this full expression, so run can use it by
    // reference.
    const QStringList chosen = run(*makeFileDialog(parent, title, defaultPath, filter, FileDialogMode::Save));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

std::optional<QString> SystemFileDialogs::openPath(QWidget* parent, const QString& title, const FileFilter& filter) {
    return openPathIn(parent, title, filter, QString());
}

std::optional<QString> SystemFileDialogs::openPathIn(QWidget* parent, const QString& title, const FileFilter& filter,
                                                     const QString& folder) {
    const QStringList chosen = run(*makeFileDialog(parent, title, folder, filter, FileDialogMode::OpenOne));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

QStringList SystemFileDialogs::openPaths(QWidget* parent, const QString& title, const FileFilter& filter) {
    return run(*makeFileDialog(parent, title, QString(), filter, FileDialogMode::OpenMany));
}

} // namespace velmora
