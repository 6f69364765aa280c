#pragma once

// The small round "?" beside a setting: a click opens or closes the setting's
// explanation, a paragraph the caller places under the control. Each toggle
// keeps its own state and starts closed.

#include <QPushButton>

class QLabel;

namespace velmora {

class HintToggle : public QPushButton {
    Q_OBJECT
public:
    // `parent` also owns the hint paragraph; lay out `text()` under the control.
    HintToggle(const QString& label, const QString& hint, QWidget* parent);

    QLabel* text() const { return text_; }
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    // The control was renamed ("Opacité de {name}").
    void setLabel(const QString& label);

private:
    QLabel* text_ = nullptr;
    bool open_ = false;
};

} // namespace velmora
