#include "ui/screens/screen_provider.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace velmora {

SystemScreens::SystemScreens(QObject* parent) : ScreenProvider(parent) {
    connect(qApp, &QGuiApplication::screenAdded, this, &ScreenProvider::screensChanged);
    // Told while the screen is still listed, before Qt puts its windows on
    // the main screen: the screen counts as gone already, so the window can
    // be placed at once.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
        leaving_ = screen;
        emit screensChanged();
        leaving_ = nullptr;
    });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &ScreenProvider::screensChanged);
}

std::vector<ScreenInfo> SystemScreens::screens() const {
    std::vector<ScreenInfo> out;
    QList<QScreen*> all = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    all.removeAll(leaving_);
    if (primary && primary != leaving_ && all.removeOne(primary)) all.prepend(primary);
    for (QScreen* s : all) {
        const qreal ratio = s->devicePixelRatio();
        const QSize pixels(static_cast<int>(std::lround(s->geometry().width() * ratio)),
                           static_cast<int>(std::lround(s->geometry().height() * ratio)));
        out.push_back({s->name(), s->geometry(), pixels});
    }
    return out;
}

QString SystemScreens::screenOf(const QWidget& window) const { return window.screen() ? window.screen()->name() : QString(); }

void SystemScreens::moveWindow(QWidget& window, const QString& name) {
    QScreen* target = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        if (s != leaving_ && s->name() == name) target = s;
    }
    if (!target) return;
    const bool fullScreen = window.isFullScreen();
    if (!window.windowHandle()) window.winId();
    // A full-screen window follows its screen's geometry once it has been
    // given the screen; going through the normal state would look like the
    // user leaving full screen.
    if (QWindow* handle = window.windowHandle()) handle->setScreen(target);
    window.setGeometry(target->geometry());
    if (fullScreen) window.showFullScreen();
}

} // namespace velmora
