#pragma once

// The image settings of the active surface: brightness to noise, the glitch
// and the glowing outline, one slider per setting in three sections that open
// and close, the outline's colour swatches and a reset of everything.
//
// The panel only reports changes, each as a partial record; the surface it
// shows next is the judge of what is stored. Every widget is built once and
// updated in place, so a slider held by the pointer survives every change it
// causes.
//
// Threading: interface thread only.

#include "scene/actions.hpp"
#include "scene/records.hpp"
#include "ui/panels/floating_panel.hpp"

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace velmora {

class ColorButton;
class EffectRowView;
struct EffectSection;

class EffectsPanel : public FloatingPanel {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const EffectsPatch&)> onChange;
        std::function<void()> onClose;
        std::function<void()> onDetach; // empty: no detach button
    };

    EffectsPanel(Callbacks callbacks, bool detached, QWidget* parent);
    ~EffectsPanel() override;

    // None shows "Aucune surface sélectionnée.".
    void showSurface(const SurfacePtr& surface);

private:
    struct Section {
        const EffectSection* table = nullptr;
        QPushButton* head = nullptr;
        QLabel* active = nullptr;
        QWidget* rows = nullptr;
        bool open = false;
    };
    struct Swatch {
        ColorButton* button = nullptr;
        QString hex;
    };

    void closed() override;
    void build();
    void buildColorRow(QWidget* parent);
    void setOpen(Section& section, bool open);
    void refresh();
    void fitToContent();
    void change(const EffectsPatch& patch) const;

    Callbacks callbacks_;
    SurfacePtr surface_;
    std::vector<Section> sections_;
    std::vector<EffectRowView*> rows_;
    std::vector<Swatch> swatches_;
};

} // namespace velmora
