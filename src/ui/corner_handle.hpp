#pragma once

// The editing overlay's corner handles as the keyboard and assistive tools
// see them.
//
// Threading: interface thread only.

#include <QAbstractButton>
#include <QPointF>

#include <string>

class QPainter;

namespace velmora {

class CanvasOverlay;

// "P0" to "P3", the label drawn beside a corner handle.
QString cornerLabel(int corner);

// How a corner handle looks: full (the active surface's, with its dot and
// label) or compact; `degenerate` marks an unusable quadrilateral; `lit`
// (hovered or pressed) brightens a compact ring; `haloOpacity` 0 draws no halo.
struct CornerLook {
    bool full = false;
    bool degenerate = false;
    bool lit = false;
    double haloOpacity = 0.0;
};
// Draws the handle of `corner` centred on `c`; the editing overlay and the
// layer that shows covered handles above the panels draw it alike.
void paintCornerHandle(QPainter& g, QPointF c, int corner, const CornerLook& look);
// Sizes in screen pixels; they do not follow the output's size.
inline constexpr double kCornerHandleRadius = 7.0;
inline constexpr double kCornerLabelDx = 11.0;
inline constexpr double kCornerLabelDy = -9.0;

// A corner handle as the keyboard and assistive tools see it: a button
// without any pixels of its own (the overlay draws it and takes its pointer
// events). Enter or Space activates it; its focus makes it the keyboard
// target point.
class CornerHandle : public QAbstractButton {
    Q_OBJECT
public:
    CornerHandle(CanvasOverlay& overlay, bool full);

    bool isFull() const { return full_; }
    const std::string& surfaceId() const { return surfaceId_; }
    int corner() const { return corner_; }
    void assign(const std::string& surfaceId, int corner);

protected:
    void paintEvent(QPaintEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CanvasOverlay& overlay_;
    bool full_;
    std::string surfaceId_;
    int corner_ = -1;
};

} // namespace velmora
