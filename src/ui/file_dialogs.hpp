#pragma once

// The system's file dialogs, behind an interface so tests can answer them.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace velmora {

struct FileFilter {
    QString name;            // "Projet Velmora"
    QStringList extensions;  // without dots
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> savePath(QWidget* parent, const QString& title, const QString& defaultPath,
                                            const FileFilter& filter) = 0;
    virtual std::optional<QString> openPath(QWidget* parent, const QString& title, const FileFilter& filter) = 0;
    virtual QStringList openPaths(QWidget* parent, const QString& title, const FileFilter& filter) = 0;
    // As openPath, opening in `folder`.
    virtual std::optional<QString> openPathIn(QWidget* parent, const QString& title, const FileFilter& filter, const QString& folder) {
        (void)folder;
        return openPath(parent, title, filter);
    }
};

// QFileDialog, native where the platform has one.
class SystemFileDialogs final : public FileDialogs {
public:
    std::optional<QString> savePath(QWidget* parent, const QString& title, const QString& defaultPath,
                                    const FileFilter& filter) override;
    std::optional<QString> openPath(QWidget* parent, const QString& title, const FileFilter& filter) override;
    QStringList openPaths(QWidget* parent, const QString& title, const FileFilter& filter) override;
    std::optional<QString> openPathIn(QWidget* parent, const QString& title, const FileFilter& filter, const QString& folder) override;
};

QString filterText(const FileFilter& filter);

// The dialog SystemFileDialogs shows, before it is shown (tests look at it).
enum class FileDialogMode { Save, OpenOne, OpenMany };
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& title, const QString& path,
                                            const FileFilter& filter, FileDialogMode mode);

} // namespace velmora
