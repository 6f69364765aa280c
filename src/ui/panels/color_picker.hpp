#pragma once

// The colour picker of the source menu: the eight swatches, four per line,
// the current one marked, and a field for any "#RRGGBB" colour. A swatch
// applies at once; the field applies on Enter, and on leaving it after an
// edit, only a "#" followed by exactly six hexadecimal digits. Other text
// stays in the field and changes nothing.

#include <QFrame>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace velmora {

class ColorButton;

class ColorPicker : public QFrame {
    Q_OBJECT
public:
    ColorPicker(std::function<void(const std::string& hex)> onPick, QWidget* parent);

    // The surface's colour, none when its source is not a colour.
    void showColor(const std::optional<std::string>& current);

    QLineEdit* hexField() const { return hex_; }
    const std::vector<ColorButton*>& swatches() const { return swatches_; }

private:
    void applyTyped();

    std::function<void(const std::string&)> onPick_;
    std::vector<ColorButton*> swatches_;
    QLineEdit* hex_ = nullptr;
    std::optional<std::string> current_;
    bool shown_ = false;
};

} // namespace velmora
