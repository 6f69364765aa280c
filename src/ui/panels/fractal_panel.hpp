#pragma once

// The generator panel (`effects-panel fractal-panel`, "Fractale - {surface
// name}"): which generator the active surface shows and an optional second
// one added on top, render size, palette, view, palette offset, reaction to
// the sound, the automatic change on the beat, speed, the two layers'
// opacities and each generator's own parameters.
//
// The panel only reports changes, as SET_SURFACE_FRACTAL records; the surface
// it is shown next is the judge of what is stored. Widgets are built once and
// updated in place (only a generator's parameter rows are rebuilt, when the
// edited generator changes), so a slider held by the pointer survives every
// change it causes. The moves of one slider form one series, one undo step:
// the first change of a series goes out with `coalesce` false, the others
// with true; pressing or releasing the pointer on a slider, or a slider
// losing the focus, ends the series.
//
// Threading: interface thread only.

#include "scene/actions.hpp"
#include "scene/records.hpp"
#include "ui/panels/floating_panel.hpp"
#include "ui/panels/fractal_panel_rows.hpp"

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class DeviceBox;

class FractalPanel : public FloatingPanel {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const action::SetSurfaceFractal&)> onChange; // surfaceId left empty: the window fills it in
        std::function<void()> onConvert; // "Transformer en fractale"
        std::function<void()> onClose;
        std::function<void()> onDetach; // empty: no detach button
    };

    FractalPanel(Callbacks callbacks, bool detached, QWidget* parent);
    ~FractalPanel() override;

    // The active surface (null: "Aucune surface sélectionnée.") and whether the scene has audio
    // (a soundtrack path, or the microphone as source). Updates in place: a held slider survives.
    void showSurface(const SurfacePtr& surface, bool hasSceneAudio);

    // Where a new seed for the "Aléatoire" palette comes from: a number in
    // [0, 1000). Uniformly random unless a test fixes it.
    void setSeedSource(std::function<double()> draw);

    // True while the rows edit the second generator.
    bool editsLayerB() const;

private:
    enum class Layer { A, B };
    struct ParamRow {
        std::string id;
        double step = 1.0;
        double fallback = 0.0; // where the slider sits while no value is stored
        FractalSliderRow* row = nullptr;
    };

    void closed() override;
    void build();
    void buildChoices(QVBoxLayout* column, QWidget* parent);
    void buildPalette(QVBoxLayout* column, QWidget* parent);
    void buildView(QVBoxLayout* column, QWidget* parent);
    void buildLayerRows(QVBoxLayout* column, QWidget* parent);
    FractalSliderRow* sliderRow(const QString& label, const QString& hint, const QString& resetName, double min, double max,
                                const std::function<void(double)>& send, const std::function<void()>& reset, QWidget* parent,
                                const QString& hintLabel = {});

    void refresh();
    void showChoices(const FractalParams& p);
    void showView(const FractalParams& p);
    void showLayers(const FractalParams& p);
    void showParameters(const FractalParams& p);
    void rebuildParameters(const std::string& generatorId);
    void fitToContent();

    const std::string& generatorA() const;
    const FractalParams& params() const;
    std::string editedGenerator() const;

    // Every change leaves here. A slider's change continues the current
    // series; any other change stands alone and ends it.
    void send(action::SetSurfaceFractal change, bool fromSlider);
    void sendParams(const FractalParamsPatch& patch, bool fromSlider);
    void sendValue(const std::string& parameterId, double value, bool fromSlider);

    void chooseGenerator(const std::string& id);
    void chooseLayerB(const std::string& id);
    void chooseSwatch(int paletteId);
    void chooseLayer(Layer layer);
    void resetAll();

    Callbacks callbacks_;
    std::function<double()> drawSeed_;
    SurfacePtr surface_;
    bool hasAudio_ = false;
    Layer layer_ = Layer::A;
    bool continuing_ = false;
    std::string shownLayout_; // which rows are shown: a change of rows is a change of height

    QWidget* notFractal_ = nullptr;
    QLabel* notFractalText_ = nullptr;
    QWidget* controls_ = nullptr;

    DeviceBox* generator_ = nullptr;
    ChoiceList generators_;
    QLabel* description_ = nullptr;
    DeviceBox* layerB_ = nullptr;
    ChoiceList layerBChoices_; // every generator but A
    DeviceBox* renderSize_ = nullptr;
    ChoiceList renderSizes_;

    QLabel* paletteName_ = nullptr;
    std::vector<PaletteSwatch*> swatches_;

    FractalSliderRow* zoom_ = nullptr;
    FractalSliderRow* offset_ = nullptr;
    FractalSliderRow* audio_ = nullptr;
    QWidget* triggers_ = nullptr;
    DeviceBox* triggerEvery_ = nullptr;
    ChoiceList triggerEveryChoices_;
    DeviceBox* triggerAction_ = nullptr;
    ChoiceList triggerActionChoices_;
    FractalSliderRow* speed_ = nullptr;

    QWidget* layers_ = nullptr;
    ElidedButton* layerButtons_[2] = {};
    FractalSliderRow* opacity_ = nullptr;

    QWidget* parameters_ = nullptr;
    std::string parametersFor_; // "A:id" or "B:id" of the rows shown
    std::vector<ParamRow> paramRows_;
};

} // namespace velmora
