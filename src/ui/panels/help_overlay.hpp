#pragma once

// The built-in user guide: a modal dialog over a dimmed backdrop covering the
// whole window, with the guide ("Prise en main") and the shortcut list
// ("Raccourcis"). While it is open the keyboard stays inside it: Tab and
// Shift+Tab go round its controls, Escape closes it wherever the focus is.
//
// Wiring in the window: hand it every key press of the window while it is
// open, before any shortcut (`takeKey`); a taken key is consumed. A key it
// does not take belongs to the focused control (Space presses a focused help
// button) and must not run the window's own shortcuts. Follow `closed` to
// keep the window's "help open" state, and `reloadRequested` like the other
// regions' crash screens.
//
// Threading: interface thread only.

#include "ui/panels/help_topics.hpp"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QKeyEvent;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace velmora {

class RegionGuard;

class HelpOverlay : public QWidget {
    Q_OBJECT
public:
    // The guide's topics; the program's own by default.
    using TopicSource = std::function<std::vector<Topic>()>;

    explicit HelpOverlay(QWidget* window, TopicSource topics = {});

    void open();
    void close();
    bool isOpen() const { return open_; }

    // A key pressed anywhere in the window while the overlay is open: true
    // when the overlay took it (Escape, Tab and Shift+Tab, the arrows, Home
    // and End on its tab bar).
    bool takeKey(const QKeyEvent& key);

    // 0 for the guide, 1 for the shortcuts.
    int currentTab() const { return current_; }

signals:
    void closed();
    void reloadRequested();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildContent(QWidget* content);
    QWidget* buildGuide();
    QWidget* buildShortcuts();
    void selectTab(int index, bool takeFocus);
    bool handleTabKey(const QKeyEvent& key);
    void moveFocus(bool forward);
    std::vector<QWidget*> focusables() const;
    void focusWithin(QWidget* target, Qt::FocusReason reason);
    void scrollToTopic(std::size_t index);
    void fit();

    QWidget* window_ = nullptr;
    TopicSource topics_;
    QWidget* panel_ = nullptr;
    QWidget* head_ = nullptr;
    QWidget* note_ = nullptr;
    QWidget* tabBar_ = nullptr;
    RegionGuard* guard_ = nullptr;
    std::array<QPushButton*, 2> tabs_{};
    QStackedWidget* pages_ = nullptr;
    QScrollArea* guide_ = nullptr;
    QScrollArea* shortcuts_ = nullptr;
    std::vector<QWidget*> sections_;
    QPointer<QWidget> previousFocus_;
    int current_ = 0;
    bool open_ = false;
    bool built_ = false;
};

} // namespace velmora
