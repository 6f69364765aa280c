/*
 * Offers preset swatches and a hexadecimal field, both of which report a colour through onPick_.
 * showColor() is the way back: it marks the swatch that matches the scene's colour and fills the
 * field, without calling onPick_. The swatch buttons are kept in the order of kColorSwatches,
 * because showColor() pairs the two by index.
 */
#include "ui/panels/color_picker.hpp"

#include "scene/records.hpp"
#include "ui/panels/row_widgets.hpp"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora {

ColorPicker::ColorPicker(std::function<void(const std::string&)> onPick, QWidget* parent)
    : QFrame(parent), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("color-picker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    int i = 0;
    for (const ColorSwatch& swatch : kColorSwatches) {
        auto* b = new ColorButton(this);
        b->setObjectName(QStringLiteral("color-picker__swatch"));
        const QString name = QString::fromUtf8(swatch.name.data(), static_cast<qsizetype>(swatch.name.size()));
        describe(b, name, name);
        const std::string hex(swatch.hex);
        b->setFill(colorOfText(hex));
        // The handler holds its own copy of hex, as the loop's string is gone by the time of a
        // click.
        connect(b, &QPushButton::clicked, this, [this, hex] { onPick_(hex); });
        grid->addWidget(b, i / 4, i % 4);
        swatches_.push_back(b);
        ++i;
    }
    layout->addLayout(grid);

    hex_ = new QLineEdit(QStringLiteral("#000000"), this);
    hex_->setObjectName(QStringLiteral("color-picker__hex"));
    hex_->setPlaceholderText(QStringLiteral("#RRGGBB"));
    hex_->setAccessibleName(QStringLiteral("Couleur en hexadécimal"));
    hex_->setMaxLength(16);
    // Enter applies even an untouched colour: the user asked for it. Leaving
    // the field applies only an edit, so that tabbing through the menu never
    // turns a video into the colour the field happens to show.
    connect(hex_, &QLineEdit::returnPressed, this, [this] { applyTyped(); });
    connect(hex_, &QLineEdit::editingFinished, this, [this] {
        if (hex_->isModified()) applyTyped();
    });
    layout->addWidget(hex_);
}

void ColorPicker::applyTyped() {
    // Enter emits returnPressed and then editingFinished; with the flag cleared, the second signal
    // does not apply the colour again.
    hex_->setModified(false);
    const std::string text = hex_->text().toStdString();
    if (isHexColor(text)) onPick_(text);
}

void ColorPicker::showColor(const std::optional<std::string>& current) {
    // current_ starts out empty, so shown_ is needed to let a first call without a colour through.
    if (shown_ && current == current_) return;
    shown_ = true;
    current_ = current;
    const QString wanted = current ? QString::fromStdString(*current) : QString();
    for (std::size_t k = 0; k < swatches_.size(); ++k) {
        const auto& hex = kColorSwatches[k].hex;
        // Case is ignored, so a typed "#ff00aa" still marks a swatch written "#FF00AA".
        const bool selected = current && QString::fromStdString(*current).compare(QLatin1String(hex.data(), static_cast<qsizetype>(hex.size())), Qt::CaseInsensitive) == 0;
        swatches_[k]->setChecked(selected);
        setModifier(swatches_[k], "selected", selected);
    }
    // Text being typed stays; the field follows the scene otherwise.
    if (!hex_->hasFocus()) {
        const QString text = current ? wanted : QStringLiteral("#000000");
        // setText() also clears the modified flag, so a value put here is not taken for an edit
        // when the field is left.
        if (hex_->text() != text) hex_->setText(text);
    }
}

} // namespace velmora
