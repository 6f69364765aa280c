#pragma once

// The banners over the output in edit mode: the zone banner, naming the zones
// switched off from the zone list for as long as they stay off, and the error
// banner with the one current error message.
//
// Threading: interface thread only.

#include "scene/records.hpp"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace velmora {

class BannerStack : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // The zone banner's action: these zones go back on.
        std::function<void(const std::vector<std::string>& zoneIds)> onReenableZones;
        // The zone banner was closed by one of its buttons.
        std::function<void()> onZoneBannerDone;
    };

    explicit BannerStack(Callbacks callbacks, QWidget* parent = nullptr);

    // A new message replaces the old one.
    void showError(const QString& message);
    void clearError();
    const QString& error() const { return error_; }

    void noteZoneDisabled(const std::string& id, const QString& name);
    void noteZoneEnabled(const std::string& id);
    // The scene's zones: one switched back on by any means (undo, another
    // control), or removed, leaves the banner.
    void syncZones(const std::vector<ZonePtr>& zones);
    QString zoneBannerText() const;
    bool zoneBannerShown() const;
    // Closes the zone banner; its zones stay off.
    void closeZoneBanner();

signals:
    // A banner appeared, went or changed its text: the stack's height may differ.
    void contentChanged();

private:
    void refreshZoneBanner();

    Callbacks callbacks_;
    std::vector<ZonePtr> zones_;
    std::vector<std::pair<std::string, QString>> disabledZones_;
    QString error_;
    QWidget* zoneBanner_ = nullptr;
    QLabel* zoneBannerText_ = nullptr;
    QPushButton* zoneBannerAction_ = nullptr;
    QWidget* errorBanner_ = nullptr;
    QLabel* errorText_ = nullptr;
};

} // namespace velmora
