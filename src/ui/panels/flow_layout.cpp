/*
 * Measures and places wrapped rows with one routine, arrange(): heightForWidth() runs it without
 * moving anything and setGeometry() runs it for real, so both break lines at the same points.
 */
#include "ui/panels/flow_layout.hpp"

#include <QWidget>

#include <algorithm>

namespace velmora {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt() giving null once the list is empty ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->widget() && item->widget()->isHidden()) continue;
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, hence the + 1: in 100 pixels, two 47-wide items 6 apart end at
        // exactly 100 and share a line. An item wider than the area stays put when it starts a
        // line.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + vertical_;
            lineHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + horizontal_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // y already counts the top margin.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace velmora
