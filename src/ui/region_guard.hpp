#pragma once

// A region of the interface that fails alone: when building or updating what
// it holds throws, only the region is replaced by its crash screen, the rest
// of the window (the output above all) goes on.

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace velmora {

// The message of the failure being handled; only inside a catch block.
QString currentFailureMessage();

class RegionGuard : public QWidget {
    Q_OBJECT
public:
    // `label` names the region in its crash screen ("Panneau", "Vidéo" ...);
    // empty for the whole window.
    RegionGuard(QString label, bool contained, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    const QString& label() const { return label_; }
    bool hasCrashed() const { return crashed_; }

    // Runs `work` for this region; a throw crashes the region instead of
    // reaching the event loop. Returns false when it threw.
    bool run(const std::function<void()>& work);

    // Shows the crash screen with the error's message in place of the content.
    void crash(const QString& message);

    // The guard holding `widget`, if any.
    static RegionGuard* of(QObject* widget);

signals:
    void reloadRequested();

private:
    QString label_;
    bool contained_;
    QWidget* content_ = nullptr;
    QWidget* crashScreen_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    bool crashed_ = false;
};

} // namespace velmora
