#pragma once

// File dialogs that a benchmark's window never opens: every question is
// answered "cancelled" at once.

#include "ui/file_dialogs.hpp"

namespace velmora {

class NoDialogs final : public FileDialogs {
public:
    std::optional<QString> savePath(QWidget*, const QString&, const QString&, const FileFilter&) override { return std::nullopt; }
    std::optional<QString> openPath(QWidget*, const QString&, const FileFilter&) override { return std::nullopt; }
    QStringList openPaths(QWidget*, const QString&, const FileFilter&) override { return {}; }
};

} // namespace velmora
