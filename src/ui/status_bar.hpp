#pragma once

// The bottom line of the floating panel: the project's file name with its
// modified or just-saved mark, the output size with its aspect ratio, and the
// version.
//
// Threading: interface thread only.

#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

namespace velmora {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setProject(const std::optional<QString>& projectPath, bool modified);
    // Device pixels of the output; empty while unknown.
    void setOutputSize(QSize size);
    // The project was just saved: " · enregistré" for 2.5 s, while unmodified.
    void noteSaved();

private:
    void refresh();

    QLabel* project_ = nullptr;
    QLabel* size_ = nullptr;
    std::optional<QString> projectPath_;
    bool modified_ = false;
    bool justSaved_ = false;
    QTimer justSavedTimer_;
    QSize outputSize_;
};

} // namespace velmora
