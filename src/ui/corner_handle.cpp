#include "ui/corner_handle.hpp"

#include "ui/canvas_overlay.hpp"

#include <QKeyEvent>

namespace velmora {

QString cornerLabel(int corner) { return QStringLiteral("P%1").arg(corner); }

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
    setFocusPolicy(full ? Qt::TabFocus : Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (corner_ >= 0) overlay_.activate({surfaceId_, corner_});
    });
}

void CornerHandle::assign(const std::string& surfaceId, int corner) {
    if (corner != corner_) {
        setText(cornerLabel(corner));
        setAccessibleName(spokenName(corner));
    }
    surfaceId_ = surfaceId;
    corner_ = corner;
}

void CornerHandle::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CornerHandle::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void CornerHandle::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    if (corner_ >= 0) overlay_.focused({surfaceId_, corner_});
    overlay_.update();
}

void CornerHandle::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    overlay_.update();
}

} // namespace velmora
