/*
 * Paints the start-up picture in code and builds the screen that shows it above the product and
 * version lines. The picture is painted back to front: beam, glow, three panels, then the
 * wordmark. Positions are fractions of the width and height, so the drawing follows the requested
 * size without an image file.
 */
#include "ui/splash_picture.hpp"

#include "host/app_info.hpp"
#include "ui/named_label.hpp"
#include "ui/theme.hpp"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

QPixmap splashPicture(QSize size, double dpr) {
    // The smallest picture is 240 x 120, which also keeps the font's pixel size above zero further
    // down.
    const QSize logical(std::max(240, size.width()), std::max(120, size.height()));
    QPixmap pixmap(logical * dpr);
    // From here on the painter works in logical units: a 900 x 300 picture at ratio 2 has 1800 x
    // 600 pixels but is still drawn as 900 x 300.
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined until filled; transparent lets the screen's background
    // show around the drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = logical.width();
    const double h = logical.height();

    // The beam: from a point of light at the left towards the wall.
    const QPointF lens(w * 0.08, h * 0.5);
    QPainterPath beam;
    beam.moveTo(lens);
    // The beam ends at 0.62 of the width, past the panels' left edge at 0.58, so the panels
    // painted later cover its end.
    beam.lineTo(w * 0.62, h * 0.08);
    beam.lineTo(w * 0.62, h * 0.92);
    beam.closeSubpath();
    QLinearGradient beamLight(lens, QPointF(w * 0.62, h * 0.5));
    QColor accent = theme::kAccent;
    accent.setAlpha(90);
    beamLight.setColorAt(0.0, accent);
    accent.setAlpha(0);
    beamLight.setColorAt(1.0, accent);
    p.fillPath(beam, beamLight);

    QRadialGradient glow(lens, h * 0.12);
    glow.setColorAt(0.0, QColor(255, 255, 240));
    glow.setColorAt(0.3, theme::kAccent);
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(glow);
    // The glow has faded out at its rim, and an outline would draw a visible ring there.
    p.setPen(Qt::NoPen);
    p.drawEllipse(lens, h * 0.12, h * 0.12);

    // Three panels fitted to a wall: a triptych, the wings slanted.
    auto panel = [&](QPolygonF quad, QColor from, QColor to) {
        QLinearGradient fill(quad.boundingRect().topLeft(), quad.boundingRect().bottomRight());
        fill.setColorAt(0, from);
        fill.setColorAt(1, to);
        p.setBrush(fill);
        // Set for each panel because the glow left the painter without a pen.
        p.setPen(QPen(theme::kAccent, 1.2));
        p.drawPolygon(quad);
    };
    // Neighbouring panels share x1 and x2 and the heights there, so no gap opens between them. The
    // wings narrow from 0.64 of the height at the fold to 0.40 at the outer edge, which makes them
    // look turned.
    const double x0 = w * 0.58, x1 = w * 0.72, x2 = w * 0.86, x3 = w * 0.97;
    panel(QPolygonF({{x0, h * 0.30}, {x1, h * 0.18}, {x1, h * 0.82}, {x0, h * 0.70}}), QColor("#1b2a4a"), QColor("#3aa6b9"));
    panel(QPolygonF({{x1, h * 0.18}, {x2, h * 0.18}, {x2, h * 0.82}, {x1, h * 0.82}}), QColor("#2a0a4a"), QColor("#ff8a00"));
    panel(QPolygonF({{x2, h * 0.18}, {x3, h * 0.30}, {x3, h * 0.70}, {x2, h * 0.82}}), QColor("#3b2a4a"), QColor("#d7e34d"));

    // Wordmark over the beam.
    QFont font = p.font();
    font.setPixelSize(static_cast<int>(h * 0.2));
    font.setLetterSpacing(QFont::AbsoluteSpacing, h * 0.03);
    font.setWeight(QFont::Light);
    p.setFont(font);
    p.setPen(theme::kText);
    const QRectF text(w * 0.14, h * 0.36, w * 0.44, h * 0.3);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("VEL"));
    // Measured while the font is still light, as the first part was drawn. Measuring after the
    // switch to bold would put the second part in the wrong place.
    const double vel = QFontMetricsF(font).horizontalAdvance(QStringLiteral("VEL"));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    // Only the left edge moves; the right one stays at 0.14 + 0.44 = 0.58 of the width, where the
    // panels begin.
    p.drawText(text.adjusted(vel, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("MORA"));
    return pixmap;
}

// The parent is required and should already have its size, because the picture is painted once
// from its width and pixel ratio and does not follow a later resize.
QWidget* buildSplashScreen(QWidget* parent) {
    auto* splash = new QWidget(parent);
    splash->setObjectName(QStringLiteral("splash-screen"));
    splash->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(splash);
    layout->addStretch(1);
    auto* picture = new QLabel(splash);
    picture->setObjectName(QStringLiteral("splash-screen__picture"));
    picture->setAccessibleName(QStringLiteral("Velmora"));
    picture->setAlignment(Qt::AlignCenter);
    // Takes 70 % of the parent's width up to 900: a parent of 1000 gives 700, one of 1600 gives
    // 900 instead of 1120.
    picture->setPixmap(splashPicture(QSize(std::min(900, static_cast<int>(parent->width() * 0.7)), 300), parent->devicePixelRatioF()));
    layout->addWidget(picture);
    auto* product = namedLabel(QStringLiteral("Lumivex Lab"), "splash-screen__product", splash);
    product->setAlignment(Qt::AlignCenter);
    layout->addWidget(product);
    const std::string_view v = appInfo.version;
    // The length is passed along because a string view need not end in a null character.
    auto* version = namedLabel(QStringLiteral("Version ") + QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())), "splash-screen__version", splash);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    // Together with the equal stretch at the top, this keeps the group centred vertically.
    layout->addStretch(1);
    return splash;
}

} // namespace velmora
