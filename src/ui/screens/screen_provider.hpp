#pragma once

// The screens the main window can be put on. The program reads them only
// through this interface, so that tests can give a list of their own and
// unplug a projector at will.
//
// Threading: interface thread only.

#include <QObject>
#include <QRect>
#include <QString>

#include <vector>

class QScreen;
class QWidget;

namespace velmora {

struct ScreenInfo {
    QString name;   // the system's name of the output ("HDMI-1"); what the choice keeps
    QRect geometry; // in the desktop's logical coordinates
    QSize pixels;   // its size in device pixels

    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

class ScreenProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The main screen first.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // The screen the window lies on now; empty when unknown.
    virtual QString screenOf(const QWidget& window) const = 0;
    // Puts the window over the whole named screen, full screen again if it was.
    virtual void moveWindow(QWidget& window, const QString& screen) = 0;

signals:
    // A screen was plugged or unplugged, or the main screen changed.
    void screensChanged();
};

// The system's screens.
class SystemScreens final : public ScreenProvider {
    Q_OBJECT
public:
    explicit SystemScreens(QObject* parent = nullptr);

    std::vector<ScreenInfo> screens() const override;
    QString screenOf(const QWidget& window) const override;
    void moveWindow(QWidget& window, const QString& screen) override;

private:
    QScreen* leaving_ = nullptr; // the screen being unplugged, while that is told
};

} // namespace velmora
