/*
 * Paints the corner handles and gives each a pixel-less button for the keyboard and assistive
 * tools. The button holds a surface id and corner number, set by assign(), and reports focus and
 * activation to the overlay with them. It also asks the overlay to repaint when its focus changes,
 * since the drawing is done there.
 */
#include "ui/corner_handle.hpp"

#include "ui/canvas_overlay.hpp"
#include "ui/theme.hpp"

#include <QKeyEvent>
#include <QPainter>

namespace velmora {

QString cornerLabel(int corner) { return QStringLiteral("P%1").arg(corner); }

void paintCornerHandle(QPainter& g, QPointF c, int corner, const CornerLook& look) {
    constexpr double kCompactRadius = 4.0;
    constexpr double kHaloRadius = 11.0;
    constexpr double kCompactHaloRadius = 7.0;
    constexpr double kDotRadius = 1.5;
    const bool full = look.full;
    // The first match wins: degenerate over full, full over lit. A lit full handle therefore keeps
    // the accent colour.
    const QColor ringColour = look.degenerate ? theme::kZoneActive : full ? theme::kAccent : look.lit ? theme::kText : theme::kIdleLine;
    if (look.haloOpacity > 0.0) {
        QColor halo = full ? theme::kAccent : theme::kText;
        halo.setAlphaF(static_cast<float>(look.haloOpacity));
        g.setPen(QPen(halo, 1.0));
        g.setBrush(Qt::NoBrush);
        const double r = full ? kHaloRadius : kCompactHaloRadius;
        g.drawEllipse(c, r, r);
    }
    g.setPen(QPen(ringColour, full ? 1.75 : 1.25));
    g.setBrush(theme::kPanel);
    const double r = full ? kCornerHandleRadius : kCompactRadius;
    g.drawEllipse(c, r, r);
    if (!full) return;
    g.setPen(Qt::NoPen);
    g.setBrush(look.degenerate ? theme::kZoneActive : theme::kAccent);
    g.drawEllipse(c, kDotRadius, kDotRadius);
    g.setPen(theme::kTextTertiary);
    // The point is the left end of the text's baseline: a handle at (100, 100) has its label start
    // at (111, 91).
    g.drawText(c + QPointF(kCornerLabelDx, kCornerLabelDy), cornerLabel(corner));
}

namespace {

QString spokenName(int corner) {
    return QStringLiteral("Point ") + cornerLabel(corner) +
           QStringLiteral(" du cadre : Entrée pour entendre sa position, Ctrl + flèches pour le déplacer");
}

} // namespace

CornerHandle::CornerHandle(CanvasOverlay& overlay, bool full) : QAbstractButton(&overlay), overlay_(overlay), full_(full) {
    setObjectName(QStringLiteral("canvas-overlay__handle"));
    setProperty("full", full);
    // The overlay draws the handle and takes its pointer events.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    // Tab stops at full handles only; compact ones take no focus.
    setFocusPolicy(full ? Qt::TabFocus : Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Until assign() is called the corner is -1 and a click has no target.
        if (corner_ >= 0) overlay_.activate({surfaceId_, corner_});
    });
}

void CornerHandle::assign(const std::string& surfaceId, int corner) {
    // The texts depend on the corner number alone, so a change of surface leaves them as they are.
    if (corner != corner_) {
        setText(cornerLabel(corner));
        setAccessibleName(spokenName(corner));
    }
    surfaceId_ = surfaceId;
    corner_ = corner;
}

void CornerHandle::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the number pad carries the keypad modifier, which must not count as a key
    // combination.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A held key activates once; its repeats are still accepted, so they go no further.
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CornerHandle::keyReleaseEvent(QKeyEvent* event) {
    // The press has already clicked, so the base class's own handling of a Space release is kept
    // out.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void CornerHandle::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // Losing the focus has no counterpart to this call: it only repaints.
    if (corner_ >= 0) overlay_.focused({surfaceId_, corner_});
    overlay_.update();
}

void CornerHandle::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    overlay_.update();
}

} // namespace velmora
