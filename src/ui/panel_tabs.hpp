#pragma once

// The top of the floating panel and what its tabs show: the brand, the
// collapse button, the tabs ("Surfaces", "Zones protégées", "Projet", "Cues")
// and their pages, which the window gives. Its buttons call the window's
// operations; it changes no record.
//
// Threading: interface thread only.

#include <QWidget>

#include <functional>
#include <vector>

class QKeyEvent;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace velmora {

// "Surfaces", "Zones protégées", "Projet", "Cues".
inline constexpr int kPanelTabCount = 4;

class PanelTabs : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onCollapse;
    };

    PanelTabs(Callbacks callbacks, int activeTab, QWidget* surfacesPage, QWidget* zonesPage, QWidget* projectPage,
              QWidget* cuesPage, QWidget* parent = nullptr);

    // The top bar and the pages, to lay out in the panel.
    QWidget* topBar() const { return top_; }
    QWidget* pages() const;

    void selectTab(int index);
    int activeTab() const { return active_; }
    QPushButton* tab(int index) const { return tabs_[static_cast<std::size_t>(index)]; }

    // Left, Right, Home and End without modifiers on a focused tab move
    // between the tabs; true when `key` was one of those. The window calls it
    // before its own key handling, which would take the arrows as nudges.
    bool handleTabKey(QObject* watched, const QKeyEvent& key);

private:
    QWidget* top_ = nullptr;
    QStackedWidget* content_ = nullptr;
    std::vector<QPushButton*> tabs_;
    int active_ = 0;
};

} // namespace velmora
