/*
 * Draws the interface's icons from a table that maps a name to a function painting on a 24-unit
 * square. A QIcon reaches its drawing through an icon engine, which looks the name up at paint
 * time and picks the colour for the mode and state; pixmap() reads the same table with one given
 * colour. Both paths end in render(), which sets the scale, pen and empty brush that the drawings
 * rely on.
 */
#include "ui/panels/icons.hpp"

#include "ui/theme.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>

namespace velmora::icons {

namespace {

// Every icon is drawn in a 24 × 24 box with a 1.7-unit stroke, then scaled.
using Drawing = std::function<void(QPainter&)>;

// Joins the points with straight segments in the order given. `closed` adds the edge back to the
// first point, so that corner gets a proper join instead of two loose line ends.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first) path.moveTo(p);
        else path.lineTo(p);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}

// Fills with the pen's colour, so solid shapes follow the tint passed to render(). The outline is
// still stroked, which grows the shape by half the pen width, 0.85 units, on each side. The
// restore brings back the empty brush for whatever is drawn next.
void filled(QPainter& p, const QPainterPath& path) {
    p.save();
    p.setBrush(p.pen().color());
    p.drawPath(path);
    p.restore();
}

// The lids are two quadratic curves meeting at the corners (2.5, 12) and (21.5, 12). The control
// points are not on the curves: with controls at y 2.5 and 21.5, the lids reach only y 7.25 and
// 16.75, so the pupil of radius 3 fits between them.
void eye(QPainter& p) {
    QPainterPath outline;
    outline.moveTo(2.5, 12);
    outline.quadTo(12, 2.5, 21.5, 12);
    outline.quadTo(12, 21.5, 2.5, 12);
    p.drawPath(outline);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void lockBody(QPainter& p) { p.drawRoundedRect(QRectF(5, 11, 14, 10), 1.5, 1.5); }

const std::map<QString, Drawing>& table() {
    // Built on the first call and shared by later ones. The map keeps its keys sorted, which is
    // also the order names() returns.
    static const std::map<QString, Drawing> t = {
        {QStringLiteral("Adjust"),
         [](QPainter& p) {
             for (int i = 0; i < 3; ++i) {
                 // Gives y 6, 12 and 18, the heights of the three knobs below.
                 const double y = 6 + i * 6;
                 p.drawLine(QPointF(3, y), QPointF(21, y));
             }
             p.save();
             // The knobs take the panel colour to hide the line behind them, so they must be drawn
             // after the lines. This fill is fixed by the theme and does not follow the icon's
             // tint.
             p.setBrush(theme::kPanel);
             p.drawEllipse(QPointF(8, 6), 2.2, 2.2);
             p.drawEllipse(QPointF(16, 12), 2.2, 2.2);
             p.drawEllipse(QPointF(10, 18), 2.2, 2.2);
             p.restore();
         }},
        {QStringLiteral("Camera"),
         [](QPainter& p) {
             p.drawPath(polyline({{3, 8.5}, {7.5, 8.5}, {9.5, 5.5}, {14.5, 5.5}, {16.5, 8.5}, {21, 8.5}, {21, 19}, {3, 19}},
                                 true));
             p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
         }},
        {QStringLiteral("ChevronDown"), [](QPainter& p) { p.drawPath(polyline({{6, 9}, {12, 15}, {18, 9}})); }},
        {QStringLiteral("ChevronUp"), [](QPainter& p) { p.drawPath(polyline({{6, 15}, {12, 9}, {18, 15}})); }},
        {QStringLiteral("ChevronLeft"), [](QPainter& p) { p.drawPath(polyline({{15, 6}, {9, 12}, {15, 18}})); }},
        {QStringLiteral("ChevronRight"), [](QPainter& p) { p.drawPath(polyline({{9, 6}, {15, 12}, {9, 18}})); }},
        {QStringLiteral("ArrowUp"),
         [](QPainter& p) {
             p.drawLine(QPointF(12, 20), QPointF(12, 5));
             p.drawPath(polyline({{6, 11}, {12, 5}, {18, 11}}));
         }},
        {QStringLiteral("ArrowDown"),
         [](QPainter& p) {
             p.drawLine(QPointF(12, 4), QPointF(12, 19));
             p.drawPath(polyline({{6, 13}, {12, 19}, {18, 13}}));
         }},
        {QStringLiteral("Close"),
         [](QPainter& p) {
             p.drawLine(QPointF(6, 6), QPointF(18, 18));
             p.drawLine(QPointF(18, 6), QPointF(6, 18));
         }},
        {QStringLiteral("Copy"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(8, 8, 12, 12), 1.5, 1.5);
             p.drawPath(polyline({{16, 5}, {16, 4}, {4, 4}, {4, 16}, {5, 16}}));
         }},
        {QStringLiteral("Detach"),
         [](QPainter& p) {
             p.drawPath(polyline({{11, 4}, {4, 4}, {4, 20}, {20, 20}, {20, 13}}));
             p.drawLine(QPointF(11, 13), QPointF(20, 4));
             p.drawPath(polyline({{14, 4}, {20, 4}, {20, 10}}));
         }},
        {QStringLiteral("Edit"),
         [](QPainter& p) {
             p.drawPath(polyline({{4, 20}, {5, 15}, {16, 4}, {20, 8}, {9, 19}}, true));
             p.drawLine(QPointF(13.5, 6.5), QPointF(17.5, 10.5));
         }},
        {QStringLiteral("Eye"), eye},
        {QStringLiteral("EyeOff"),
         [](QPainter& p) {
             eye(p);
             p.drawLine(QPointF(4, 20), QPointF(20, 4));
         }},
        {QStringLiteral("Film"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(4, 3, 16, 18), 1.5, 1.5);
             p.drawLine(QPointF(8, 3), QPointF(8, 21));
             p.drawLine(QPointF(16, 3), QPointF(16, 21));
             for (double y : {7.5, 12.0, 16.5}) {
                 p.drawLine(QPointF(4, y), QPointF(8, y));
                 p.drawLine(QPointF(16, y), QPointF(20, y));
             }
         }},
        {QStringLiteral("Fractal"),
         [](QPainter& p) {
             // A golden spiral in five quarter turns.
             QPainterPath path;
             // The radius grows by 3.4 % every 0.09 rad, from 0.6 to about 12.2 after 90 steps, so
             // the curve ends close to the bottom edge of the box. More steps or a larger factor
             // would carry it outside.
             double r = 0.6;
             double angle = 0;
             path.moveTo(12, 12);
             for (int i = 0; i < 90; ++i) {
                 angle += 0.09;
                 r *= 1.034;
                 path.lineTo(12 + r * std::cos(angle), 12 + r * std::sin(angle));
             }
             p.drawPath(path);
         }},
        {QStringLiteral("Grid"),
         [](QPainter& p) {
             p.drawRect(QRectF(4, 4, 16, 16));
             // The inner lines cut the 16-unit square in thirds: 4 + 16 / 3 = 9.33 and 4 + 32 / 3
             // = 14.67.
             p.drawLine(QPointF(9.33, 4), QPointF(9.33, 20));
             p.drawLine(QPointF(14.67, 4), QPointF(14.67, 20));
             p.drawLine(QPointF(4, 9.33), QPointF(20, 9.33));
             p.drawLine(QPointF(4, 14.67), QPointF(20, 14.67));
         }},
        {QStringLiteral("Help"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             QPainterPath hook;
             hook.moveTo(9.5, 9.5);
             hook.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
             hook.cubicTo(14.5, 11.5, 12, 11.5, 12, 14);
             p.drawPath(hook);
             filled(p, [] {
                 QPainterPath dot;
                 dot.addEllipse(QPointF(12, 17), 0.8, 0.8);
                 return dot;
             }());
         }},
        {QStringLiteral("Image"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3, 5, 18, 14), 1.5, 1.5);
             p.drawPath(polyline({{3, 17}, {9, 11}, {13, 15}, {16, 12}, {21, 17}}));
             p.drawEllipse(QPointF(16, 9), 1.5, 1.5);
         }},
        {QStringLiteral("Lock"),
         [](QPainter& p) {
             lockBody(p);
             QPainterPath shackle;
             shackle.moveTo(8, 11);
             shackle.lineTo(8, 8);
             // Qt counts arc angles in degrees, counter-clockwise from three o'clock. Starting at
             // 180 and sweeping by -180 therefore goes from (8, 8) over the top to (16, 8), where
             // the right leg begins.
             shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
             shackle.lineTo(16, 11);
             p.drawPath(shackle);
         }},
        {QStringLiteral("Unlock"),
         [](QPainter& p) {
             lockBody(p);
             QPainterPath shackle;
             shackle.moveTo(8, 11);
             shackle.lineTo(8, 8);
             // The sweep stops 30 degrees short of the closed lock's, at about (15.5, 6), and no
             // right leg follows, so the shackle ends in the air.
             shackle.arcTo(QRectF(8, 4, 8, 8), 180, -150);
             p.drawPath(shackle);
         }},
        {QStringLiteral("Loop"),
         [](QPainter& p) {
             QPainterPath path;
             path.moveTo(5, 12);
             path.lineTo(5, 10);
             path.quadTo(5, 7, 8, 7);
             path.lineTo(19, 7);
             // This moveTo starts a separate stroke: the first one turned by half a turn about the
             // centre, each (x, y) becoming (24 - x, 24 - y). The two arrowheads below mirror each
             // other the same way, so a change to one half needs its counterpart.
             path.moveTo(19, 12);
             path.lineTo(19, 14);
             path.quadTo(19, 17, 16, 17);
             path.lineTo(5, 17);
             p.drawPath(path);
             p.drawPath(polyline({{16, 4}, {19, 7}, {16, 10}}));
             p.drawPath(polyline({{8, 14}, {5, 17}, {8, 20}}));
         }},
        {QStringLiteral("Mask"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
             p.drawEllipse(QPointF(12, 12), 5, 5);
         }},
        {QStringLiteral("Pause"),
         [](QPainter& p) {
             filled(p, [] {
                 QPainterPath bars;
                 bars.addRect(QRectF(7, 5, 3, 14));
                 bars.addRect(QRectF(14, 5, 3, 14));
                 return bars;
             }());
         }},
        {QStringLiteral("Play"), [](QPainter& p) { filled(p, polyline({{8, 5}, {19, 12}, {8, 19}}, true)); }},
        {QStringLiteral("Plus"),
         [](QPainter& p) {
             p.drawLine(QPointF(12, 5), QPointF(12, 19));
             p.drawLine(QPointF(5, 12), QPointF(19, 12));
         }},
        {QStringLiteral("Reset"),
         [](QPainter& p) {
             QPainterPath arc;
             // arcMoveTo places the pen on the arc first; without it, arcTo would draw a line from
             // the path's origin to the arc. The clockwise sweep of 300 degrees leaves a 60-degree
             // gap on the left, and it starts at about (5.9, 8.5), the corner of the arrowhead
             // below.
             arc.arcMoveTo(QRectF(5, 5, 14, 14), 150);
             arc.arcTo(QRectF(5, 5, 14, 14), 150, -300);
             p.drawPath(arc);
             p.drawPath(polyline({{5, 4}, {5.9, 8.5}, {10.3, 7.6}}));
         }},
        {QStringLiteral("Stop"),
         [](QPainter& p) {
             filled(p, [] {
                 QPainterPath square;
                 square.addRect(QRectF(6, 6, 12, 12));
                 return square;
             }());
         }},
        {QStringLiteral("Trash"),
         [](QPainter& p) {
             p.drawLine(QPointF(4, 7), QPointF(20, 7));
             p.drawPath(polyline({{9, 7}, {9, 4}, {15, 4}, {15, 7}}));
             p.drawPath(polyline({{6, 7}, {7, 20}, {17, 20}, {18, 7}}));
             p.drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
             p.drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
         }},
        {QStringLiteral("Volume"),
         [](QPainter& p) {
             p.drawPath(polyline({{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}}, true));
             QPainterPath wave;
             // The arc runs from 50 to -50 degrees, which centres the wave on the speaker's axis
             // at y 12.
             wave.arcMoveTo(QRectF(10, 7, 10, 10), 50);
             wave.arcTo(QRectF(10, 7, 10, 10), 50, -100);
             p.drawPath(wave);
         }},
        {QStringLiteral("Zone"),
         [](QPainter& p) {
             QPainterPath shield;
             shield.moveTo(12, 3);
             shield.lineTo(20, 6);
             shield.cubicTo(20, 13, 17, 18, 12, 21);
             shield.cubicTo(7, 18, 4, 13, 4, 6);
             shield.closeSubpath();
             p.drawPath(shield);
             p.drawLine(QPointF(8, 8), QPointF(16, 16));
         }},
        {QStringLiteral("Square"), [](QPainter& p) { p.drawRect(QRectF(5, 5, 14, 14)); }},
        {QStringLiteral("Circle"), [](QPainter& p) { p.drawEllipse(QPointF(12, 12), 7.5, 7.5); }},
        {QStringLiteral("Polygon"), [](QPainter& p) { p.drawPath(polyline({{12, 3.5}, {20.5, 9.5}, {17, 20}, {7, 20}, {3.5, 9.5}}, true)); }},
        {QStringLiteral("Bezier"),
         [](QPainter& p) {
             QPainterPath curve;
             curve.moveTo(4, 18);
             curve.cubicTo(6, 4, 18, 20, 20, 6);
             p.drawPath(curve);
             // The handles have their own coordinates: their ends (7, 9) and (17, 15) are not the
             // curve's control points (6, 4) and (18, 20). Changing the curve does not move them.
             p.drawLine(QPointF(4, 18), QPointF(7, 9));
             p.drawLine(QPointF(20, 6), QPointF(17, 15));
             filled(p, [] {
                 QPainterPath dots;
                 dots.addEllipse(QPointF(7, 9), 1.4, 1.4);
                 dots.addEllipse(QPointF(17, 15), 1.4, 1.4);
                 return dots;
             }());
         }},
        {QStringLiteral("Empty"),
         [](QPainter& p) {
             // Copying the current pen changes the dash style alone and keeps the colour, width
             // and round caps set by render().
             QPen pen = p.pen();
             pen.setStyle(Qt::DashLine);
             p.setPen(pen);
             p.drawRoundedRect(QRectF(4, 5, 16, 14), 1.5, 1.5);
         }},
    };
    return t;
}

// Fits the largest centred square into the box and maps it to the drawing's 24 units. A 48 × 32
// box gives a side of 32, an offset of (8, 0) and a scale of 4/3. The stroke scales with the
// shape, so 1.7 units become about 2.3 pixels there.
void render(QPainter& painter, const QRectF& box, const Drawing& drawing, const QColor& color) {
    // A drawing may leave the pen changed, as "Empty" does; the save and restore here keep that,
    // and the transform, from reaching the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double side = std::min(box.width(), box.height());
    // The translation comes before the scale because its offset is in the box's own units; after
    // the scale it would be multiplied too.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, 1.7);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    drawing(painter);
    painter.restore();
}

// Keeps only a name and a tint and redraws for each request, so no size is ever stretched from
// another one.
class VectorIconEngine final : public QIconEngine {
public:
    VectorIconEngine(QString name, Tint tint) : name_(std::move(name)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const auto it = table().find(name_);
        if (it == table().end()) return;
        // Disabled is tested first, so a checked button that is also disabled shows the disabled
        // colour, not the accent.
        const QColor& color =
            mode == QIcon::Disabled ? tint_.disabled : (state == QIcon::On || mode == QIcon::Selected) ? tint_.on : tint_.normal;
        render(*painter, rect, it->second, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is altered and returned.
            QPainter painter(&pm);
            paint(&painter, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        // Set after painting on purpose. A 16 × 16 request at scale 2 makes a 32 × 32 pixmap, and
        // paint() is given that full size in device pixels; with the ratio already set, the
        // painter would count in logical units and draw twice too large.
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    // The caller owns the copy, and the name and tint are all the state it needs.
    QIconEngine* clone() const override { return new VectorIconEngine(name_, tint_); }
    QString key() const override { return QStringLiteral("velmora-vector"); }
    QString iconName() override { return name_; }

private:
    QString name_;
    Tint tint_;
};

} // namespace

bool has(const QString& name) { return table().count(name) > 0; }

QStringList names() {
    QStringList out;
    for (const auto& [name, drawing] : table()) out << name;
    return out;
}

Tint defaultTint() { return {theme::kText, theme::kAccent, theme::kIdleLine}; }

QIcon icon(const QString& name) { return icon(name, defaultTint()); }

QIcon icon(const QString& name, const Tint& tint) {
    // Returning an icon without an engine lets the caller detect an unknown name with isNull(). An
    // engine holding such a name would look valid and paint nothing.
    if (!has(name)) return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new VectorIconEngine(name, tint));
}

// `size` is in logical pixels: 16 at a ratio of 1.5 gives a 24 × 24 pixmap that still displays as
// 16. Unlike icon(), an unknown name yields a transparent picture of the full size, so a layout
// around it keeps its dimensions.
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.fill(Qt::transparent);
    const auto it = table().find(name);
    if (it != table().end()) {
        QPainter painter(&pm);
        render(painter, QRectF(0, 0, pm.width(), pm.height()), it->second, color);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

} // namespace velmora::icons
