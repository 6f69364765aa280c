#pragma once

// The generator catalogue: constant data and pure lookups that the panel,
// the engine, the help and the scene files all read. Every lookup accepts
// ids that are not in the catalogue and answers with a neutral result.
// All functions are safe to call from any thread (the tables are built once,
// on first use, and never change).

#include "scene/fractal_params.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class GeneratorGroup {
    Core,           // escape-time and audio generators of the engine proper
    Local,          // local families with a shader of their own
    LocalSimulated, // local families simulated on the CPU, only drawn by their shader
};

struct ParameterDescriptor {
    std::string id;          // "iterations", "bailout", "power", "cReal", "cImag" or "length"
    std::string label;       // English; the panel shows translateParameterLabel(label)
    std::string type = "number";
    double value = 0.0;      // default
    double min = 0.0;        // every stored value is clamped to [min, max]
    double max = 0.0;
    double step = 1.0;
    bool animatable = true;
    std::string hint;        // English for the core generators, French for the local families
    bool inPanel = true;     // false: the panel never shows this slider
    std::optional<double> panelMax; // where the panel's slider stops below `max`

    friend bool operator==(const ParameterDescriptor&, const ParameterDescriptor&) = default;
};

struct GeneratorDescriptor {
    std::string id;          // scene `fractalId`, also the key of the generator's shader
    std::string name;
    std::string shaderPath;  // always empty: shaders are found by id
    std::vector<ParameterDescriptor> parameters; // panel order
    GeneratorGroup group = GeneratorGroup::Core;
};

struct GeneratorListEntry {
    std::string id;
    std::string name;        // the display name
    bool animated = false;
};

struct PanelParameter {
    std::string id;
    std::string label;       // French panel label
    double min = 0.0;
    double max = 0.0;        // the panel maximum
    double step = 1.0;
    std::string hint;        // French, with em dashes replaced
};

struct ViewCenter {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const ViewCenter&, const ViewCenter&) = default;
};

// Range of the zoom slider, in log10 of the zoom.
struct ZoomRange {
    double minLog10 = -1.0;
    double maxLog10 = 9.0;
    friend bool operator==(const ZoomRange&, const ZoomRange&) = default;
};

struct RenderSize {
    std::string label;
    int width = 0;
    int height = 0;
    int measuredFpsSingleSurface = 0; // fixed figure shown to the user, never measured at run time
};

struct TriggerEveryOption {
    int beats = 0;           // 0 = off
    std::string label;
};

struct TriggerActionOption {
    std::string action;      // "palette", "family" or "layerB"
    std::string label;
};

// --- Catalogue ------------------------------------------------------------

// The 23 generators in catalogue order: eight core generators, then the
// fifteen local families. The first one is what a surface gets when it is
// turned into a fractal.
const std::vector<GeneratorDescriptor>& generatorCatalogue();

// nullptr for an unknown id.
const GeneratorDescriptor* findGenerator(std::string_view id);

// nullptr when the generator or the parameter is unknown.
const ParameterDescriptor* findParameter(std::string_view generatorId, std::string_view parameterId);

// The descriptor every local family ends its parameters with.
const ParameterDescriptor& pulseDescriptor();
bool isPulseDescriptor(const ParameterDescriptor& parameter);

// "ORX" for `orbalis`, else the descriptor's name, else the id itself.
std::string generatorDisplayName(std::string_view id);

// Empty for an unknown id.
std::string generatorDescription(std::string_view id);

// The 23 entries in catalogue order.
const std::vector<GeneratorListEntry>& generatorList();

// Animated generators (those whose shader reads the clock), in catalogue order.
const std::vector<std::string>& animatedGeneratorIds();
bool isAnimatedGenerator(std::string_view id);

bool isCoreGenerator(std::string_view id);
bool isLocalFamily(std::string_view id);       // simulated or not
bool isCpuSimulatedFamily(std::string_view id);

// --- Parameter values -------------------------------------------------------

// Parameter id -> default value; empty for an unknown id.
ParamValues generatorDefaultValues(std::string_view id);

// Unknown generator or parameter: the candidate as it is. A finite
// candidate is clamped to [min, max]; NaN, ±infinity or a missing candidate
// read as the parameter's default.
std::optional<double> clampedParameterValue(std::string_view generatorId, std::string_view parameterId,
                                            std::optional<double> candidate);

// The value a consumer uses: the stored value, else the generator's default,
// else `fallback`, clamped by the catalogue. Never returns a non-finite
// number: where the catalogue cannot resolve one (a parameter it does not
// know, stored as NaN or infinity), `fallback` is returned.
double resolvedParameterValue(std::string_view generatorId, const ParamValues& values,
                              std::string_view parameterId, double fallback);

// --- Panel texts --------------------------------------------------------------

// French panel label of a descriptor label; an unknown label as it stands.
std::string translateParameterLabel(std::string_view label);

// French panel hint: translated when the table knows it, then " — " becomes
// " - " and any other em dash a hyphen.
std::string translateHint(std::string_view hint);

// Sliders the panel shows for a generator, in descriptor order: without the
// Pulse and without the parameters hidden from the panel. Empty for an
// unknown id.
std::vector<PanelParameter> panelParameters(std::string_view id);

// --- Views --------------------------------------------------------------------

// (0, 0) for a generator without its own default centre and for unknown ids.
ViewCenter generatorDefaultCenter(std::string_view id);

// What a surface turned into this generator starts with: every FractalParams
// default and the generator's default view centre. No parameter value is
// stored: an untouched parameter reads its default from the catalogue (the
// panel shows it as « défaut »), so a later catalogue default reaches it too.
FractalParams generatorDefaultParams(std::string_view id);

// The point towards which the zoom slider slides the view, if the generator has one.
std::optional<ViewCenter> generatorDiveTarget(std::string_view id);

// Centre to store with a new zoom: the default centre moved towards the dive
// target by clamp(log10(max(zoom, 1)), 0, 1) of the way (reached at ×10).
ViewCenter centerForZoom(std::string_view id, double zoom);

// The core range (-1..9) for unknown ids.
ZoomRange generatorZoomRange(std::string_view id);

// --- Render sizes and automatic change -----------------------------------------

const std::vector<RenderSize>& renderSizes();

// "960 × 540 - 60 i/s"
std::string renderSizeText(const RenderSize& size);

const std::vector<TriggerEveryOption>& triggerEveryOptions();
const std::vector<TriggerActionOption>& triggerActionOptions();

// The action if it is "palette", "family" or "layerB", else "palette".
std::string normalizedTriggerAction(std::string_view action);

} // namespace velmora
