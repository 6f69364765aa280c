/*
 * Builds two hidden rows, one for zones and one for an error, and shows each according to the
 * state behind it: a list of id and name pairs, and a message. Changes to the zone list end in
 * refreshZoneBanner, which checks the list against the zones last given to syncZones before it
 * sets text and visibility. A zone must therefore already be off in those zones when
 * noteZoneDisabled is called, or its entry is dropped at once.
 */
#include "ui/banner_stack.hpp"

#include "ui/named_label.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Hands the layout back through `row`, so the caller adds the contents in its own order; the
// layout belongs to the returned widget.
QWidget* banner(QWidget* parent, QHBoxLayout*& row) {
    auto* b = new QWidget(parent);
    b->setObjectName(QStringLiteral("error-banner"));
    b->setAttribute(Qt::WA_StyledBackground, true);
    row = new QHBoxLayout(b);
    row->setContentsMargins(12, 8, 6, 8);
    row->setSpacing(8);
    return b;
}

QLabel* bannerText(QWidget* banner) {
    auto* text = namedLabel(QString(), "error-banner__text", banner);
    text->setWordWrap(true);
    // QLabel otherwise guesses the format from the text, and a zone name or message that contains
    // tags would be rendered instead of shown as typed.
    text->setTextFormat(Qt::PlainText);
    return text;
}

QPushButton* closeButton(const QString& title, QWidget* banner) {
    auto* close = new QPushButton(QStringLiteral("✕"), banner);
    close->setObjectName(QStringLiteral("error-banner__close"));
    close->setToolTip(title);
    close->setAccessibleName(title);
    return close;
}

} // namespace

BannerStack::BannerStack(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("banner-stack"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    QHBoxLayout* zoneRow = nullptr;
    zoneBanner_ = banner(this, zoneRow);
    zoneBanner_->setProperty("zone", true);
    zoneRow->addWidget(namedLabel(QStringLiteral("⚠"), "error-banner__icon", zoneBanner_), 0, Qt::AlignTop);
    zoneBannerText_ = bannerText(zoneBanner_);
    zoneBannerText_->setAccessibleDescription(QStringLiteral("alerte"));
    zoneRow->addWidget(zoneBannerText_, 1);
    zoneBannerAction_ = new QPushButton(zoneBanner_);
    zoneBannerAction_->setObjectName(QStringLiteral("error-banner__action"));
    // The ids are copied and the list emptied before the callback runs, so a syncZones that it
    // triggers finds nothing to refresh. Both callbacks are called without a check for an empty
    // function, so both must be set.
    connect(zoneBannerAction_, &QPushButton::clicked, this, [this] {
        std::vector<std::string> ids;
        for (const auto& zone : disabledZones_) ids.push_back(zone.first);
        disabledZones_.clear();
        callbacks_.onReenableZones(ids);
        refreshZoneBanner();
        callbacks_.onZoneBannerDone();
    });
    zoneRow->addWidget(zoneBannerAction_, 0, Qt::AlignTop);
    auto* zoneClose = closeButton(QStringLiteral("Fermer ce message (les zones restent désactivées)"), zoneBanner_);
    connect(zoneClose, &QPushButton::clicked, this, [this] {
        closeZoneBanner();
        callbacks_.onZoneBannerDone();
    });
    zoneRow->addWidget(zoneClose, 0, Qt::AlignTop);
    layout->addWidget(zoneBanner_);
    zoneBanner_->hide();

    QHBoxLayout* row = nullptr;
    errorBanner_ = banner(this, row);
    auto* icon = namedLabel(QStringLiteral("⚠"), "error-banner__icon", errorBanner_);
    icon->setAlignment(Qt::AlignTop);
    errorText_ = bannerText(errorBanner_);
    auto* close = closeButton(QStringLiteral("Fermer le message"), errorBanner_);
    connect(close, &QPushButton::clicked, this, &BannerStack::clearError);
    row->addWidget(icon);
    row->addWidget(errorText_, 1);
    row->addWidget(close, 0, Qt::AlignTop);
    layout->addWidget(errorBanner_);
    errorBanner_->hide();
}

void BannerStack::showError(const QString& message) {
    error_ = message;
    errorText_->setText(message);
    errorBanner_->show();
    emit contentChanged();
}

void BannerStack::clearError() {
    error_.clear();
    errorBanner_->hide();
    emit contentChanged();
}

void BannerStack::noteZoneDisabled(const std::string& id, const QString& name) {
    // Removing an earlier entry first keeps each id in the list once, with its latest name.
    std::erase_if(disabledZones_, [&](const auto& z) { return z.first == id; });
    disabledZones_.emplace_back(id, name);
    refreshZoneBanner();
}

void BannerStack::noteZoneEnabled(const std::string& id) {
    std::erase_if(disabledZones_, [&](const auto& z) { return z.first == id; });
    refreshZoneBanner();
}

void BannerStack::syncZones(const std::vector<ZonePtr>& zones) {
    zones_ = zones;
    // Without an entry the banner cannot change, so ordinary scene updates emit no contentChanged.
    if (!disabledZones_.empty()) refreshZoneBanner();
}

QString BannerStack::zoneBannerText() const {
    if (disabledZones_.empty()) return {};
    if (disabledZones_.size() == 1)
        return QStringLiteral("Zone protégée « %1 » désactivée : elle laisse passer la lumière.").arg(disabledZones_[0].second);
    return QStringLiteral("%1 zones protégées désactivées : elles laissent passer la lumière.").arg(disabledZones_.size());
}

// isHidden tells whether the banner itself was hidden; isVisible would also be false whenever the
// whole stack is hidden.
bool BannerStack::zoneBannerShown() const { return !zoneBanner_->isHidden(); }

void BannerStack::closeZoneBanner() {
    disabledZones_.clear();
    refreshZoneBanner();
}

void BannerStack::refreshZoneBanner() {
    // An entry stays only if its zone is found and off. With A and B listed, A off and B on again,
    // B goes and the text turns to the singular, naming A.
    std::erase_if(disabledZones_, [this](const auto& z) {
        for (const auto& zone : zones_)
            if (zone->id == z.first) return zone->enabled;
        return true;
    });
    const QString text = zoneBannerText();
    zoneBannerText_->setText(text);
    zoneBannerAction_->setText(disabledZones_.size() > 1 ? QStringLiteral("Tout réactiver") : QStringLiteral("Annuler"));
    // An empty list gives an empty text, which is what hides the banner.
    zoneBanner_->setVisible(!text.isEmpty());
    emit contentChanged();
}

} // namespace velmora
