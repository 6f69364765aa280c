#pragma once

// The source menu under a surface's row: replace the source by a file, a
// colour (with the colour picker), a generator or a live input, and read what the surface
// shows now. Escape inside it closes it. The menu only reports the choices;
// the scene list acts on them.

#include "scene/records.hpp"

#include <QFrame>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace velmora {

class ColorPicker;
class StateButton;

class SourceMenu : public QFrame {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> chooseFile;
        std::function<void(const std::string& hex)> chooseColor;
        std::function<void()> chooseGenerator;
        std::function<void()> chooseLive; // "Entrée en direct…"
        std::function<void()> close;
    };

    SourceMenu(Callbacks callbacks, QWidget* parent);

    // Updates in place; the colour picker opens by itself the first time
    // when the surface shows a colour.
    void showSurface(const Surface& surface);
    // "Fichier…" takes the focus.
    void takeFocus();

    bool isPickerOpen() const;
    void setPickerOpen(bool open);
    ColorPicker* picker() const { return picker_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Callbacks callbacks_;
    StateButton* file_ = nullptr;
    StateButton* color_ = nullptr;
    StateButton* fractal_ = nullptr;
    StateButton* live_ = nullptr;
    ColorPicker* picker_ = nullptr;
    QLabel* current_ = nullptr;
    std::shared_ptr<const SurfaceSource> source_;
    QString surfaceName_;
    bool shown_ = false;
};

} // namespace velmora
