#pragma once

// The frame the settings panels share (image settings, generator, mask): a
// head with the title, an optional detach button and a close button; a
// scrolling body; dragging by the head within limits that keep 40 pixels of
// the panel in the window; the "Aucune surface sélectionnée." empty state;
// the focus taken on opening and given back on closing; and, while one of its
// sliders is held with the pointer, 28 % opacity so the picture under it
// stays visible. A detached panel fills its own window, does not move and
// stays opaque.
//
// Threading: interface thread only.

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class RegionGuard;

class FloatingPanel : public QFrame {
    Q_OBJECT
public:
    struct Options {
        QString objectName;  // "effects-panel", "mask-panel" ...
        QString titlePrefix; // "Réglages image - "
        QString regionLabel; // its crash screen's label: "Réglages image", "Masque" ...
        int top = 46;        // distance from the window's top when not dragged
        bool detached = false;
        std::function<void()> onClose;
        std::function<void()> onDetach; // empty: no detach button
        // The body serves without a surface too: the title is the prefix
        // alone and the empty state never shows.
        bool surfaceless = false;
    };

    static constexpr int kWidth = 320;
    static constexpr int kRight = 12;
    static constexpr int kKeepVisible = 40;
    static constexpr double kAdjustingOpacity = 0.28;

    FloatingPanel(Options options, QWidget* parent);
    ~FloatingPanel() override;

    // The surface's name in the title, or none ("aucune surface") which also
    // shows the empty body instead of `body()`. A surfaceless panel keeps its
    // title and body whatever it is given.
    void setSubject(const std::optional<QString>& surfaceName);
    QString title() const;
    // Where the panel's own controls go.
    QWidget* body() const { return body_; }
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }
    bool isDetached() const { return options_.detached; }

    // The body fails alone: a throw from `work` replaces the body with the
    // crash screen under the region's label; the head (and its close
    // button) stays. False when it threw or had already failed.
    bool run(const std::function<void()>& work);
    RegionGuard& region() const { return *region_; }

    // Shows the panel: takes the focus, remembering who had it.
    void open();
    // Hides it and gives the focus back when its former owner still exists.
    void close();

    // Size and place in a window of `windowSize`: 320 wide, at most 70 % of
    // its height, at its dragged position or the default one. Call after the
    // window resizes and after the body's content changed.
    void place(QSize windowSize);
    // Where the panel stands while not dragged: the usual place (nothing) or
    // `position`, kept until the next open.
    void setHome(std::optional<QPoint> position) { home_ = position; }
    std::optional<QPoint> draggedPosition() const { return dragged_; }
    QPoint clampedPosition(QPoint wanted) const;

    bool isAdjusting() const { return adjusting_; }

    QPushButton* closeButton() const { return close_; }
    QPushButton* detachButton() const { return detach_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // After the panel closed: what it keeps only while open goes back to
    // how it opens.
    virtual void closed() {}

private:
    void setAdjusting(bool adjusting);
    int wantedHeight() const;

    Options options_;
    QWidget* head_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* detach_ = nullptr;
    QPushButton* close_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    RegionGuard* region_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QSize windowSize_;
    std::optional<QPoint> dragged_;
    std::optional<QPoint> home_;
    std::optional<std::pair<QPoint, QPoint>> drag_; // pointer start (global), panel start
    bool adjusting_ = false;
    QPointer<QWidget> focusBefore_;
};

} // namespace velmora
