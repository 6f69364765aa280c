#pragma once

// Small widgets and helpers the scene list's rows and menus are built from.

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <optional>

namespace velmora {

// A one-line label that shortens its text with "…" instead of widening the
// panel: a long file or surface name must never push the row's buttons out.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const char* objectName, QWidget* parent);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button whose pressed (checked) look follows the scene only: a click asks
// for the change and the next state shows it, so the look can never drift
// from the record when the change is refused or undone.
class StateButton : public QPushButton {
    Q_OBJECT
public:
    explicit StateButton(QWidget* parent);

protected:
    void nextCheckState() override {}
};

// A button filled with a colour (a colour source, a swatch). Colour texts
// that are not "#RRGGBB" fill black, as the output draws them.
class ColorButton : public StateButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent);
    // None: an ordinary button (its icon shows).
    void setFill(const std::optional<QColor>& color);
    const std::optional<QColor>& fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> fill_;
};

QColor colorOfText(const std::string& text);

// A footer or tool button: an icon and a label, the label its accessible
// name.
QPushButton* labelledIconButton(const QString& label, const QString& icon, const char* objectName, QWidget* parent);

// Accessible name and tooltip at once; untouched when both are unchanged.
void describe(QWidget* widget, const QString& name, const QString& tooltip);

// A style modifier (dynamic boolean property), restyled only when it changes.
void setModifier(QWidget* widget, const char* name, bool on);

// A settings switch: a checkable button with its label, whose accessible name
// is the label and tooltip `title`; `icon` may be empty.
StateButton* toggleButton(const char* objectName, const QString& label, const QString& title, const QString& icon, QWidget* parent);
// Shows a switch on or off, with the "current" modifier the style sheet reads.
void showPressed(StateButton* button, bool pressed);

// How a row button's icon is drawn. Row buttons stay in the background until
// their row is in use (Lit); a highlighted one (the surface has a mask, shows
// a generator) is in the accent, dimmed too while the row rests. A checked
// one is always in the full accent, so a hidden or locked surface shows at a
// glance.
enum class IconTone { Dim, Lit, HighlightDim, HighlightLit };
QIcon rowIcon(const QString& name, IconTone tone);

} // namespace velmora
