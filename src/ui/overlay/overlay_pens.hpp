#pragma once

// Pens shared by the overlay's tools.

#include <QColor>
#include <QPen>

namespace velmora {

// A dash pattern in pixels whatever the pen's width (Qt counts it in widths).
inline QPen dashedPen(QColor colour, double width, double on, double off) {
    QPen pen(colour, width);
    pen.setDashPattern({on / width, off / width});
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace velmora
