/*
 * Fills a combo box from a list of labels and paints its closed state by hand. showEntries()
 * compares, rebuilds when needed and selects with signals blocked; painting then takes the current
 * text from the style option, so the two meet only through the box's own state.
 */
#include "ui/panels/device_box.hpp"

#include "ui/panels/icons.hpp"
#include "ui/theme.hpp"

#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

namespace velmora {

DeviceBox::DeviceBox(const char* objectName, const QString& accessibleName, QWidget* parent) : QComboBox(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Sized by the panel, not by its longest label; the tooltip gives the
    // chosen one whole.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
}

void DeviceBox::showEntries(const QStringList& labels, int current) {
    const QSignalBlocker quiet(this);
    QStringList shown;
    for (int i = 0; i < count(); ++i) shown << itemText(i);
    if (shown != labels) {
        clear();
        addItems(labels);
    }
    // Compared after the rebuild, because clear() and addItems() move the current index
    // themselves. An index of -1 leaves nothing chosen and the tooltip empty.
    if (currentIndex() != current) setCurrentIndex(current);
    setToolTip(currentText());
}

// An ignored wheel event goes on to the parent widget.
void DeviceBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

void DeviceBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Cuts the option's copy, so the item and the tooltip keep the full label.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    constexpr int kChevron = 14;
    const QPixmap chevron = icons::pixmap(QStringLiteral("ChevronDown"), kChevron,
                                          isEnabled() ? theme::kTextSecondary : theme::kIdleLine, devicePixelRatioF());
    painter.drawPixmap(width() - kChevron - 8, (height() - kChevron) / 2, chevron);
}

} // namespace velmora
