/*
 * Paints the newest camera frame in a 4:3 box with two sets of labelled marks over it, and turns
 * left clicks into box coordinates. setFrame() and setMarks() store their data and schedule a
 * repaint, and paintEvent() draws from what is stored; the picking hint is a child label placed
 * over the picture. toPixels() and toBox() are inverse conversions over the same span, so a mark
 * made from a click lands where the click was. Clicks are emitted whether picking is on or not,
 * and the receiver decides whether they count.
 */
#include "ui/panels/camera_view.hpp"

#include "ui/panels/icons.hpp"
#include "ui/theme.hpp"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The shape of the box, not of the camera's picture, which pictureRect() fits inside it.
constexpr double kAspect = 4.0 / 3.0;
constexpr int kHintMargin = 6;
constexpr double kLabelGap = 5.0;
const QColor kMarkBackground(0, 0, 0, 160);

// Which way a label leaves its point: towards the box's middle, or away
// from it. The clicked corners of the canvas take their labels outwards and
// the surface's corners inwards, so that the two sets stay readable where
// they meet (a surface that fills the canvas sits exactly on the clicks).
enum class Side { Inwards, Outwards };

// For a 20 by 14 label at (10, 10), near the top left of a 296 by 222 box, inwards gives the
// position (15, 15). Outwards gives (-15, -9), which the clamp brings back to (1, 1).
QRectF labelBox(QPointF at, QSizeF size, QSizeF box, Side side) {
    const bool left = at.x() < box.width() / 2;
    const bool top = at.y() < box.height() / 2;
    const bool right = side == Side::Inwards ? left : !left;
    const bool down = side == Side::Inwards ? top : !top;
    // The clamp below raises its upper bound to at least 1, because std::clamp needs bounds in
    // order and a label wider than the box would reverse them.
    const double x = right ? at.x() + kLabelGap : at.x() - kLabelGap - size.width();
    const double y = down ? at.y() + kLabelGap : at.y() - kLabelGap - size.height();
    // Kept whole inside the box.
    return {std::clamp(x, 1.0, std::max(1.0, box.width() - size.width() - 1.0)),
            std::clamp(y, 1.0, std::max(1.0, box.height() - size.height() - 1.0)), size.width(), size.height()};
}

void drawLabel(QPainter& painter, const QString& text, QPointF at, Side side, const QColor& color, bool bold, QSizeF box) {
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The text is drawn centred, so this leaves 4 pixels on its left and right and 1 above and
    // below.
    const QSizeF size(metrics.horizontalAdvance(text) + 8.0, metrics.height() + 2.0);
    const QRectF rect = labelBox(at, size, box, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarkBackground);
    painter.drawRoundedRect(rect, 3, 3);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
}

// A small cross on a dark outline: readable on a bright wall and on a dark one.
void drawCross(QPainter& painter, QPointF at, const QColor& color) {
    constexpr double arm = 5.0;
    QPainterPath cross;
    cross.moveTo(at.x() - arm, at.y());
    cross.lineTo(at.x() + arm, at.y());
    cross.moveTo(at.x(), at.y() - arm);
    cross.lineTo(at.x(), at.y() + arm);
    painter.setBrush(Qt::NoBrush);
    // The same path is stroked twice, the wide dark pen first: 0.9 pixel of the 3 shows on each
    // side of the 1.2 pixel line.
    painter.setPen(QPen(kMarkBackground, 3.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(cross);
    painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(cross);
}

// The middle stays open, to a radius of 2.5 pixels (4.5 less half the 4 pixel outline), so the
// centre of a cross under the ring can still be seen.
void drawRing(QPainter& painter, QPointF at, const QColor& color) {
    constexpr double radius = 4.5;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kMarkBackground, 4.0));
    painter.drawEllipse(at, radius, radius);
    painter.setPen(QPen(color, 2.0));
    painter.drawEllipse(at, radius, radius);
}

} // namespace

CameraView::CameraView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("camera-panel__view"));
    setAccessibleName(QStringLiteral("Image caméra"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A click in the picture leaves the keyboard focus on the control that had it.
    setFocusPolicy(Qt::NoFocus);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("camera-panel__hint"));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setAlignment(Qt::AlignCenter);
    // The bottom corners of the picture lie under it: clicks go through.
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->hide();
}

// A width of 296 gives 222, and 120 gives 90.
int CameraView::heightForWidth(int width) const { return static_cast<int>(std::lround(width / kAspect)); }

QSize CameraView::sizeHint() const { return {296, heightForWidth(296)}; }

QSize CameraView::minimumSizeHint() const { return {120, heightForWidth(120)}; }

void CameraView::setFrame(const QImage& frame) {
    // Clearing an empty box costs no repaint.
    if (frame.isNull() && frame_.isNull()) return;
    frame_ = frame;
    update();
}

QRectF CameraView::pictureRect() const {
    if (frame_.isNull() || frame_.width() <= 0 || frame_.height() <= 0) return {};
    // A 1920 by 1080 picture in a 296 by 222 box becomes 296 by 166.5, with 27.75 pixels left free
    // above and below.
    const QSizeF picture = QSizeF(frame_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {(width() - picture.width()) / 2.0, (height() - picture.height()) / 2.0, picture.width(), picture.height()};
}

void CameraView::setPicking(const std::optional<QString>& nextPrompt) {
    picking_ = nextPrompt.has_value();
    if (picking_) {
        setCursor(Qt::CrossCursor);
        hint_->setText(QStringLiteral("Cliquez sur : ") + *nextPrompt);
        // Placed after the text is set, since the hint's size follows its text.
        placeHint();
    } else {
        unsetCursor();
    }
    hint_->setVisible(picking_);
}

void CameraView::setMarks(std::vector<Mark> clicks, std::vector<Mark> corners) {
    // The panel sends its marks at every refresh; equal sets cause no repaint.
    if (clicks == clicks_ && corners == corners_) return;
    clicks_ = std::move(clicks);
    corners_ = std::move(corners);
    update();
}

// The span is the width less one: in a box 296 wide, 1.0 gives column 295. The lower limit of 1
// covers a box with no extent.
QPointF CameraView::toPixels(Point box) const {
    return {box.x * std::max(1, width() - 1), box.y * std::max(1, height() - 1)};
}

// Clamped because a fractional position within the last pixel, such as 295.5 of 295, would
// otherwise exceed 1.
Point CameraView::toBox(QPointF pixels) const {
    return {std::clamp(pixels.x() / std::max(1, width() - 1), 0.0, 1.0),
            std::clamp(pixels.y() / std::max(1, height() - 1), 0.0, 1.0)};
}

void CameraView::placeHint() {
    hint_->adjustSize();
    // A longer hint is held inside the margins: in a box 120 wide, to 108 pixels.
    const int w = std::min(hint_->width(), width() - 2 * kHintMargin);
    hint_->setGeometry((width() - w) / 2, height() - kHintMargin - hint_->height(), w, hint_->height());
}

void CameraView::resizeEvent(QResizeEvent*) { placeHint(); }

void CameraView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // The base class ignores the press, which lets it travel on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    emit clicked(toBox(event->position()));
}

void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::kVoid);
    if (frame_.isNull()) {
        const QPixmap idle = icons::pixmap(QStringLiteral("Camera"), 28, theme::kSubtle, devicePixelRatioF());
        painter.drawPixmap((width() - 28) / 2, (height() - 28) / 2, idle);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(), frame_);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF box = size();
    // Centred on the pixel the box position names.
    const auto at = [this](Point p) { return toPixels(p) + QPointF(0.5, 0.5); };
    // Labels are drawn after both sets of marks, so no cross or ring covers a text. Marks appear
    // even when there is no frame.
    for (const Mark& m : clicks_) drawCross(painter, at(m.at), Qt::white);
    for (const Mark& m : corners_) drawRing(painter, at(m.at), theme::kAccent);
    for (const Mark& m : clicks_) drawLabel(painter, m.label, at(m.at), Side::Outwards, Qt::white, false, box);
    for (const Mark& m : corners_) drawLabel(painter, m.label, at(m.at), Side::Inwards, theme::kAccent, true, box);
    // The border lies on whole coordinates, where antialiasing would spread a one pixel line over
    // two.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(theme::kSubtle);
    painter.setBrush(Qt::NoBrush);
    // A rectangle outlined with this pen extends one pixel past its size, so it is shrunk to keep
    // the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace velmora
