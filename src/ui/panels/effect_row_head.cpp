/*
 * Builds a setting's head line from left to right and hands back the widgets the caller has to
 * update or connect.
 */
#include "ui/panels/effect_row_head.hpp"

#include "ui/named_label.hpp"
#include "ui/panels/hint_toggle.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/row_widgets.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace velmora {

EffectRowHead addEffectRowHead(QBoxLayout* column, const QString& label, HintToggle* hint, const QString& resetName,
                               QWidget* parent) {
    EffectRowHead head;
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    head.label = namedLabel(label, "effect-row__label", parent);
    row->addWidget(head.label);
    if (hint) row->addWidget(hint);
    // Takes up the spare width, which keeps the value and the reset button against the right edge
    // whether or not a hint was added.
    row->addStretch(1);
    // Starts empty: the caller writes the value through the returned pointer.
    head.value = namedLabel(QString(), "effect-row__value", parent);
    head.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(head.value);
    head.reset = new QPushButton(parent);
    head.reset->setObjectName(QStringLiteral("effect-row__reset"));
    head.reset->setIcon(icons::icon(QStringLiteral("Reset")));
    head.reset->setIconSize(QSize(12, 12));
    head.reset->setCursor(Qt::PointingHandCursor);
    // The same text serves twice, since the button shows an icon and no words.
    describe(head.reset, resetName, resetName);
    row->addWidget(head.reset);
    column->addLayout(row);
    return head;
}

} // namespace velmora
