#pragma once

// Which screen the main window, the projector output, lies on. The choice
// is the user's, kept in the per-user store under "velmora:output-screen"
// (it describes the rig, not the show). When the chosen screen goes away
// (the projector unplugged), the window moves to the main remaining screen
// and the error line says so; when it comes back, the window returns to it.
//
// Threading: interface thread only.

#include "ui/screens/screen_provider.hpp"

#include <QObject>
#include <QPointer>

#include <string_view>

namespace velmora {

class KeyValueStore;
class MainWindow;

inline constexpr std::string_view kOutputScreenKey = "velmora:output-screen";

class OutputScreens : public QObject {
    Q_OBJECT
public:
    OutputScreens(KeyValueStore& storage, ScreenProvider& screens, QObject* parent = nullptr);

    // Puts the window on the chosen screen when it is there; otherwise
    // leaves it where it is and says so.
    void attach(MainWindow& window);
    void detach();

    ScreenProvider& provider() { return screens_; }
    const std::vector<ScreenInfo>& screens() const { return list_; }
    // The stored choice; empty when none was made.
    const QString& chosen() const { return chosen_; }
    // Where this object last put the window, or where the window lies.
    QString current() const;
    // From the "Écran de sortie" list: kept, and the window moves there.
    void choose(const QString& name);

    // "HDMI-1 · 1920 × 1080"
    static QString entryText(const ScreenInfo& screen);

signals:
    void changed();

private:
    void follow();
    void moveTo(const QString& name);
    bool isPlugged(const QString& name) const;

    KeyValueStore& storage_;
    ScreenProvider& screens_;
    QPointer<MainWindow> window_;
    std::vector<ScreenInfo> list_;
    QString chosen_;
    QString placedOn_;
    QString shownError_; // the message this object put in the error line
};

} // namespace velmora
