/*
 * Shows and edits the fractal source of the active surface. Data runs in a circle: showSurface
 * stores the surface, refresh fills the widgets from it, and a control turns the user's move into
 * a partial change that goes through send to onChange. The panel does not write the change into
 * its surface; the widgets follow when showSurface brings the next one. The methods share that
 * surface, the layer being edited and continuing_, which says whether the next slider move may
 * join the previous one. fitToContent sizes the panel again when rows or explanations come or go.
 */
#include "ui/panels/fractal_panel.hpp"

#include "fractal/fractal_registry.hpp"
#include "fractal/palette.hpp"
#include "ui/named_label.hpp"
#include "ui/panels/device_box.hpp"
#include "ui/panels/hint_toggle.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/number_format.hpp"
#include "ui/panels/row_widgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace velmora {

namespace {

const QString kLayerBHint = QStringLiteral(
    "Ajoute un second motif par-dessus le premier, comme deux projecteurs : le noir n'ajoute rien, les zones lumineuses se "
    "cumulent.");
const QString kRenderSizeHint = QStringLiteral(
    "Plus l'image est fine, plus elle est nette mais plus elle demande à la carte graphique. Sur un mur, la différence se "
    "voit peu. Les images par seconde affichées ont été mesurées avec une seule surface fractale.");
const QString kRenderSizeNote = QStringLiteral(
    "Cadences mesurées sur cette machine, une seule surface fractale, dans le cas le plus coûteux. Chaque surface fractale "
    "supplémentaire les réduit.");
const QString kPaletteHint =
    QStringLiteral("Choisissez une palette. « Aléatoire » : cliquez dessus de nouveau pour tirer d'autres couleurs.");
const QString kZoomHint = QStringLiteral(
    "Rapproche ou éloigne la vue. Sur un fractal classique on plonge très profond ; sur la pluie, le lierre ou les vagues, le "
    "zoom règle la taille des éléments.");
const QString kOffsetHint = QStringLiteral("Fait glisser les couleurs le long de la palette choisie, sans changer la forme.");
const QString kAudioHint = QStringLiteral(
    "Plus c'est haut, plus l'image bouge avec la musique : le zoom respire sur les basses, les couleurs changent et des "
    "gouttes, feuilles ou vagues apparaissent sur les frappes. C'est le seul réglage de réactivité.");
const QString kTriggersHint = QStringLiteral(
    "Tous les N temps du tempo de la bande-son, la fractale change pendant la lecture : palette suivante, motif suivant, ou "
    "deuxième motif allumé puis éteint. Les réglages enregistrés ne changent pas.");
const QString kSpeedHint = QStringLiteral("Vitesse de l'animation. Elle s'ajoute au réglage de vitesse propre au motif.");
const QString kOpacityHint = QStringLiteral("Dosage de ce motif dans l'addition des deux motifs.");

// Sent in place of a number to put a parameter back to its default. showParameters reads a stored
// value that is not finite as "défaut".
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

QString text(const std::string& s) { return QString::fromStdString(s); }

QString generatorChoiceText(const GeneratorListEntry& entry) {
    return text(entry.name) + (entry.animated ? QStringLiteral(" (animée)") : QString());
}

// Large zooms would need too many digits: 999 is still written as a factor, 1000 and above in
// scientific form.
QString zoomText(double zoom) { return zoom < 1000.0 ? fmt::factor(zoom) : QStringLiteral("×") + fmt::scientific(zoom); }

// Takes a fraction, so 0.5 is passed on as 50.
QString percentText(double fraction) { return fmt::percent(fraction * 100.0); }

// The key of a render size in its list; empty when the stored size is not one of them.
std::string renderSizeKey(double width, double height) {
    // Exact comparison works because the size box sends the width and height of an entry in this
    // same list.
    for (const RenderSize& size : renderSizes()) {
        if (size.width == width && size.height == height) return size.label;
    }
    return {};
}

// Any other palette index draws with the first palette's colours.
const Palette& paletteOf(double id) {
    for (const Palette& palette : palettes()) {
        if (palette.id == id) return palette;
    }
    // The list of palettes must hold at least one entry.
    return palettes().front();
}

QVBoxLayout* columnLayout(QWidget* owner, int spacing) {
    // Giving the owner to the constructor installs the layout on it, so the owner must not have
    // one yet.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A labelled control: its head (label, hint toggle) over what the caller adds.
struct Field {
    QWidget* box = nullptr;
    QVBoxLayout* layout = nullptr;
    QLabel* label = nullptr;
    // Null when the field was made without a hint text; addHintText then does nothing.
    HintToggle* hint = nullptr;
};

// hintLabel names the hint button where the visible label cannot: the colours field starts with an
// empty label that later changes with the palette.
Field field(const QString& label, const QString& hint, QWidget* parent, const QString& hintLabel = {}) {
    Field f;
    f.box = new QWidget(parent);
    f.box->setObjectName(QStringLiteral("fractal-panel__field"));
    f.layout = columnLayout(f.box, 4);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    f.label = namedLabel(label, "effect-row__label", f.box);
    head->addWidget(f.label);
    if (!hint.isEmpty()) {
        f.hint = new HintToggle(hintLabel.isEmpty() ? label : hintLabel, hint, f.box);
        head->addWidget(f.hint);
    }
    head->addStretch(1);
    f.layout->addLayout(head);
    return f;
}

// The hint's paragraph goes under the control it explains.
void addHintText(const Field& f) {
    // The layout appends, so the caller adds its control before calling this.
    if (f.hint) f.layout->addWidget(f.hint->text());
}

} // namespace

// The base is initialised first, so its copies of onClose and onDetach are taken before callbacks
// is moved into the member. The default seed source draws from 0 up to, but not including, 1000.
FractalPanel::FractalPanel(Callbacks callbacks, bool detached, QWidget* parent)
    : FloatingPanel(Options{QStringLiteral("fractal-panel"), QStringLiteral("Fractale - "), QStringLiteral("Fractale"), 46 + 24,
                            detached, callbacks.onClose, callbacks.onDetach},
                    parent),
      callbacks_(std::move(callbacks)),
      drawSeed_([] { return QRandomGenerator::global()->generateDouble() * 1000.0; }) {
    // Also an image-settings panel for the style: the frame's family.
    setProperty("family", QStringLiteral("effects-panel"));
    // Built under the region's guard: a throw while building gives the crash screen in the body
    // instead of leaving the constructor.
    run([this] { build(); });
}

FractalPanel::~FractalPanel() = default;

// chooseSwatch calls the function without testing it, so it must not be empty.
void FractalPanel::setSeedSource(std::function<double()> draw) { drawSeed_ = std::move(draw); }

// --- Building ----------------------------------------------------------------

void FractalPanel::build() {
    QVBoxLayout* body = bodyLayout();

    // This block and controls_ are built side by side, and refresh shows one or the other by the
    // kind of the source.
    notFractal_ = new QWidget(this->body());
    notFractal_->setObjectName(QStringLiteral("fractal-panel__not-fractal"));
    QVBoxLayout* notFractalLayout = columnLayout(notFractal_, 10);
    notFractalText_ = namedLabel(QString(), "fractal-panel__not-fractal-text", notFractal_);
    notFractalText_->setWordWrap(true);
    // A surface name is free text; as plain text, a name with angle brackets is shown as typed and
    // not read as markup.
    notFractalText_->setTextFormat(Qt::PlainText);
    notFractalLayout->addWidget(notFractalText_);
    QPushButton* convert =
        labelledIconButton(QStringLiteral("Transformer en fractale"), QStringLiteral("Fractal"), "fractal-panel__convert", notFractal_);
    connect(convert, &QPushButton::clicked, this, [this] {
        // Nothing changes here on a click. The controls appear when showSurface brings a surface
        // whose source is a fractal.
        if (callbacks_.onConvert) callbacks_.onConvert();
    });
    notFractalLayout->addWidget(convert, 0, Qt::AlignLeft);
    body->addWidget(notFractal_);

    controls_ = new QWidget(this->body());
    controls_->setObjectName(QStringLiteral("fractal-panel__controls"));
    QVBoxLayout* controls = columnLayout(controls_, 12);
    buildChoices(controls, controls_);
    buildPalette(controls, controls_);
    buildView(controls, controls_);
    buildLayerRows(controls, controls_);

    QPushButton* resetEverything =
        labelledIconButton(QStringLiteral("Réinitialiser tout"), QStringLiteral("Reset"), "effects-panel__reset-all", controls_);
    resetEverything->setIconSize(QSize(12, 12));
    describe(resetEverything, resetEverything->text(), resetEverything->text());
    connect(resetEverything, &QPushButton::clicked, this, [this] { resetAll(); });
    controls->addSpacing(2);
    controls->addWidget(resetEverything, 0, Qt::AlignLeft);
    body->addWidget(controls_);
    // A detached panel is taller than its content: the rows stay at the top.
    body->addStretch(1);

    // An opened explanation makes the panel taller.
    for (HintToggle* hint : findChildren<HintToggle*>()) connect(hint, &QPushButton::clicked, this, [this] { fitToContent(); });
}

void FractalPanel::buildChoices(QVBoxLayout* column, QWidget* parent) {
    Field motif = field(QStringLiteral("Motif"), {}, parent);
    generator_ = new DeviceBox("fractal-panel__generator", QStringLiteral("Motif"), motif.box);
    // Filled once, unlike the list of second patterns; showChoices only moves the selection.
    // Labels and ids share their index, which is how the handler finds the id.
    for (const GeneratorListEntry& entry : generatorList()) generators_.add(generatorChoiceText(entry), entry.id);
    // activated comes from the user's choice and not from a selection set in code, so showing a
    // surface does not send a change back.
    connect(generator_, &QComboBox::activated, this, [this](int index) { chooseGenerator(generators_.values.at(index)); });
    motif.layout->addWidget(generator_);
    description_ = noteLabel(QString(), motif.box);
    motif.layout->addWidget(description_);
    column->addWidget(motif.box);

    Field second = field(QStringLiteral("Deuxième motif"), kLayerBHint, parent);
    layerB_ = new DeviceBox("fractal-panel__layer-b", QStringLiteral("Deuxième motif"), second.box);
    // The choices are rebuilt at each refresh, so the id is looked up at the moment of the choice,
    // in the list then on show.
    connect(layerB_, &QComboBox::activated, this, [this](int index) { chooseLayerB(layerBChoices_.values.at(index)); });
    second.layout->addWidget(layerB_);
    addHintText(second);
    column->addWidget(second.box);

    Field size = field(QStringLiteral("Finesse de l'image"), kRenderSizeHint, parent);
    renderSize_ = new DeviceBox("fractal-panel__render-size", QStringLiteral("Finesse de l'image"), size.box);
    for (const RenderSize& s : renderSizes()) renderSizes_.add(text(renderSizeText(s)), s.label);
    connect(renderSize_, &QComboBox::activated, this, [this](int index) {
        const std::string& key = renderSizes_.values.at(index);
        for (const RenderSize& s : renderSizes()) {
            // Choosing the size already stored sends nothing. Width and height travel in one
            // patch, so the surface does not pass through a mix of two sizes.
            if (s.label != key || key == renderSizeKey(params().renderWidth, params().renderHeight)) continue;
            FractalParamsPatch patch;
            patch.renderWidth = s.width;
            patch.renderHeight = s.height;
            sendParams(patch, false);
        }
    });
    size.layout->addWidget(renderSize_);
    addHintText(size);
    size.layout->addWidget(noteLabel(kRenderSizeNote, size.box));
    column->addWidget(size.box);
}

void FractalPanel::buildPalette(QVBoxLayout* column, QWidget* parent) {
    // The label is left empty because showChoices writes the name of the current palette into it.
    Field colours = field(QString(), kPaletteHint, parent, QStringLiteral("Couleurs"));
    paletteName_ = colours.label;
    paletteName_->setObjectName(QStringLiteral("fractal-panel__palette-name"));
    auto* swatches = new QWidget(colours.box);
    swatches->setObjectName(QStringLiteral("fractal-panel__swatches"));
    swatches->setAccessibleName(QStringLiteral("Couleurs"));
    markAsGroup(swatches);
    auto* line = new QHBoxLayout(swatches);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    for (const Palette& palette : palettes()) {
        auto* swatch = new PaletteSwatch(palette.preview, swatches);
        swatch->setMinimumWidth(30);
        swatch->setFixedHeight(26);
        describe(swatch, QStringLiteral("Couleurs : ") + text(palette.frenchName), text(palette.frenchName));
        // The handler keeps the palette's id and not its position in the row, since the id is what
        // the patch carries.
        const int id = palette.id;
        connect(swatch, &QPushButton::clicked, this, [this, id] { chooseSwatch(id); });
        line->addWidget(swatch, 1);
        // Stays in the order of palettes(): showChoices uses one index for both.
        swatches_.push_back(swatch);
    }
    colours.layout->addWidget(swatches);
    addHintText(colours);
    column->addWidget(colours.box);
}

FractalSliderRow* FractalPanel::sliderRow(const QString& label, const QString& hint, const QString& resetName, double min,
                                          double max, const std::function<void(double)>& send,
                                          const std::function<void()>& reset, QWidget* parent, const QString& hintLabel) {
    // The last callback ends a run of slider moves: once it has been called, the next move is sent
    // as a step of its own.
    return new FractalSliderRow({label, hintLabel, hint, resetName}, {min, max, 0.01},
                                {send, reset, [this] { continuing_ = false; }}, parent);
}

void FractalPanel::buildView(QVBoxLayout* column, QWidget* parent) {
    // The pointer to member names the patch field to fill, so one function serves the palette
    // offset, the reaction to sound and the speed. The other fields stay unset.
    const auto sendOne = [this](std::optional<double> FractalParamsPatch::*field, double value, bool fromSlider) {
        FractalParamsPatch patch;
        patch.*field = value;
        sendParams(patch, fromSlider);
    };
    const auto row = [&](const QString& label, const QString& hint, const QString& resetName, double max,
                         std::optional<double> FractalParamsPatch::*field, double defaultValue) {
        // The callbacks outlive buildView, so they hold sendOne, field and the default by value.
        // row itself captures by reference and must not be kept beyond this method.
        auto* r = sliderRow(
            label, hint, resetName, 0.0, max, [sendOne, field](double v) { sendOne(field, v, true); },
            [sendOne, field, defaultValue] { sendOne(field, defaultValue, false); }, parent);
        column->addWidget(r);
        return r;
    };

    // The slider holds the power of ten, not the zoom, so equal moves multiply by equal factors.
    // The range given here is a start; showView replaces it with that of the pattern.
    zoom_ = sliderRow(
        QStringLiteral("Zoom"), kZoomHint, QStringLiteral("Réinitialiser la vue"), -1.0, 9.0,
        [this](double exponent) {
            // An exponent of 2 gives a zoom of 100, and -1 gives 0.1.
            const double zoom = std::pow(10.0, exponent);
            // The centre depends on the zoom, so both go out in one patch.
            const ViewCenter centre = centerForZoom(generatorA(), zoom);
            FractalParamsPatch patch;
            patch.zoom = zoom;
            patch.centerX = centre.x;
            patch.centerY = centre.y;
            sendParams(patch, true);
        },
        [this] {
            // The reset covers the whole view: zoom, rotation and centre, the same values showView
            // compares to decide whether the view is the default one.
            const ViewCenter centre = generatorDefaultCenter(generatorA());
            FractalParamsPatch patch;
            patch.zoom = 1.0;
            patch.rotation = 0.0;
            patch.centerX = centre.x;
            patch.centerY = centre.y;
            sendParams(patch, false);
        },
        parent);
    column->addWidget(zoom_);

    offset_ = row(QStringLiteral("Décalage de palette"), kOffsetHint, QStringLiteral("Réinitialiser le décalage de palette"), 1.0,
                  &FractalParamsPatch::paletteOffset, 0.0);
    offset_->setProperty("velmoraRemote", QStringLiteral("active/fractal/paletteOffset")); // for MIDI learn
    audio_ = row(QStringLiteral("Réaction au son"), kAudioHint, QStringLiteral("Réinitialiser la réaction au son"), 1.0,
                 &FractalParamsPatch::audioAmount, 1.0);

    Field triggers = field(QStringLiteral("Changement automatique"), kTriggersHint, parent);
    triggers_ = triggers.box;
    triggers_->setObjectName(QStringLiteral("fractal-panel__triggers"));
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(6);
    triggerEvery_ = new DeviceBox("fractal-panel__trigger-every", QStringLiteral("Fréquence du déclencheur"), triggers_);
    for (const TriggerEveryOption& o : triggerEveryOptions()) triggerEveryChoices_.add(text(o.label), std::to_string(o.beats));
    connect(triggerEvery_, &QComboBox::activated, this, [this](int index) {
        // The list keeps its values as text, so 8 beats are stored as "8" and read back here. The
        // entries come from std::to_string, so std::stoi finds a number in each.
        const int beats = std::stoi(triggerEveryChoices_.values.at(index));
        if (beats == params().triggerEvery) return;
        FractalParamsPatch patch;
        patch.triggerEvery = beats;
        sendParams(patch, false);
    });
    triggerAction_ = new DeviceBox("fractal-panel__trigger-action", QStringLiteral("Action du déclencheur"), triggers_);
    for (const TriggerActionOption& o : triggerActionOptions()) triggerActionChoices_.add(text(o.label), o.action);
    connect(triggerAction_, &QComboBox::activated, this, [this](int index) {
        // Both sides are normalised before they are compared, so a stored action that only differs
        // in its spelling counts as unchanged.
        const std::string action = normalizedTriggerAction(triggerActionChoices_.values.at(index));
        // Without a second pattern there is nothing to switch on and off.
        if (!isEntryEnabled(triggerAction_, index) || action == normalizedTriggerAction(params().triggerAction)) return;
        FractalParamsPatch patch;
        patch.triggerAction = action;
        sendParams(patch, false);
    });
    boxes->addWidget(triggerEvery_, 1);
    boxes->addWidget(triggerAction_, 1);
    triggers.layout->addLayout(boxes);
    addHintText(triggers);
    column->addWidget(triggers_);

    speed_ = row(QStringLiteral("Vitesse"), kSpeedHint, QStringLiteral("Réinitialiser la vitesse"), 3.0, &FractalParamsPatch::speed,
                 1.0);
    speed_->setProperty("velmoraRemote", QStringLiteral("active/fractal/speed")); // for MIDI learn
}

void FractalPanel::buildLayerRows(QVBoxLayout* column, QWidget* parent) {
    layers_ = new QWidget(parent);
    layers_->setObjectName(QStringLiteral("fractal-panel__layers"));
    layers_->setAccessibleName(QStringLiteral("Réglages de"));
    markAsGroup(layers_);
    QVBoxLayout* layersColumn = columnLayout(layers_, 4);
    layersColumn->addWidget(namedLabel(QStringLiteral("Réglages de"), "effect-row__label", layers_));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    for (int i = 0; i < 2; ++i) {
        layerButtons_[i] = new ElidedButton(layers_);
        layerButtons_[i]->setObjectName(QStringLiteral("fractal-panel__layer"));
        layerButtons_[i]->setFocusPolicy(Qt::StrongFocus);
        // Button 0 edits the first pattern and button 1 the second. The layer is captured by value
        // because i changes with the loop.
        const Layer layer = i == 0 ? Layer::A : Layer::B;
        connect(layerButtons_[i], &QPushButton::clicked, this, [this, layer] { chooseLayer(layer); });
        buttons->addWidget(layerButtons_[i], 1);
    }
    layersColumn->addLayout(buttons);
    column->addWidget(layers_);

    // One row serves both patterns. The label here is a first text that showLayers changes to the
    // edited pattern, while the name for the hint carries no number and stays right for either.
    opacity_ = sliderRow(
        QStringLiteral("Opacité du motif 1"), kOpacityHint, QStringLiteral("Réinitialiser l'opacité du motif"), 0.0, 1.0,
        [this](double v) {
            // The edited layer is asked for at each move and not when the row is built, so the
            // same callback fills the opacity of the pattern then chosen.
            FractalParamsPatch patch;
            (editsLayerB() ? patch.layerBOpacity : patch.layerAOpacity) = v;
            sendParams(patch, true);
        },
        [this] {
            FractalParamsPatch patch;
            (editsLayerB() ? patch.layerBOpacity : patch.layerAOpacity) = 1.0;
            sendParams(patch, false);
        },
        parent, QStringLiteral("Opacité du motif"));
    column->addWidget(opacity_);

    parameters_ = new QWidget(parent);
    parameters_->setObjectName(QStringLiteral("fractal-panel__parameters"));
    // Left empty here; rebuildParameters adds the rows to this layout once a pattern is known.
    columnLayout(parameters_, 12);
    column->addWidget(parameters_);
}

// --- Showing -------------------------------------------------------------------

const std::string& FractalPanel::generatorA() const { return surface_->source->fractalId; }

// Needs a surface. The reference points into the surface on show, so it must not be kept past the
// next showSurface.
const FractalParams& FractalPanel::params() const { return surface_->source->params; }

bool FractalPanel::editsLayerB() const {
    // layer_ may still say B after the second pattern is gone or the source has changed. Each
    // condition protects the next, and when one fails the edits go to the first pattern.
    return layer_ == Layer::B && surface_ && surface_->source->kind == SourceKind::Fractal && params().layerB.has_value();
}

std::string FractalPanel::editedGenerator() const { return editsLayerB() ? *params().layerB : generatorA(); }

void FractalPanel::showSurface(const SurfacePtr& surface, bool hasSceneAudio) {
    // Another surface: the next slider move is a step of its own.
    if (!surface || !surface_ || surface->id != surface_->id) continuing_ = false;
    // Stored before refresh and fitToContent, which both read it.
    surface_ = surface;
    hasAudio_ = hasSceneAudio;
    setSubject(surface ? std::optional(text(surface->name)) : std::nullopt);
    // refresh reads the surface without testing it, so it is skipped for none; setSubject has then
    // already turned to the empty page.
    if (surface) run([this] { refresh(); });
    fitToContent();
}

void FractalPanel::refresh() {
    const bool fractal = surface_->source->kind == SourceKind::Fractal;
    notFractal_->setVisible(!fractal);
    controls_->setVisible(fractal);
    if (!fractal) {
        notFractalText_->setText(QStringLiteral("La surface « ") + text(surface_->name) +
                                 QStringLiteral(" » n'a pas de fractale pour source."));
        // What follows reads the fractal's values. For another kind of source the hidden controls
        // keep their last contents until a fractal is shown.
        return;
    }
    const FractalParams& p = params();
    showChoices(p);
    showView(p);
    showLayers(p);
    showParameters(p);
}

void FractalPanel::showChoices(const FractalParams& p) {
    const std::string& a = generatorA();
    // The id is looked up again at each refresh, so the box shows the stored pattern even if a
    // choice was not taken over.
    generator_->showEntries(generators_.labels, generators_.indexOf(a));
    const QString description = text(generatorDescription(a));
    if (description_->text() != description) description_->setText(description);
    description_->setVisible(!description.isEmpty());

    // Rebuilt because it leaves out the first pattern: with patterns a, b and c and a chosen, the
    // list is "Aucun", b, c. "Aucun" has the empty id, the same one value_or gives below when
    // there is no second pattern.
    layerBChoices_ = {};
    layerBChoices_.add(QStringLiteral("Aucun"), {});
    for (const GeneratorListEntry& entry : generatorList()) {
        if (entry.id != a) layerBChoices_.add(generatorChoiceText(entry), entry.id);
    }
    layerB_->showEntries(layerBChoices_.labels, layerBChoices_.indexOf(p.layerB.value_or(std::string())));
    renderSize_->showEntries(renderSizes_.labels, renderSizes_.indexOf(renderSizeKey(p.renderWidth, p.renderHeight)));

    const Palette& current = paletteOf(p.paletteId);
    const QString paletteName = QStringLiteral("Couleurs : ") + text(current.frenchName);
    if (paletteName_->text() != paletteName) paletteName_->setText(paletteName);
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        // Compared with the stored id itself: an id outside the list takes the first palette's
        // name above but marks no swatch.
        const bool active = palettes()[i].id == p.paletteId;
        swatches_[i]->setChecked(active);
        setModifier(swatches_[i], "active", active);
    }

    triggers_->setVisible(hasAudio_);
    triggerEvery_->showEntries(triggerEveryChoices_.labels, triggerEveryChoices_.indexOf(std::to_string(p.triggerEvery)));
    // A frequency of 0 means no automatic change, so there is no action to choose.
    triggerAction_->setEnabled(p.triggerEvery != 0);
    triggerAction_->showEntries(triggerActionChoices_.labels,
                                triggerActionChoices_.indexOf(normalizedTriggerAction(p.triggerAction)));
    for (int i = 0; i < triggerAction_->count(); ++i) {
        // Only "layerB" depends on the second pattern and is disabled without one. The handler in
        // buildView asks for this same state before it sends.
        setEntryEnabled(triggerAction_, i, triggerActionChoices_.values[static_cast<std::size_t>(i)] != "layerB" || p.layerB);
    }
}

void FractalPanel::showView(const FractalParams& p) {
    const std::string& a = generatorA();
    const ZoomRange range = generatorZoomRange(a);
    // The range goes in before the value, because each pattern can have its own.
    zoom_->setScale({range.minLog10, range.maxLog10, 0.01});
    // Exact comparison is enough: the reset sends precisely 1.0, 0.0 and this same default centre.
    const bool defaultView = p.zoom == 1.0 && p.rotation == 0.0 && ViewCenter{p.centerX, p.centerY} == generatorDefaultCenter(a);
    // The lower bound keeps log10 away from zero, where it has no finite value: a zoom of 0 puts
    // the slider at -9 and a zoom of 100 at 2. The text still gives the stored zoom.
    zoom_->display(std::log10(std::max(p.zoom, 1e-9)), zoomText(p.zoom), !defaultView);
    offset_->display(p.paletteOffset, fmt::decimal(p.paletteOffset), p.paletteOffset != 0.0);
    audio_->setVisible(hasAudio_);
    audio_->display(p.audioAmount, percentText(p.audioAmount), p.audioAmount != 1.0);
    // A still pattern has no animation for the speed to act on.
    speed_->setVisible(isAnimatedGenerator(a));
    speed_->display(p.speed, fmt::factor(p.speed), p.speed != 1.0);
}

void FractalPanel::showLayers(const FractalParams& p) {
    const bool two = p.layerB.has_value();
    layers_->setVisible(two);
    opacity_->setVisible(two);
    // The names below read the second pattern, so it has to exist from here on.
    if (!two) return;
    const bool b = editsLayerB();
    const QString names[2] = {QStringLiteral("Motif 1 · ") + text(generatorDisplayName(generatorA())),
                              QStringLiteral("Motif 2 · ") + text(generatorDisplayName(*p.layerB))};
    for (int i = 0; i < 2; ++i) {
        ElidedButton* button = layerButtons_[i];
        // Untouched when the name is the same, so a refresh during a slider move does not set up
        // the buttons again.
        if (button->text() != names[i]) {
            button->setText(names[i]);
            describe(button, names[i], names[i]);
        }
        // True for button 1 when the second pattern is edited and for button 0 when it is not, so
        // exactly one of the two is marked.
        const bool current = (i == 1) == b;
        button->setChecked(current);
        setModifier(button, "current", current);
    }
    opacity_->setLabel(b ? QStringLiteral("Opacité du motif 2") : QStringLiteral("Opacité du motif 1"));
    const double opacity = b ? p.layerBOpacity : p.layerAOpacity;
    opacity_->display(opacity, percentText(opacity), opacity != 1.0);
}

void FractalPanel::showParameters(const FractalParams& p) {
    const std::string generator = editedGenerator();
    // The rows are rebuilt only when the pattern or its layer changes. Otherwise they are updated
    // in place, and a slider held by the pointer survives the changes it causes. "A:" and "B:"
    // keep the two layers apart.
    const std::string key = (editsLayerB() ? "B:" : "A:") + generator;
    if (key != parametersFor_) rebuildParameters(generator);
    parametersFor_ = key;
    const ParamValues& stored = editsLayerB() ? p.layerBValues : p.values;
    for (const ParamRow& r : paramRows_) {
        const auto it = stored.find(r.id);
        // A missing value and one that is not finite look the same: the slider stands at the
        // fallback and the text says "défaut".
        if (it == stored.end() || !std::isfinite(it->second)) {
            r.row->display(r.fallback, QStringLiteral("défaut"), false);
            continue;
        }
        const double v = it->second;
        // A step of 1 or more marks a whole-number parameter: 3.0 is shown as "3". Smaller steps
        // keep their decimals.
        r.row->display(v, r.step >= 1.0 ? QString::number(std::llround(v)) : fmt::decimal(v), true);
    }
}

void FractalPanel::rebuildParameters(const std::string& generatorId) {
    for (const ParamRow& r : paramRows_) {
        // Out of the tree at once (nothing finds a stale row), deleted once
        // the event that led here is over.
        r.row->hide();
        r.row->setParent(nullptr);
        r.row->deleteLater();
    }
    paramRows_.clear();
    const ParamValues defaults = generatorDefaultValues(generatorId);
    for (const PanelParameter& parameter : panelParameters(generatorId)) {
        // Copied, because the callbacks below keep the id after the loop has moved on.
        const std::string id = parameter.id;
        const QString label = text(parameter.label);
        auto* row = new FractalSliderRow({label, {}, text(parameter.hint), QStringLiteral("Réinitialiser ") + label},
                                         {parameter.min, parameter.max, parameter.step},
                                         {[this, id](double v) { sendValue(id, v, true); },
                                          [this, id] { sendValue(id, kNotANumber, false); }, [this] { continuing_ = false; }},
                                         parameters_);
        // build() connected the hint buttons that existed then; rows made later have to connect
        // theirs here.
        if (row->hint()) connect(row->hint(), &QPushButton::clicked, this, [this] { fitToContent(); });
        row->setProperty("velmoraRemote", QString::fromStdString("active/fractal/" + id)); // for MIDI learn
        parameters_->layout()->addWidget(row);
        // Shown now, not on the layout's next pass: the panel is sized at once.
        row->show();
        const auto d = defaults.find(id);
        // Without a listed default the slider rests in the middle of its range: from 0 to 4 that
        // is 2.
        const double fallback = d != defaults.end() ? d->second : (parameter.min + parameter.max) / 2.0;
        paramRows_.push_back({id, parameter.step, fallback, row});
    }
    parameters_->setVisible(!paramRows_.empty());
}

void FractalPanel::fitToContent() {
    // The parent's size is what place() fits the panel into; without a parent there is nothing to
    // fit.
    QWidget* window = parentWidget();
    if (!window) return;
    // Rows that come or go change the panel's height; nothing else does.
    std::string shown = "none";
    if (surface_ && surface_->source->kind != SourceKind::Fractal) shown = "other:" + surface_->name;
    if (surface_ && surface_->source->kind == SourceKind::Fractal) {
        // The text names what decides which rows exist. With a first pattern a, a second pattern b
        // being edited and sound, it reads "a|b|B:b|audio".
        shown = generatorA() + "|" + params().layerB.value_or("") + "|" + parametersFor_ + (hasAudio_ ? "|audio" : "");
    }
    // One digit for each explanation, 1 when open. Rows taken out by rebuildParameters have left
    // the tree and are not counted.
    for (HintToggle* hint : findChildren<HintToggle*>()) shown += hint->isOpen() ? '1' : '0';
    if (shown == shownLayout_) return;
    // Noted so that refreshes during a slider move, which bring the same text, end at the test
    // above without measuring again.
    shownLayout_ = shown;
    // Sizes count only with the style sheet applied, which a panel not yet
    // shown does not have.
    ensurePolished();
    // The new heights would reach the body's size hint only on the next
    // layout pass, through every cached level; the panel is sized now.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!w->layout()) continue;
        w->layout()->invalidate();
        w->updateGeometry();
    }
    place(window->size());
}

// --- Changing ------------------------------------------------------------------

void FractalPanel::send(action::SetSurfaceFractal change, bool fromSlider) {
    // Second check at the one exit for changes: a control may still fire when the surface is gone
    // or no longer a fractal.
    if (!surface_ || surface_->source->kind != SourceKind::Fractal) return;
    // A change joins the previous one only when both come from a slider. Three moves in a row send
    // false, true, true; a choice in a box sends false, and so does the first move after it.
    change.coalesce = fromSlider && continuing_;
    // Set before the callback: onChange may lead straight back to showSurface, which can clear it,
    // and a later assignment would undo that.
    continuing_ = fromSlider;
    if (callbacks_.onChange) callbacks_.onChange(change);
}

void FractalPanel::sendParams(const FractalParamsPatch& patch, bool fromSlider) {
    action::SetSurfaceFractal change;
    change.params = patch;
    send(std::move(change), fromSlider);
}

void FractalPanel::sendValue(const std::string& parameterId, double value, bool fromSlider) {
    // The map holds this one parameter, for the pattern being edited, so the others are not
    // mentioned in the change.
    action::SetSurfaceFractal change;
    (editsLayerB() ? change.layerBValues : change.values) = ParamValues{{parameterId, value}};
    send(std::move(change), fromSlider);
}

void FractalPanel::chooseGenerator(const std::string& id) {
    if (!surface_ || id == generatorA()) return;
    // The view starts afresh at the new pattern's own centre, since the old position belonged to
    // another picture.
    const ViewCenter centre = generatorDefaultCenter(id);
    FractalParamsPatch patch;
    patch.zoom = 1.0;
    patch.rotation = 0.0;
    patch.centerX = centre.x;
    patch.centerY = centre.y;
    // A generator cannot lie over itself.
    if (params().layerB == id) patch.layerB.emplace();
    // The pattern, its view and the possible removal of the second pattern go out as one change,
    // so the new picture is not sent with the old centre.
    action::SetSurfaceFractal change;
    change.fractalId = id;
    change.params = patch;
    send(std::move(change), false);
}

void FractalPanel::chooseLayerB(const std::string& id) {
    if (!surface_) return;
    // The empty id of "Aucun" becomes no value, the form in which the stored second pattern is
    // compared.
    const std::optional<std::string> chosen = id.empty() ? std::nullopt : std::optional(id);
    if (chosen == params().layerB) return;
    // A newly chosen second pattern becomes the one being edited, and "Aucun" goes back to the
    // first. Set before sending, because a refresh caused by the change already reads it.
    layer_ = chosen ? Layer::B : Layer::A;
    FractalParamsPatch patch;
    // Two levels of optional: the outer one says that the patch touches the second pattern, the
    // inner one holds its id. With "Aucun" the outer is set and the inner empty, which asks for
    // its removal; an unset outer would leave the pattern as it is.
    patch.layerB.emplace(chosen);
    sendParams(patch, false);
}

void FractalPanel::chooseSwatch(int paletteId) {
    if (!surface_) return;
    FractalParamsPatch patch;
    patch.paletteId = paletteId;
    // Clicking the chosen "Aléatoire" again draws other colours.
    if (paletteId == kRandomPaletteId && params().paletteId == kRandomPaletteId) patch.paletteSeed = drawSeed_();
    // Coming to "Aléatoire" from another palette sends no seed, so the stored one stays and brings
    // back the same colours.
    sendParams(patch, false);
}

void FractalPanel::chooseLayer(Layer layer) {
    // Which pattern is edited is the panel's own state and is not sent. No new surface follows, so
    // the method refreshes and fits the panel itself.
    layer_ = layer;
    continuing_ = false;
    if (surface_) run([this] { refresh(); });
    fitToContent();
}

void FractalPanel::resetAll() {
    if (!surface_) return;
    // The defaults come from a freshly made record, except the centre, which depends on the
    // pattern. The choice of first and second pattern is not in the patch, so both stay.
    const FractalParams d;
    const ViewCenter centre = generatorDefaultCenter(generatorA());
    FractalParamsPatch patch;
    patch.centerX = centre.x;
    patch.centerY = centre.y;
    patch.zoom = d.zoom;
    patch.rotation = d.rotation;
    patch.paletteId = d.paletteId;
    patch.paletteOffset = d.paletteOffset;
    patch.paletteSeed = d.paletteSeed;
    patch.speed = d.speed;
    patch.renderWidth = d.renderWidth;
    patch.renderHeight = d.renderHeight;
    patch.audioAmount = d.audioAmount;
    patch.layerAOpacity = d.layerAOpacity;
    patch.layerBOpacity = d.layerBOpacity;
    patch.triggerEvery = d.triggerEvery;
    patch.triggerAction = d.triggerAction;

    // Only what the panel shows returns to its default: hidden parameters
    // keep the values a scene file gave them.
    const auto cleared = [](const std::string& generatorId) {
        ParamValues values;
        // Each parameter the panel lists for the pattern gets the value that stands for its
        // default; any other is absent from the map and so not touched.
        for (const PanelParameter& parameter : panelParameters(generatorId)) values[parameter.id] = kNotANumber;
        return values;
    };
    action::SetSurfaceFractal change;
    change.params = patch;
    change.values = cleared(generatorA());
    // Without a second pattern there is no generator whose parameters could be listed.
    if (params().layerB) change.layerBValues = cleared(*params().layerB);
    // Sent as one change, so the whole reset is a single step and does not join an earlier slider
    // move.
    send(std::move(change), false);
}

void FractalPanel::closed() {
    // FloatingPanel::close() calls this after hiding. The panel opens again on the first pattern,
    // and the refresh rebuilds the rows now, while nobody sees them change.
    layer_ = Layer::A;
    continuing_ = false;
    if (surface_) run([this] { refresh(); });
}

} // namespace velmora
