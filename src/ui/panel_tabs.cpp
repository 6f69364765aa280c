/*
 * Builds the panel's top bar and page stack, and keeps the highlighted tab and the visible page in
 * step. Clicks and keys both end in selectTab, the one place that changes the active index after
 * construction. That index addresses the buttons and the pages alike, so both must be added in the
 * same order.
 */
#include "ui/panel_tabs.hpp"

#include "ui/named_label.hpp"
#include "ui/panels/icons.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

PanelTabs::PanelTabs(Callbacks callbacks, int activeTab, QWidget* surfacesPage, QWidget* zonesPage, QWidget* projectPage,
                     QWidget* cuesPage, QWidget* parent)
    : QWidget(parent), active_(activeTab) {
    hide(); // a holder only: its two parts are laid out by the panel
    // Child of the panel, not of this widget: hiding the holder would otherwise hide the bar too.
    // The same goes for the page stack below.
    top_ = new QWidget(parent);
    top_->setObjectName(QStringLiteral("top-bar"));
    top_->setAttribute(Qt::WA_StyledBackground, true);
    auto* topLayout = new QVBoxLayout(top_);
    topLayout->setContentsMargins(14, 10, 10, 0);
    topLayout->setSpacing(6);
    auto* brandRow = new QHBoxLayout;
    auto* brand = namedLabel(QStringLiteral("VEL<b>MORA</b>"), "top-bar__brand", top_);
    brand->setTextFormat(Qt::RichText);
    brandRow->addWidget(brand);
    brandRow->addStretch(1);
    auto* collapse = new QPushButton(top_);
    collapse->setIcon(icons::icon(QStringLiteral("ChevronLeft")));
    collapse->setObjectName(QStringLiteral("top-bar__collapse"));
    collapse->setToolTip(QStringLiteral("Masquer le panneau (U)"));
    collapse->setAccessibleName(collapse->toolTip());
    collapse->setCursor(Qt::PointingHandCursor);
    // The callback is copied into the connection because the constructor's argument does not
    // outlive it.
    connect(collapse, &QPushButton::clicked, this, [onCollapse = callbacks.onCollapse] { onCollapse(); });
    brandRow->addWidget(collapse);
    topLayout->addLayout(brandRow);

    auto* tabs = new QWidget(top_);
    tabs->setObjectName(QStringLiteral("tabs"));
    auto* tabLayout = new QHBoxLayout(tabs);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(2);
    // One entry for each of the kPanelTabCount tabs, in the order the pages are added to the stack
    // below.
    const std::pair<QString, QString> tabDefs[] = {
        {QStringLiteral("Surfaces"), QStringLiteral("Les cadres à projeter, et leur masque (forme ou fichier) une fois sélectionnés")},
        {QStringLiteral("Zones protégées"), QStringLiteral("Zones d'exclusion : elles restent toujours noires (issue de secours, extincteur)")},
        {QStringLiteral("Projet"), QStringLiteral("Fichier projet, son (fichier ou micro) et grille de calibration")},
        {QStringLiteral("Cues"), QStringLiteral("Les looks du spectacle, rappelés dans l'ordre avec un fondu (Page suivante, Page précédente)")},
    };
    for (int i = 0; i < kPanelTabCount; ++i) {
        auto* tab = new QPushButton(tabDefs[i].first, tabs);
        tab->setObjectName(QStringLiteral("tabs__tab"));
        tab->setToolTip(tabDefs[i].second);
        tab->setAccessibleName(tabDefs[i].first);
        tab->setCursor(Qt::PointingHandCursor);
        connect(tab, &QPushButton::clicked, this, [this, i] { selectTab(i); });
        tabLayout->addWidget(tab);
        tabs_.push_back(tab);
    }
    tabLayout->addStretch(1);
    topLayout->addWidget(tabs);

    content_ = new QStackedWidget(parent);
    content_->setObjectName(QStringLiteral("tab-content"));
    content_->addWidget(surfacesPage);
    content_->addWidget(zonesPage);
    content_->addWidget(projectPage);
    content_->addWidget(cuesPage);
    // Last, because it needs the buttons and pages in place; it also brings an out-of-range
    // starting index back into range.
    selectTab(active_);
}

QWidget* PanelTabs::pages() const { return content_; }

void PanelTabs::selectTab(int index) {
    // Out-of-range indexes go to the nearest end: with four tabs, -1 gives 0 and 7 gives 3.
    active_ = std::clamp(index, 0, kPanelTabCount - 1);
    for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
        QPushButton* t = tabs_[static_cast<std::size_t>(i)];
        t->setProperty("selected", i == active_);
        // Qt does not reapply style sheet rules when a dynamic property changes; unpolishing and
        // polishing again makes the new "selected" value show.
        t->style()->unpolish(t);
        t->style()->polish(t);
    }
    content_->setCurrentIndex(active_);
}

bool PanelTabs::handleTabKey(QObject* watched, const QKeyEvent& key) {
    // The keypad flag is ignored because arrow keys can carry it without any modifier being held.
    const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const auto* tab = qobject_cast<QPushButton*>(watched);
    if (!plain || !tab || std::find(tabs_.begin(), tabs_.end(), tab) == tabs_.end()) return false;
    int next = -1;
    // Adding the count before the remainder keeps the value positive: from tab 0, (0 + 4 - 1) % 4
    // gives 3, and Right from tab 3 gives 0. The step starts from the active tab, even if another
    // one has the focus.
    if (key.key() == Qt::Key_Left) next = (active_ + kPanelTabCount - 1) % kPanelTabCount;
    if (key.key() == Qt::Key_Right) next = (active_ + 1) % kPanelTabCount;
    if (key.key() == Qt::Key_Home) next = 0;
    if (key.key() == Qt::Key_End) next = kPanelTabCount - 1;
    if (next < 0) return false;
    selectTab(next);
    // The focus follows the selection, so the next arrow key arrives at the tab now shown.
    tabs_[static_cast<std::size_t>(next)]->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace velmora
