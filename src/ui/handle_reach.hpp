#pragma once

// Corner handles stay within reach where a panel, a banner or a button of
// the window lies over them (a full-frame surface has P0 and P3 under the
// floating panel, P1 under the corner buttons): such handles are drawn again
// above whatever covers them, and a press on the drawn handle grabs it, the
// drag going to the editing overlay as if nothing lay above it. Beside the
// handle the covering widget keeps its pointer. Nothing of this while a
// layer over the whole window (help, confirmation, splash, crash screen) is
// shown.
//
// Threading: interface thread only.

#include "scene/records.hpp"

#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <vector>

class QMouseEvent;

namespace velmora {

class CanvasOverlay;

class HandleReach final : public QWidget {
    Q_OBJECT
public:
    // A child of `window` laid over all of it, above the panels; `overlay`
    // is the editing overlay under them.
    HandleReach(QWidget& window, CanvasOverlay& overlay);
    ~HandleReach() override;

    // A press within this distance of a covered handle's centre grabs it.
    static constexpr double kGrabRadiusPx = 10.0;

    // The covered handles, in the window's pixels (what is drawn here).
    struct Covered {
        QPointF at;
        int corner = 0;
        bool full = false;
    };
    std::vector<Covered> coveredHandles() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Works out the covered handles again and repaints where they changed.
    void refresh();
    QRegion regionOf(const std::vector<Covered>& handles) const;
    bool covered(QPoint windowPoint) const;
    bool layerShown() const;
    void keepOnTop();
    void forward(QMouseEvent& event, QEvent::Type type);

    QWidget& window_;
    QPointer<CanvasOverlay> overlay_;
    std::vector<Covered> drawn_;
    bool forwarding_ = false; // a drag begun here goes on in the overlay
    bool raising_ = false;
};

} // namespace velmora
