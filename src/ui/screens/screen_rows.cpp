/*
 * Fills a drop-down with the screens that OutputScreens knows and sends the user's pick back to
 * choose. The changed signal rebuilds the whole list, with names_ kept parallel to the box's
 * entries so that an index leads back to a screen name.
 */
#include "ui/screens/screen_rows.hpp"

#include "ui/named_label.hpp"
#include "ui/panels/device_box.hpp"
#include "ui/screens/output_screens.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

ScreenRows::ScreenRows(OutputScreens& screens, QWidget* parent) : QWidget(parent), screens_(screens) {
    setObjectName(QStringLiteral("output-screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* label = namedLabel(QStringLiteral("Écran de sortie"), "settings-tab__label", this);
    column->addWidget(label);
    box_ = new DeviceBox("output-screen__box", QStringLiteral("Écran de sortie"), this);
    box_->setToolTip(QStringLiteral("Écran (vidéoprojecteur) sur lequel la sortie s'affiche en plein écran"));
    label->setBuddy(box_);
    column->addWidget(box_);
    // activated fires for the user's picks only, so refilling the box in showScreens does not loop
    // back into choose. An empty name marks the unplugged entry, which cannot be picked as a
    // target.
    connect(box_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= names_.size() || names_[static_cast<std::size_t>(index)].isEmpty()) return;
        screens_.choose(names_[static_cast<std::size_t>(index)]);
    });
    connect(&screens_, &OutputScreens::changed, this, &ScreenRows::showScreens);
    showScreens();
}

void ScreenRows::showScreens() {
    QStringList labels;
    names_.clear();
    // The choice is preferred to the actual place, so a missing projector stays selected while the
    // window lies elsewhere.
    const QString current = screens_.chosen().isEmpty() ? screens_.current() : screens_.chosen();
    int selected = -1;
    for (const ScreenInfo& s : screens_.screens()) {
        if (s.name == current) selected = static_cast<int>(labels.size());
        labels << OutputScreens::entryText(s);
        names_.push_back(s.name);
    }
    // With two screens plugged and the choice absent, the extra entry gets index 2 and an empty
    // third name.
    if (selected < 0 && !screens_.chosen().isEmpty()) {
        selected = static_cast<int>(labels.size());
        labels << QStringLiteral("%1 · débranché").arg(screens_.chosen());
        names_.emplace_back();
    }
    box_->showEntries(labels, selected);
}

} // namespace velmora
