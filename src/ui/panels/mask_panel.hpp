#pragma once

// The mask panel (`mask-panel`, "Masque - {surface name}"): chooses the
// active surface's mask (none, a drawn shape, a picture file) and sets a
// shape mask's kind, radius, soft edge and kept side. It keeps no mask of
// its own: each control shows the stored mask, and each change goes out as
// a request the window carries out (handleMaskRequest), in the main window
// or from a detached one.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "ui/panels/floating_panel.hpp"
#include "ui/panels/mask_requests.hpp"

#include <functional>

class QLabel;
class QPushButton;

namespace velmora {

class ElidedLabel;
class MaskSliderRow;
class ShapeKindButtons;
class StateButton;

class MaskPanel : public FloatingPanel {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const MaskRequest&)> onRequest;
        std::function<void()> onClose;
        std::function<void()> onDetach; // empty: no detach button
    };

    MaskPanel(Callbacks callbacks, bool detached, QWidget* parent);

    // The surface whose mask is shown, or null for the empty state. Updates
    // in place: a slider being dragged survives the refresh its change causes.
    void showSurface(const SurfacePtr& surface);

    QPushButton* typeButton(int index) const; // 0 "Aucun", 1 "Forme", 2 "Fichier"
    ShapeKindButtons* kinds() const { return kinds_; }
    MaskSliderRow* radius() const { return radius_; }
    MaskSliderRow* feather() const { return feather_; }

    // Run at the start of building each panel's body; empty in the program.
    // A test makes it throw to see the failure stay inside the panel.
    static std::function<void()>& buildProbe();

private:
    void build();
    void request(MaskRequest request);
    void pickType(int index);
    void showMask(const SurfaceMask* mask);

    Callbacks callbacks_;
    SurfacePtr surface_; // what is shown, for deciding what a click asks
    int shownShape_ = -2; // which rows are shown: a change of rows is a change of height
    StateButton* types_[3] = {};
    QWidget* fileRow_ = nullptr;
    ElidedLabel* fileName_ = nullptr;
    QWidget* shapeSection_ = nullptr;
    ShapeKindButtons* kinds_ = nullptr;
    QWidget* paramsSection_ = nullptr;
    MaskSliderRow* radius_ = nullptr;
    MaskSliderRow* feather_ = nullptr;
    StateButton* inside_ = nullptr;
    StateButton* outside_ = nullptr;
};

} // namespace velmora
