/*
 * Pins down the generator catalogue and the lookups built on it: ids and their order, parameter
 * limits and defaults, French panel texts, views, zoom ranges, render sizes and trigger options.
 * Descriptors are the common source: clamping, default values and panel sliders are all checked
 * against the same numbers. Lookups take an id as text and answer an unknown one with a neutral
 * value instead of failing. Some tests compare exact tables, while others walk the whole catalogue
 * to check rules that a new generator must also meet.
 */
#include "fractal/fractal_registry.hpp"

#include <string_view>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Stand for unusable input in the tables below. NaN never equals itself, so it can serve as an
// input there but not as an expected result checked with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Keeps the list's order, so comparing the result checks the sequence as well as the set of ids.
std::vector<std::string> ids(const std::vector<GeneratorListEntry>& list)
{
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.id);
    return out;
}

TEST(GeneratorCatalogue, ListsTheGeneratorsInCatalogueOrder)
{
    // The order matters to other checks: the animated list follows it, and a later test expects
    // orbalis at index 7. Inserting a generator in the middle means updating those too.
    const std::vector<std::string> expected = {
        "mandelbrot", "julia", "burning-ship", "newton", "feast", "vortex", "bars", "orbalis",
        "stars", "aurora", "tunnel", "lightning-tunnel", "mandel-dive", "sound-lines", "live-julia", "water",
        "rosette", "cymatics", "rain", "ivy", "ripple", "storm", "fire"};
    EXPECT_EQ(ids(generatorList()), expected);
    // Stops the test on a size mismatch, since the loop below indexes the catalogue by the
    // expected positions.
    ASSERT_EQ(generatorCatalogue().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(generatorCatalogue()[i].id, expected[i]);
        EXPECT_TRUE(generatorCatalogue()[i].shaderPath.empty());
    }
}

TEST(GeneratorCatalogue, GroupsCoreLocalAndSimulatedFamilies)
{
    struct Case {
        const char* id;
        bool core;
        bool local;
        bool simulated;
    };
    // Simulated families are also local ones, so rain is true in both columns while stars is local
    // only. An unknown id belongs to no group, and being not core does not make it local.
    const Case cases[] = {
        {"mandelbrot", true, false, false}, {"orbalis", true, false, false}, {"stars", false, true, false},
        {"cymatics", false, true, false},   {"rain", false, true, true},     {"ivy", false, true, true},
        {"ripple", false, true, true},      {"storm", false, true, true},    {"fire", false, true, true},
        {"unknown", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(isCoreGenerator(c.id), c.core);
        EXPECT_EQ(isLocalFamily(c.id), c.local);
        EXPECT_EQ(isCpuSimulatedFamily(c.id), c.simulated);
    }
}

TEST(GeneratorCatalogue, AnimatedAreAllButTheStillEscapeTimeGeneratorsStormAndFire)
{
    // Lists the exceptions rather than the animated ids, so a new generator counts as animated
    // here unless it is added. With 23 generators, 23 - 6 leaves the 17 expected below.
    const std::set<std::string> still = {"mandelbrot", "julia", "burning-ship", "newton", "storm", "fire"};
    std::vector<std::string> expectedAnimated;
    for (const auto& e : generatorList()) {
        EXPECT_EQ(e.animated, !still.contains(e.id)) << e.id;
        EXPECT_EQ(isAnimatedGenerator(e.id), e.animated) << e.id;
        if (e.animated) expectedAnimated.push_back(e.id);
    }
    // Compares vectors, so the animated ids must also keep catalogue order. The beat trigger tests
    // rely on that when they expect feast to be the first one.
    EXPECT_EQ(animatedGeneratorIds(), expectedAnimated);
    EXPECT_EQ(animatedGeneratorIds().size(), 17u);
}

TEST(GeneratorCatalogue, DisplayNamesAndDescriptions)
{
    struct Case {
        const char* id;
        const char* displayName;
        const char* description;
    };
    const Case cases[] = {
        {"orbalis", "ORX", "Des anneaux à plusieurs côtés qui tournent en couches."},
        {"mandelbrot", "Mandelbrot",
         "La forme la plus célèbre des fractales : des contours infinis dans lesquels on plonge avec le zoom."},
        {"burning-ship", "Burning Ship",
         "Un « vaisseau en flammes » : des arêtes déchiquetées à explorer en zoomant."},
        {"lightning-tunnel", "Tunnel d'éclairs", "Le même couloir, parcouru d'éclairs."},
        {"aurora", "Aurores", "Des rideaux de lumière polaire qui ondulent."},
        {"fire", "Feu",
         "Des flammes qui montent du bas et vacillent. Chaque langue de feu suit une fréquence de la musique, "
         "comme un égaliseur."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(generatorDisplayName(c.id), c.displayName);
        EXPECT_EQ(generatorDescription(c.id), c.description);
    }
    // The list shows display names, the descriptor keeps its own name.
    ASSERT_NE(findGenerator("orbalis"), nullptr);
    // The display name is an override kept apart from the descriptor: the same entry is "Orbalis"
    // through findGenerator and "ORX" in the list. Code that needs a stable key should use the id,
    // not either name.
    EXPECT_EQ(findGenerator("orbalis")->name, "Orbalis");
    EXPECT_EQ(generatorList()[7].name, "ORX");
    for (const auto& e : generatorList()) EXPECT_FALSE(generatorDescription(e.id).empty()) << e.id;
}

TEST(GeneratorCatalogue, UnknownIdsGetNeutralAnswers)
{
    // Lookup is an exact match on the id. A capital letter, a trailing space or a display name
    // such as "ORX" is as unknown as the empty string.
    for (const char* id : {"", "unknown", "Mandelbrot", "mandelbrot ", "ORX"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(findGenerator(id), nullptr);
        EXPECT_EQ(findParameter(id, "iterations"), nullptr);
        EXPECT_TRUE(generatorDefaultValues(id).empty());
        EXPECT_TRUE(panelParameters(id).empty());
        // An unknown id is shown as itself, so a label is missing only when the id is empty.
        EXPECT_EQ(generatorDisplayName(id), id);
        EXPECT_EQ(generatorDescription(id), "");
        EXPECT_EQ(generatorDefaultCenter(id), (ViewCenter{0.0, 0.0}));
        EXPECT_EQ(centerForZoom(id, 1e5), (ViewCenter{0.0, 0.0}));
        EXPECT_FALSE(generatorDiveTarget(id).has_value());
        EXPECT_EQ(generatorZoomRange(id), (ZoomRange{-1.0, 9.0}));
        EXPECT_FALSE(isAnimatedGenerator(id));
    }
}

// Invariants that every consumer of the catalogue relies on.
TEST(GeneratorCatalogue, ParametersAreConsistent)
{
    // A parameter with a new id fails here until it is added to this set, even if its limits are
    // consistent.
    const std::set<std::string> knownIds = {"iterations", "bailout", "power", "cReal", "cImag", "length"};
    for (const auto& g : generatorCatalogue()) {
        SCOPED_TRACE(g.id);
        std::set<std::string> seen;
        for (const auto& p : g.parameters) {
            SCOPED_TRACE(p.id);
            EXPECT_TRUE(knownIds.contains(p.id));
            // insert reports false in second when the id was already there. A repeated id would
            // make a lookup by parameter id ambiguous.
            EXPECT_TRUE(seen.insert(p.id).second) << "duplicate parameter";
            EXPECT_EQ(p.type, "number");
            EXPECT_LT(p.min, p.max);
            EXPECT_GE(p.value, p.min);
            EXPECT_LE(p.value, p.max);
            EXPECT_GT(p.step, 0.0);
            // The optional panel limit must lie strictly between the default and the full maximum.
            // The default then still fits on the slider, and the limit really shortens it: feast
            // has a default of 300, a panel limit of 470 and a maximum of 2000.
            if (p.panelMax) {
                EXPECT_GT(*p.panelMax, p.value);
                EXPECT_LT(*p.panelMax, p.max);
            }
            // Every label reaches the panel in French or as a deliberate twin.
            EXPECT_FALSE(translateParameterLabel(p.label).empty());
        }
        // Local families, and only they, end with the shared Pulse.
        const bool local = g.group != GeneratorGroup::Core;
        // Must come before the calls to back(), which has no defined result on an empty vector. It
        // also means each generator needs at least one parameter.
        ASSERT_FALSE(g.parameters.empty());
        EXPECT_EQ(isPulseDescriptor(g.parameters.back()), local);
        // The pulse may appear only in last place, so the loop stops one short of the end. Writing
        // i + 1 < size() avoids subtracting from an unsigned size.
        for (std::size_t i = 0; i + 1 < g.parameters.size(); ++i) EXPECT_FALSE(isPulseDescriptor(g.parameters[i]));
    }
}

TEST(GeneratorCatalogue, CoreHintsAllHaveAFrenchTranslation)
{
    for (const auto& g : generatorCatalogue()) {
        if (g.group != GeneratorGroup::Core) continue;
        for (const auto& p : g.parameters) {
            // An untranslated hint would come back as the English text with its dashes replaced.
            std::string english;
            const std::string_view dash = "\u2014";
            // The loop header has no increment because the step varies: a dash is several bytes in
            // UTF-8 and is skipped whole, while other text is copied byte by byte.
            for (std::size_t i = 0; i < p.hint.size();) {
                // substr cuts its length at the end of the text, so comparing near the end is fine
                // as long as i is below the size, which the loop condition ensures.
                if (std::string_view(p.hint).substr(i, dash.size()) == dash) {
                    english += '-';
                    i += dash.size();
                } else {
                    english += p.hint[i++];
                }
            }
            const std::string shown = translateHint(p.hint);
            // This also fails for an empty hint, because translateHint returns an empty text for
            // it and both sides would match. Core parameters therefore need a hint that is present
            // and translated.
            EXPECT_NE(shown, english) << g.id << " " << p.id << " is shown in English";
            EXPECT_EQ(shown.find("\u2014"), std::string::npos);
        }
    }
}

TEST(GeneratorCatalogue, PulseDescriptor)
{
    // The pulse uses the id "cReal", the same id that julia uses for "Shape X". The id alone does
    // not tell the two apart, so the generator has to be known as well.
    const ParameterDescriptor& pulse = pulseDescriptor();
    EXPECT_EQ(pulse.id, "cReal");
    EXPECT_EQ(pulse.label, "Pulse");
    EXPECT_EQ(pulse.value, 1.4);
    EXPECT_EQ(pulse.min, 0.0);
    EXPECT_EQ(pulse.max, 3.0);
    EXPECT_EQ(pulse.step, 0.05);
    // Keeps the pulse out of the panel's sliders, which is why no local family lists "Pulsation"
    // in the panel tests further down.
    EXPECT_FALSE(pulse.inPanel);
    EXPECT_EQ(pulse.hint, "Force du zoom qui pulse avec la musique : temps forts détectés, frappes de grosse caisse, "
                          "basses, médiums et aigus. Sans bande-son, aucun effet.");
    EXPECT_EQ(translateParameterLabel("Pulse"), "Pulsation");
}

TEST(GeneratorCatalogue, SelectedDescriptors)
{
    struct Case {
        const char* generator;
        const char* parameter;
        const char* label;
        double value, min, max, step;
        bool inPanel;
        std::optional<double> panelMax;
    };
    // The numbers are value, min, max and step, in that order. Several generators share the range
    // 10 to 2000 for iterations and differ only in the panel limit, so that last column is what
    // sets feast, vortex, bars and orbalis apart.
    const Case cases[] = {
        {"mandelbrot", "iterations", "Detail", 300, 10, 2000, 10, false, std::nullopt},
        {"mandelbrot", "bailout", "Threshold", 4, 2, 50, 0.5, false, std::nullopt},
        {"julia", "cReal", "Shape X", -0.8, -2, 2, 0.001, true, std::nullopt},
        {"julia", "cImag", "Shape Y", 0.156, -2, 2, 0.001, true, std::nullopt},
        {"newton", "iterations", "Detail", 50, 10, 200, 5, false, std::nullopt},
        {"feast", "iterations", "Layers", 300, 10, 2000, 10, true, 470.0},
        {"vortex", "iterations", "Segments", 300, 10, 2000, 10, true, 1200.0},
        {"bars", "iterations", "Bars", 300, 10, 2000, 10, true, 500.0},
        {"bars", "bailout", "Reflection", 4, 2, 50, 0.5, false, std::nullopt},
        {"orbalis", "iterations", "Layers", 300, 10, 2000, 10, true, 600.0},
        {"stars", "power", "Nebulae", 6.5, 2, 8, 0.1, true, std::nullopt},
        {"tunnel", "power", "Sides", 6, 3, 8, 1, true, std::nullopt},
        {"mandel-dive", "iterations", "Detail", 1000, 10, 2000, 10, true, std::nullopt},
        {"mandel-dive", "power", "Spot", 1, 1, 7, 1, true, std::nullopt},
        {"sound-lines", "iterations", "Lines", 40, 12, 48, 1, true, std::nullopt},
        {"cymatics", "bailout", "Shake", 2, 0, 4, 0.1, true, std::nullopt},
        {"rain", "length", "Length", 1, 0.3, 4, 0.05, true, std::nullopt},
        {"ripple", "iterations", "Drips", 4, 1, 12, 1, true, std::nullopt},
        {"fire", "bailout", "Height", 0.6, 0.2, 1, 0.05, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.generator) + " " + c.parameter);
        const ParameterDescriptor* p = findParameter(c.generator, c.parameter);
        // Ends the whole test when a descriptor is missing, since the checks below dereference the
        // pointer. Later rows are then not run.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->label, c.label);
        EXPECT_EQ(p->value, c.value);
        EXPECT_EQ(p->min, c.min);
        EXPECT_EQ(p->max, c.max);
        EXPECT_EQ(p->step, c.step);
        EXPECT_EQ(p->inPanel, c.inPanel);
        EXPECT_EQ(p->panelMax, c.panelMax);
    }
    // Only the dive's "Spot" cannot be animated.
    for (const auto& g : generatorCatalogue()) {
        for (const auto& p : g.parameters) {
            EXPECT_EQ(p.animatable, !(g.id == "mandel-dive" && p.id == "power")) << g.id << " " << p.id;
        }
    }
    // The rain keeps its parameters in panel order, with "length" in the middle.
    std::vector<std::string> rainOrder;
    for (const auto& p : findGenerator("rain")->parameters) rainOrder.push_back(p.id);
    EXPECT_EQ(rainOrder, (std::vector<std::string>{"iterations", "bailout", "length", "power", "cImag", "cReal"}));
}

TEST(GeneratorCatalogue, DefaultValues)
{
    // Only parameters the generator has appear here: newton has iterations alone. Storm's cReal of
    // 1.4 is the pulse default, so a change to the shared pulse reaches the defaults of the local
    // families.
    EXPECT_EQ(generatorDefaultValues("julia"),
              (ParamValues{{"iterations", 300}, {"bailout", 4}, {"power", 2}, {"cReal", -0.8}, {"cImag", 0.156}}));
    EXPECT_EQ(generatorDefaultValues("newton"), (ParamValues{{"iterations", 50}}));
    EXPECT_EQ(generatorDefaultValues("storm"),
              (ParamValues{{"iterations", 3}, {"bailout", 0.5}, {"power", 5}, {"cImag", 1}, {"cReal", 1.4}}));
}

// A generator that a surface turns into starts from the record's defaults
// and its own view; its default values stay in the catalogue, not stored.
TEST(GeneratorCatalogue, DefaultParamsStoreNoParameterValue)
{
    for (const char* id : {"mandelbrot", "julia", "burning-ship", "storm", "unknown"}) {
        SCOPED_TRACE(id);
        // Only the centre is changed from a default record, so comparing whole records catches any
        // other field being set. For mandelbrot the centre becomes (-0.5, 0), and for an unknown
        // id it is (0, 0).
        FractalParams expected;
        expected.centerX = generatorDefaultCenter(id).x;
        expected.centerY = generatorDefaultCenter(id).y;
        EXPECT_EQ(generatorDefaultParams(id), expected);
    }
}

TEST(ClampedParameterValue, Cases)
{
    struct Case {
        const char* generator;
        const char* parameter;
        std::optional<double> candidate;
        std::optional<double> expected;
    };
    // Infinity is treated as unusable, not as a very large number: it gives the default 300, while
    // the finite 1e9 is clamped to 2000. The finite check therefore has to come before the
    // clamping. A missing candidate also gives the default.
    const Case cases[] = {
        {"mandelbrot", "iterations", kNaN, 300.0},
        {"mandelbrot", "iterations", kInf, 300.0},
        {"mandelbrot", "iterations", -kInf, 300.0},
        {"mandelbrot", "iterations", std::nullopt, 300.0},
        {"mandelbrot", "iterations", 1e9, 2000.0},
        {"mandelbrot", "iterations", 5.0, 10.0},
        {"mandelbrot", "iterations", 777.0, 777.0},
        {"stars", "cReal", -5.0, 0.0},
        {"stars", "cReal", 9.0, 3.0},
        {"rain", "length", 0.1, 0.3},
        {"julia", "cReal", -3.0, -2.0},
        // Unknown generator or parameter: the candidate as it is.
        {"nope", "iterations", 1e9, 1e9},
        {"nope", "iterations", std::nullopt, std::nullopt},
        {"mandelbrot", "cImag", 42.0, 42.0},
        {"newton", "power", -7.0, -7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.generator) + " " + c.parameter);
        EXPECT_EQ(clampedParameterValue(c.generator, c.parameter, c.candidate), c.expected);
    }
    // Kept out of the table because NaN compares unequal to itself. It shows that clamping lets
    // NaN through when there is no descriptor, so callers need their own check in that case.
    const auto passedOn = clampedParameterValue("nope", "iterations", kNaN);
    ASSERT_TRUE(passedOn.has_value());
    EXPECT_TRUE(std::isnan(*passedOn));
}

TEST(ResolvedParameterValue, StoredThenDefaultThenFallback)
{
    struct Case {
        const char* generator;
        ParamValues stored;
        const char* parameter;
        double fallback;
        double expected;
    };
    // The fallback is often 99, which matches neither the stored value nor the default, so the
    // result shows which source was used. A stored 450 wins, a missing bailout gives the default
    // 4, and a stored 1e9 is clamped to 2000. The fallback counts only when no descriptor exists
    // and the stored value is missing or not finite.
    const Case cases[] = {
        {"mandelbrot", {{"iterations", 450}}, "iterations", 300, 450},
        {"mandelbrot", {}, "bailout", 99, 4},
        {"mandelbrot", {{"iterations", kNaN}}, "iterations", 99, 300},
        {"mandelbrot", {{"iterations", 1e9}}, "iterations", 99, 2000},
        {"mandelbrot", {}, "cImag", 0, 0},          // no descriptor, nothing stored
        {"mandelbrot", {{"cImag", 0.7}}, "cImag", 0, 0.7},
        {"stars", {{"cReal", -5}}, "cReal", 1, 0},
        // A value the catalogue cannot check must not come out as NaN or infinity.
        {"mandelbrot", {{"cImag", kNaN}}, "cImag", 0.25, 0.25},
        {"unknown", {{"power", kInf}}, "power", 2, 2},
        {"unknown", {{"power", 5}}, "power", 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.generator) + " " + c.parameter);
        EXPECT_EQ(resolvedParameterValue(c.generator, c.stored, c.parameter, c.fallback), c.expected);
    }
}

// Returns the labels as the panel shows them, already translated and in panel order.
std::vector<std::string> panelLabels(std::string_view id)
{
    std::vector<std::string> out;
    for (const auto& p : panelParameters(id)) out.push_back(p.label);
    return out;
}

TEST(PanelParameters, ShowOnlyTheSlidersMarkedForThePanel)
{
    struct Case {
        const char* id;
        std::vector<std::string> labels;
    };
    // Newton is empty because its only parameter, iterations, is not marked for the panel. Rain
    // has six parameters but five labels, since its pulse is left out.
    const Case cases[] = {
        {"newton", {}},
        {"water", {"Ondulation"}},
        {"mandelbrot", {"Complexité"}},
        {"julia", {"Complexité", "Forme X", "Forme Y"}},
        {"bars", {"Barres", "Courbe"}},
        {"aurora", {"Ondulation", "Éclat"}},
        {"rosette", {"Hauteur", "Symétrie"}},
        {"mandel-dive", {"Détail", "Plongée", "Lieu"}},
        {"rain", {"Gouttes", "Vitesse", "Longueur", "Rebond", "Ruissellement"}},
        {"ivy", {"Ramification", "Croissance", "Enroulement", "Feuilles"}},
        {"ripple", {"Gouttes/s", "Vitesse", "Persistance", "Houle"}},
        {"storm", {"Fréquence", "Ramification", "Nervosité", "Épaisseur"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(panelLabels(c.id), c.labels);
    }
}

TEST(PanelParameters, CarryPanelMaximumStepAndFrenchHint)
{
    const auto feast = panelParameters("feast");
    // Guards the indexing below, as the other size checks in this test do.
    ASSERT_EQ(feast.size(), 3u);
    EXPECT_EQ(feast[0].id, "iterations");
    EXPECT_EQ(feast[0].label, "Couches");
    EXPECT_EQ(feast[0].min, 10.0);
    // The panel limit of 470 replaces the descriptor's maximum of 2000 on the slider. Clamping
    // still uses the full range, so a stored value may lie above what the slider can reach.
    EXPECT_EQ(feast[0].max, 470.0);
    EXPECT_EQ(feast[0].step, 10.0);
    EXPECT_EQ(feast[0].hint, "Nombre de couches de lumière superposées : plus il y en a, plus la texture est dense.");
    EXPECT_EQ(feast[1].max, 50.0); // no panel slider limit: the descriptor's max

    const auto dive = panelParameters("mandel-dive");
    ASSERT_EQ(dive.size(), 3u);
    EXPECT_EQ(dive[2].id, "power");
    EXPECT_EQ(dive[2].min, 1.0);
    EXPECT_EQ(dive[2].max, 7.0);
    EXPECT_EQ(dive[2].step, 1.0);

    const auto orbalis = panelParameters("orbalis");
    ASSERT_EQ(orbalis.size(), 3u);
    EXPECT_EQ(orbalis[2].hint, "Nombre de côtés de chaque anneau : peu pour des triangles pointus, beaucoup pour "
                               "des formes arrondies.");

    const auto mandelbrot = panelParameters("mandelbrot");
    ASSERT_EQ(mandelbrot.size(), 1u);
    EXPECT_EQ(mandelbrot[0].hint,
              "Change la forme de base : plus c'est haut, plus elle se replie en pétales et en pointes.");
}

TEST(PanelTexts, HintTranslationAndDashes)
{
    struct Case {
        const char* hint;
        const char* shown;
    };
    // A hint with a known translation is replaced as a whole, and the first row shows that a dash
    // inside it must not break the match. Other text is kept, with each long dash turned into a
    // hyphen and no spaces added or removed.
    const Case cases[] = {
        {"How far a point has to drift before it counts as \"escaped\" — changes how soft or sharp the edges look.",
         "Change la douceur ou la netteté des bords de la forme."},
        {"How fast the tunnel races toward you.", "Vitesse à laquelle le tunnel fonce vers vous."},
        {"Nombre de barres.", "Nombre de barres."},
        {"Un texte — avec tiret", "Un texte - avec tiret"},
        {"collé—ensemble", "collé-ensemble"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(translateHint(c.hint), c.shown) << c.hint;
}

TEST(PanelTexts, LabelTranslation)
{
    struct Case {
        const char* label;
        const char* shown;
    };
    // Two labels may share one translation, as "Branches" and "Branching" do, so a shown label
    // cannot be mapped back to its source. A label without a translation comes back unchanged.
    const Case cases[] = {
        {"Speed", "Vitesse"},      {"Detail", "Détail"},       {"Branches", "Ramification"},
        {"Branching", "Ramification"}, {"Drips", "Gouttes/s"}, {"Segments", "Segments"},
        {"Spot", "Lieu"},          {"Unknown label", "Unknown label"},
    };
    for (const auto& c : cases) EXPECT_EQ(translateParameterLabel(c.label), c.shown) << c.label;
}

TEST(Views, DefaultCentresAndDiveTargets)
{
    EXPECT_EQ(generatorDefaultCenter("mandelbrot"), (ViewCenter{-0.5, 0.0}));
    EXPECT_EQ(generatorDefaultCenter("burning-ship"), (ViewCenter{-0.4, -0.5}));
    EXPECT_EQ(generatorDefaultCenter("julia"), (ViewCenter{0.0, 0.0}));
    EXPECT_EQ(generatorDefaultCenter("stars"), (ViewCenter{0.0, 0.0}));
    EXPECT_EQ(generatorDiveTarget("mandelbrot"), (ViewCenter{-0.743643887037151, 0.13182590420533}));
    EXPECT_EQ(generatorDiveTarget("burning-ship"), (ViewCenter{-1.75, -0.03}));
    // A target at the origin is still a target. It differs from having none, which the next loop
    // checks with has_value().
    for (const char* id : {"julia", "newton", "feast", "vortex", "orbalis"}) {
        EXPECT_EQ(generatorDiveTarget(id), (ViewCenter{0.0, 0.0})) << id;
    }
    for (const char* id : {"bars", "stars", "mandel-dive", "rain"}) {
        EXPECT_FALSE(generatorDiveTarget(id).has_value()) << id;
    }
}

TEST(Views, CentreForZoomSlidesTowardsTheDiveTarget)
{
    const ViewCenter start{-0.5, 0.0};
    const ViewCenter target{-0.743643887037151, 0.13182590420533};
    // For mandelbrot this is about (-0.6218, 0.0659), the midpoint between the default centre and
    // the dive target.
    const ViewCenter half{(start.x + target.x) / 2, (start.y + target.y) / 2};
    struct Case {
        const char* id;
        double zoom;
        ViewCenter expected;
    };
    // The slide follows the logarithm of the zoom between 1 and 10. At sqrt(10), about 3.162,
    // log10 is 0.5 and the centre is halfway; progress linear in zoom would be only (3.162 - 1) /
    // 9, about 0.24. Zero, negative and NaN zooms stay at the start, and infinity ends at the
    // target.
    const Case cases[] = {
        {"mandelbrot", 1.0, start},
        {"mandelbrot", 0.5, start},
        {"mandelbrot", 0.0, start},
        {"mandelbrot", -3.0, start},
        {"mandelbrot", kNaN, start},
        {"mandelbrot", std::sqrt(10.0), half},
        {"mandelbrot", 10.0, target},
        {"mandelbrot", 1e9, target},
        {"mandelbrot", kInf, target},
        {"burning-ship", std::sqrt(10.0), ViewCenter{(-0.4 - 1.75) / 2, (-0.5 - 0.03) / 2}},
        {"julia", 1e5, ViewCenter{0.0, 0.0}},
        {"stars", 3.0, ViewCenter{0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.zoom));
        const ViewCenter got = centerForZoom(c.id, c.zoom);
        // Allows a tiny difference because the square root, the logarithm and the interpolation
        // each round their result.
        EXPECT_NEAR(got.x, c.expected.x, 1e-15);
        EXPECT_NEAR(got.y, c.expected.y, 1e-15);
    }
}

TEST(Views, ZoomRanges)
{
    struct Case {
        const char* id;
        ZoomRange range;
    };
    // An unknown id gets -1 to 9, the same range as the core generators here. The local families
    // listed have much shorter ranges, and stars is the only one of them that starts at 0.
    const Case cases[] = {
        {"mandelbrot", {-1, 9}},    {"orbalis", {-1, 9}},       {"bars", {-1, 9}},
        {"stars", {0, 0.7}},        {"rain", {-0.6, 0.9}},      {"ivy", {-0.6, 0.9}},
        {"ripple", {-0.6, 0.9}},    {"storm", {-0.6, 0.9}},     {"fire", {-0.6, 0.9}},
        {"water", {-0.6, 0.9}},     {"sound-lines", {-0.6, 0.9}}, {"aurora", {-0.6, 1.2}},
        {"mandel-dive", {-0.6, 1.2}}, {"cymatics", {-0.6, 1.2}}, {"nope", {-1, 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(generatorZoomRange(c.id), c.range) << c.id;
}

TEST(RenderSizes, FourSizesWithTheirFrameRates)
{
    const auto& sizes = renderSizes();
    ASSERT_EQ(sizes.size(), 4u);
    std::vector<std::string> texts;
    for (const auto& s : sizes) texts.push_back(renderSizeText(s));
    // The text combines width, height and frame rate, so this one comparison covers the rates as
    // well: 60 for the two smaller sizes, then 45 and 30 as the picture grows.
    EXPECT_EQ(texts, (std::vector<std::string>{"640 × 360 - 60 i/s", "960 × 540 - 60 i/s", "1280 × 720 - 45 i/s",
                                               "1920 × 1080 - 30 i/s"}));
    EXPECT_EQ(sizes[1].width, 960);
    EXPECT_EQ(sizes[1].height, 540);
    EXPECT_EQ(sizes[3].width, 1920);
    EXPECT_EQ(sizes[3].height, 1080);
}

TEST(TriggerOptions, LabelsAndNormalisation)
{
    // Copies the options into pairs so that one comparison covers value, label and order. The
    // value 0 is the "off" choice, which matches the beat trigger leaving its input unchanged for
    // a period of 0.
    std::vector<std::pair<int, std::string>> every;
    for (const auto& o : triggerEveryOptions()) every.emplace_back(o.beats, o.label);
    EXPECT_EQ(every, (std::vector<std::pair<int, std::string>>{{0, "Désactivé"},
                                                               {4, "Tous les 4 temps"},
                                                               {8, "Tous les 8 temps"},
                                                               {16, "Tous les 16 temps"},
                                                               {32, "Tous les 32 temps"}}));
    std::vector<std::pair<std::string, std::string>> actions;
    for (const auto& o : triggerActionOptions()) actions.emplace_back(o.action, o.label);
    EXPECT_EQ(actions, (std::vector<std::pair<std::string, std::string>>{
                           {"palette", "Palette suivante"},
                           {"family", "Famille suivante"},
                           {"layerB", "Deuxième motif allumé / éteint"}}));

    struct Case {
        const char* given;
        const char* normalised;
    };
    // Matching is exact and case-sensitive, so "layerb" and "Family" are not recognised. Anything
    // unrecognised becomes "palette", the same action the beat trigger falls back to.
    const Case cases[] = {{"palette", "palette"}, {"family", "family"}, {"layerB", "layerB"},
                          {"layerb", "palette"},  {"", "palette"},      {"Family", "palette"}};
    for (const auto& c : cases) EXPECT_EQ(normalizedTriggerAction(c.given), c.normalised) << c.given;
}

} // namespace
} // namespace velmora
