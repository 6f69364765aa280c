/*
 * Holds the generators, their parameters and their default views in fixed tables, and answers
 * lookups by id from them. A single private table is the source for the public descriptor list,
 * the id and name lists, the group tests and the zoom ranges, so a new generator starts as one
 * entry there. Tables built at run time are function-local statics, filled on first use and
 * constant afterwards, which is why lookups can hand out plain pointers and references into them.
 * Parameter values pass through a chain that finds the descriptor, clamps to its range and falls
 * back to a default. Texts reach the interface through translation tables keyed by the English
 * wording, and a text with no match passes through unchanged.
 */
#include "fractal/fractal_registry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

// One row of the private table. The public GeneratorDescriptor carries only part of it; the
// display name, the description and the animated flag stay here and are reached through their own
// functions.
struct CatalogueEntry {
    std::string id;
    std::string name;
    // May differ from `name`: the entry "orbalis" has the name "Orbalis" but is shown as "ORX".
    // Code that needs a stable key should use `id`, which every lookup compares.
    std::string displayName;
    // Drives isCoreGenerator, isLocalFamily and isCpuSimulatedFamily, and the first choice made in
    // generatorZoomRange. Moving an entry to another group therefore changes all of these
    // together.
    GeneratorGroup group;
    bool animated;           // the shader reads the clock; the engine checks this against the shader texts
    std::string description;
    std::vector<ParameterDescriptor> parameters;
};

// Builds a descriptor from positional arguments. The two adjacent flags are `animatable` then
// `inPanel`; swapping them compiles without a word. `min` must not exceed `max`, because
// clampedParameterValue hands both to std::clamp, which is undefined for a reversed range.
ParameterDescriptor param(std::string id, std::string label, double value, double min, double max, double step,
                          bool animatable, bool inPanel, std::optional<double> panelMax, std::string hint)
{
    // `type` is not set here, so it keeps the default of ParameterDescriptor.
    // generatorDefaultValues and panelParameters both test it against "number" before they use a
    // parameter.
    ParameterDescriptor p;
    p.id = std::move(id);
    p.label = std::move(label);
    p.value = value;
    p.min = min;
    p.max = max;
    p.step = step;
    p.animatable = animatable;
    p.hint = std::move(hint);
    p.inPanel = inPanel;
    // An upper limit for the panel alone. Feast's "iterations" accepts up to 2000 but its panel
    // entry stops at 470; clampedParameterValue looks at `max`, so a stored 1500 is kept as it is.
    // With nullopt the panel uses `max`.
    p.panelMax = panelMax;
    return p;
}

// Kept apart from the table because the same descriptor is shared by many entries and also serves
// as the reference for isPulseDescriptor. Its id is "cReal", the id Julia uses for Shape X, so an
// entry that includes the pulse must not give "cReal" to another parameter: findParameter returns
// the first match only.
ParameterDescriptor makePulseDescriptor()
{
    return param("cReal", "Pulse", 1.4, 0.0, 3.0, 0.05, true, false, std::nullopt,
                 "Force du zoom qui pulse avec la musique : temps forts détectés, frappes de grosse caisse, "
                 "basses, médiums et aigus. Sans bande-son, aucun effet.");
}

// The source table for everything looked up by generator id. Building it calls pulseDescriptor(),
// which has a static of its own; nothing called while the table is being built may come back to
// entries(), since re-entering the initialisation of a local static is undefined.
const std::vector<CatalogueEntry>& entries()
{
    // Filled by the lambda on the first call, and the language makes that initialisation happen
    // once even when several threads arrive together. The vector is const and never grows
    // afterwards, so addresses of its elements stay valid until the program's statics are
    // destroyed.
    static const std::vector<CatalogueEntry> table = [] {
        // The order of the rows is the order of generatorCatalogue(), generatorList() and
        // animatedGeneratorIds(). Parameter ids are slots reused from entry to entry: "iterations"
        // is Detail from 10 to 2000 for Mandelbrot but Layers from 1 to 5 for Rosace spectrale, so
        // a value is meaningful only together with its generator id. Each entry outside the Core
        // group ends with the pulse descriptor, and the Core ones have none.
        std::vector<CatalogueEntry> t = {
            {"mandelbrot", "Mandelbrot", "Mandelbrot", GeneratorGroup::Core, false,
             "La forme la plus célèbre des fractales : des contours infinis dans lesquels on plonge avec le zoom.",
             {
                 param("iterations", "Detail", 300.0, 10.0, 2000.0, 10.0, true, false, std::nullopt,
                       "How much fine detail the fractal resolves before giving up — higher shows more, but renders slower."),
                 param("bailout", "Threshold", 4.0, 2.0, 50.0, 0.5, true, false, std::nullopt,
                       "How far a point has to drift before it counts as \"escaped\" — changes how soft or sharp the edges look."),
                 param("power", "Complexity", 2.0, 2.0, 8.0, 1.0, true, true, std::nullopt,
                       "The exponent driving the fractal's growth — higher values fold the shape into more petals and spikes."),
             }},
            {"julia", "Julia", "Julia", GeneratorGroup::Core, false,
             "Cousine de Mandelbrot : des spirales et des poussières, dont deux curseurs changent la forme.",
             {
                 param("iterations", "Detail", 300.0, 10.0, 2000.0, 10.0, true, false, std::nullopt,
                       "How much fine detail the fractal resolves before giving up — higher shows more, but renders slower."),
                 param("bailout", "Threshold", 4.0, 2.0, 50.0, 0.5, true, false, std::nullopt,
                       "How far a point has to drift before it counts as \"escaped\" — changes how soft or sharp the edges look."),
                 param("power", "Complexity", 2.0, 2.0, 8.0, 1.0, true, true, std::nullopt,
                       "The exponent driving the fractal's growth — higher values fold the shape into more petals and spikes."),
                 param("cReal", "Shape X", -0.8, -2.0, 2.0, 0.001, true, true, std::nullopt,
                       "Together with Shape Y, sets Julia's entire silhouette — drag both to morph between wildly different shapes."),
                 param("cImag", "Shape Y", 0.156, -2.0, 2.0, 0.001, true, true, std::nullopt,
                       "Together with Shape X, sets Julia's entire silhouette — drag both to morph between wildly different shapes."),
             }},
            {"burning-ship", "Burning Ship", "Burning Ship", GeneratorGroup::Core, false,
             "Un « vaisseau en flammes » : des arêtes déchiquetées à explorer en zoomant.",
             {
                 param("iterations", "Detail", 300.0, 10.0, 2000.0, 10.0, true, false, std::nullopt,
                       "How much fine detail the fractal resolves before giving up — higher shows more, but renders slower."),
                 param("bailout", "Threshold", 4.0, 2.0, 50.0, 0.5, true, false, std::nullopt,
                       "How far a point has to drift before it counts as \"escaped\" — changes how soft or sharp the edges look."),
                 param("power", "Complexity", 2.0, 2.0, 8.0, 1.0, true, true, std::nullopt,
                       "The exponent driving the fractal's growth — higher values fold the shape into more petals and spikes."),
             }},
            {"newton", "Newton", "Newton", GeneratorGroup::Core, false,
             "Des zones de couleur qui se rejoignent par des frontières en dentelle.",
             {
                 param("iterations", "Detail", 50.0, 10.0, 200.0, 5.0, true, false, std::nullopt,
                       "How much fine detail the fractal resolves before giving up — higher shows more, but renders slower."),
             }},
            {"feast", "Feast", "Feast", GeneratorGroup::Core, true,
             "Des couches de couleur qui pulsent, sensibles à la forme du son.",
             {
                 param("iterations", "Layers", 300.0, 10.0, 2000.0, 10.0, true, true, 470.0,
                       "How many overlapping light layers blend together — more layers, denser texture."),
                 param("bailout", "Frequency", 4.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "How fast the wave pattern ripples across the screen."),
                 param("power", "Distortion", 2.0, 2.0, 8.0, 1.0, true, true, std::nullopt,
                       "How much the plasma warps and bends — higher gets wilder."),
             }},
            {"vortex", "Vortex", "Vortex", GeneratorGroup::Core, true,
             "Un tourbillon de segments qui tournent et se tordent.",
             {
                 param("iterations", "Segments", 300.0, 10.0, 2000.0, 10.0, true, true, 1200.0,
                       "How many mirrored wedges make up the kaleidoscope."),
                 param("bailout", "Speed", 4.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "How fast the tunnel races toward you."),
                 param("power", "Twist", 2.0, 2.0, 8.0, 1.0, true, true, std::nullopt,
                       "How much the tunnel corkscrews as it recedes."),
             }},
            {"bars", "Bars", "Bars", GeneratorGroup::Core, true,
             "Un égaliseur : des barres qui montent et descendent avec la musique.",
             {
                 param("iterations", "Bars", 300.0, 10.0, 2000.0, 10.0, true, true, 500.0,
                       "How many equalizer bars are shown."),
                 param("bailout", "Reflection", 4.0, 2.0, 50.0, 0.5, true, false, std::nullopt,
                       "How strong the floor reflection glows beneath the bars."),
                 param("power", "Curve", 2.0, 2.0, 8.0, 1.0, true, true, std::nullopt,
                       "How much the row curves away at the edges, like a wall in the distance."),
             }},
            {"orbalis", "Orbalis", "ORX", GeneratorGroup::Core, true,
             "Des anneaux à plusieurs côtés qui tournent en couches.",
             {
                 param("iterations", "Layers", 300.0, 10.0, 2000.0, 10.0, true, true, 600.0,
                       "How many nested rings make up the tunnel."),
                 param("bailout", "Speed", 4.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "How fast the rings fly outward from the center."),
                 param("power", "Sides", 2.0, 2.0, 8.0, 1.0, true, true, std::nullopt,
                       "How many sides each ring has — fewer for sharp triangles, more for soft octagons."),
             }},
            {"stars", "Stars", "Stars", GeneratorGroup::Local, true,
             "Un ciel étoilé qui défile, avec des nébuleuses. Saute en vitesse lumière sur les basses.",
             {
                 param("iterations", "Density", 900.0, 10.0, 2000.0, 10.0, true, true, std::nullopt,
                       "Nombre d'étoiles dans le ciel : quelques points épars ou une nuée serrée."),
                 param("bailout", "Travel", 6.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Vitesse à laquelle les étoiles défilent vers le spectateur, indépendamment du curseur Vitesse qui accélère toute l'animation."),
                 param("power", "Nebulae", 6.5, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Présence des nébuleuses : ciel presque noir ou nuages colorés denses."),
                 pulseDescriptor(),
             }},
            {"aurora", "Aurores", "Aurores", GeneratorGroup::Local, true,
             "Des rideaux de lumière polaire qui ondulent.",
             {
                 param("iterations", "Layers", 750.0, 10.0, 2000.0, 10.0, true, false, std::nullopt,
                       "Nombre de rideaux de lumière superposés."),
                 param("bailout", "Waves", 10.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Amplitude et fréquence des ondulations des rideaux."),
                 param("power", "Glow", 5.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Hauteur et intensité de la lumière des rideaux."),
                 pulseDescriptor(),
             }},
            {"tunnel", "Tunnel", "Tunnel", GeneratorGroup::Local, true,
             "Un couloir infini dans lequel on fonce.",
             {
                 param("iterations", "Segments", 600.0, 10.0, 2000.0, 10.0, true, false, std::nullopt,
                       "Nombre d'arêtes lumineuses le long des parois."),
                 param("bailout", "Travel", 8.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Vitesse à laquelle on fonce dans le tunnel, indépendamment du curseur Vitesse."),
                 param("power", "Sides", 6.0, 3.0, 8.0, 1.0, true, true, std::nullopt,
                       "Forme du tunnel : triangle, carré, hexagone, octogone."),
                 pulseDescriptor(),
             }},
            {"lightning-tunnel", "Tunnel d'éclairs", "Tunnel d'éclairs", GeneratorGroup::Local, true,
             "Le même couloir, parcouru d'éclairs.",
             {
                 param("iterations", "Segments", 450.0, 10.0, 2000.0, 10.0, true, true, std::nullopt,
                       "Nombre d'éclairs longitudinaux le long des parois."),
                 param("bailout", "Travel", 6.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Vitesse à laquelle on fonce dans le tunnel, indépendamment du curseur Vitesse."),
                 param("power", "Charge", 5.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Fréquence des éclairs : quelques frappes isolées ou un couloir qui crépite de partout."),
                 pulseDescriptor(),
             }},
            {"mandel-dive", "Plongée infinie", "Plongée infinie", GeneratorGroup::Local, true,
             "Un zoom sans fin dans la fractale de Mandelbrot.",
             {
                 param("iterations", "Detail", 1000.0, 10.0, 2000.0, 10.0, true, true, std::nullopt,
                       "Finesse des filaments : plus haut montre plus de détail, mais calcule plus lentement."),
                 param("bailout", "Dive", 6.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Vitesse de la plongée, indépendamment du curseur Vitesse qui accélère toute l'animation."),
                 param("power", "Spot", 1.0, 1.0, 7.0, 1.0, false, true, std::nullopt,
                       "Point de la frontière vers lequel on plonge : chacun a ses propres spirales et ramifications."),
                 pulseDescriptor(),
             }},
            {"sound-lines", "Lignes sonores", "Lignes sonores", GeneratorGroup::Local, true,
             "Le son dessiné en lignes qui reculent comme un paysage. Sans musique, les lignes restent plates.",
             {
                 param("iterations", "Lines", 40.0, 12.0, 48.0, 1.0, true, true, std::nullopt,
                       "Nombre de lignes empilées : chacune montre le spectre du son à un instant des dernières secondes."),
                 param("bailout", "Height", 10.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Hauteur des crêtes : une note grave soulève la gauche d'une ligne, un aigu sa droite."),
                 param("power", "Depth", 5.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Perspective de la pile : lignes régulièrement espacées, ou serrées vers le fond comme un paysage."),
                 pulseDescriptor(),
             }},
            {"live-julia", "Julia vivante", "Julia vivante", GeneratorGroup::Local, true,
             "Une forme qui se métamorphose avec la musique et éclate à chaque frappe.",
             {
                 param("iterations", "Detail", 300.0, 10.0, 2000.0, 10.0, true, false, std::nullopt,
                       "Finesse des contours : plus haut montre plus de détail, mais calcule plus lentement."),
                 param("bailout", "Morph", 6.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Vitesse à laquelle la forme évolue d'elle-même, en plus des changements dus à la musique."),
                 param("power", "Chaos", 5.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Formes pleines et spiralées, ou poussière d'îlots qui éclate plus facilement sur les frappes."),
                 pulseDescriptor(),
             }},
            {"water", "Surface d'eau", "Surface d'eau", GeneratorGroup::Local, true,
             "Une surface d'eau : une goutte tombe à chaque note ou frappe.",
             {
                 param("iterations", "Density", 35.0, 10.0, 100.0, 1.0, true, false, std::nullopt,
                       "Sensibilité : seules les notes marquées font une goutte, ou même les plus discrètes."),
                 param("bailout", "Waves", 12.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Taille et vitesse des ondes qui s'étendent autour de chaque goutte."),
                 param("power", "Glow", 5.0, 2.0, 8.0, 0.1, true, false, std::nullopt,
                       "Éclat des reflets de lumière sur les ondes."),
                 pulseDescriptor(),
             }},
            {"rosette", "Rosace spectrale", "Rosace spectrale", GeneratorGroup::Local, true,
             "Un mandala dont chaque pétale suit une fréquence du son.",
             {
                 param("iterations", "Layers", 4.0, 1.0, 5.0, 1.0, true, false, std::nullopt,
                       "Nombre de rosaces emboîtées : chaque couche intérieure rejoue le son d'une demi-seconde plus tôt."),
                 param("bailout", "Height", 14.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Longueur des pétales : de combien ils grandissent quand une note sonne."),
                 param("power", "Symmetry", 8.0, 3.0, 12.0, 1.0, true, true, std::nullopt,
                       "Nombre de branches de la rosace."),
                 pulseDescriptor(),
             }},
            {"cymatics", "Cymatique", "Cymatique", GeneratorGroup::Local, true,
             "Du sable sur une plaque qui vibre : chaque note redessine les lignes, chaque frappe projette le sable en poussière.",
             {
                 param("iterations", "Modes", 5.0, 2.0, 6.0, 1.0, true, true, std::nullopt,
                       "Nombre de vibrations superposées : peu de modes, de grandes figures nettes ; beaucoup, une dentelle qui change à chaque note."),
                 param("bailout", "Shake", 2.0, 0.0, 4.0, 0.1, true, true, std::nullopt,
                       "Force de la secousse : à chaque coup de grosse caisse, le sable saute hors de ses lignes en poussière, puis se range à nouveau."),
                 param("power", "Sand", 1.5, 0.5, 4.0, 0.1, true, true, std::nullopt,
                       "Épaisseur des lignes de sable."),
                 pulseDescriptor(),
             }},
            {"rain", "Pluie", "Pluie", GeneratorGroup::LocalSimulated, true,
             "De la pluie qui tombe, rebondit et ruisselle le long des bords et des zones protégées.",
             {
                 param("iterations", "Drops", 150.0, 10.0, 480.0, 10.0, true, true, std::nullopt,
                       "Nombre de gouttes actives à l'écran."),
                 param("bailout", "Speed", 12.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Vitesse de chute des gouttes, indépendamment du curseur Vitesse qui accélère toute l'animation."),
                 param("length", "Length", 1.0, 0.3, 4.0, 0.05, true, true, std::nullopt,
                       "Longueur des gouttes : de petites perles rondes à de longs traits d'eau. Ne change pas la vitesse de chute."),
                 param("power", "Bounce", 5.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Élasticité du rebond sur les bords de la surface et sur les zones d'exclusion."),
                 param("cImag", "Trickle", 0.35, 0.0, 1.0, 0.05, true, true, std::nullopt,
                       "Dose rebond franc et ruissellement : à 0 les gouttes rebondissent sur les zones d'exclusion, à 1 elles glissent le long de leur contour vers le bas."),
                 pulseDescriptor(),
             }},
            {"ivy", "Lierre", "Lierre", GeneratorGroup::LocalSimulated, true,
             "Du lierre qui pousse et grimpe le long des bords et des zones protégées.",
             {
                 param("iterations", "Branches", 5.0, 1.0, 10.0, 1.0, true, true, std::nullopt,
                       "Profondeur de ramification : 1 = tiges simples, 10 = arbre touffu où chaque branche en porte d'autres."),
                 param("bailout", "Growth", 14.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Vitesse de croissance des tiges, indépendamment du curseur Vitesse. Sur la musique, les basses l'accélèrent."),
                 param("power", "Curl", 4.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Ondulation des tiges : droites et raides, ou qui serpentent et s'enroulent."),
                 param("cImag", "Leaves", 0.5, 0.0, 1.0, 0.05, true, true, std::nullopt,
                       "Densité de feuilles : aucune, ou une pousse dense qui éclot surtout sur les aigus de la musique."),
                 pulseDescriptor(),
             }},
            {"ripple", "Vagues", "Vagues", GeneratorGroup::LocalSimulated, true,
             "Une vraie surface d'eau : les vagues rebondissent sur les bords et se croisent.",
             {
                 param("iterations", "Drips", 4.0, 1.0, 12.0, 1.0, true, true, std::nullopt,
                       "Gouttes qui tombent par seconde au repos. Sur la musique, chaque coup de grosse caisse en ajoute une grosse."),
                 param("bailout", "Speed", 14.0, 2.0, 50.0, 0.5, true, true, std::nullopt,
                       "Vitesse de propagation des ondes, indépendamment du curseur Vitesse."),
                 param("power", "Damping", 5.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Persistance : bas, les ondes s'éteignent vite ; haut, elles rebondissent longtemps sur les bords et les zones d'exclusion et s'entrecroisent."),
                 param("cImag", "Swell", 0.5, 0.0, 1.0, 0.05, true, true, std::nullopt,
                       "Amplitude des ondes : mare calme ou grosse houle."),
                 pulseDescriptor(),
             }},
            {"storm", "Foudre", "Foudre", GeneratorGroup::LocalSimulated, false,
             "Des éclairs qui tombent du haut et frappent le dessus des zones protégées. Un éclair à chaque coup de grosse caisse.",
             {
                 param("iterations", "Frequency", 3.0, 1.0, 10.0, 1.0, true, true, std::nullopt,
                       "Éclairs par seconde au repos. Sur la musique, chaque coup de grosse caisse en déclenche un, et les basses accélèrent le rythme."),
                 param("bailout", "Branching", 0.5, 0.0, 1.0, 0.05, true, true, std::nullopt,
                       "Ramification : de simples traits à des éclairs qui se divisent en nombreuses branches."),
                 param("power", "Jaggedness", 5.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Nervosité du zigzag : tracé presque droit ou très déchiqueté."),
                 param("cImag", "Thickness", 1.0, 0.5, 3.0, 0.05, true, true, std::nullopt,
                       "Épaisseur des éclairs, du filet fin au trait épais et lumineux."),
                 pulseDescriptor(),
             }},
            {"fire", "Feu", "Feu", GeneratorGroup::LocalSimulated, false,
             "Des flammes qui montent du bas et vacillent. Chaque langue de feu suit une fréquence de la musique, comme un égaliseur.",
             {
                 param("iterations", "Flames", 6.0, 2.0, 12.0, 1.0, true, true, std::nullopt,
                       "Nombre de langues de feu réparties sur la largeur. Sur la musique, chacune suit une bande de fréquence : graves à gauche, aigus à droite."),
                 param("bailout", "Height", 0.6, 0.2, 1.0, 0.05, true, true, std::nullopt,
                       "Hauteur des flammes, du petit foyer au brasier qui monte jusqu'en haut. Les basses les font grandir."),
                 param("power", "Turbulence", 4.0, 2.0, 8.0, 0.1, true, true, std::nullopt,
                       "Vacillement des flammes : droites et calmes, ou tourbillonnantes et agitées par le vent."),
                 param("cImag", "Embers", 0.4, 0.0, 1.0, 0.05, true, true, std::nullopt,
                       "Densité de braises : de petites étincelles vives qui s'envolent plus haut que les flammes, surtout sur les aigus."),
                 pulseDescriptor(),
             }},
        };
        // Handing the finished vector over lets the static itself be const, although it needed a
        // block of code to fill.
        return t;
    }();
    return table;
}

// Finds a private row by exact, case-sensitive id, and gives null for an unknown one. Each caller
// chooses its own answer to null: the group tests say false, generatorDisplayName echoes the id,
// and generatorZoomRange uses the core range.
const CatalogueEntry* findEntry(std::string_view id)
{
    const auto& table = entries();
    const auto it = std::find_if(table.begin(), table.end(), [&](const CatalogueEntry& e) { return e.id == id; });
    // The address is that of the element in the static table, not of a copy, so the caller may
    // keep it but does not own it.
    return it == table.end() ? nullptr : &*it;
}

// Both views must refer to text that outlives the tables. String literals do, and they also let
// the tables be constexpr.
struct TextPair {
    std::string_view from;
    std::string_view to;
};

// Keyed by the descriptor label: one English label always gives the same French one.
constexpr TextPair kLabelTranslations[] = {
    {"Detail", "Détail"},
    {"Threshold", "Seuil"},
    {"Complexity", "Complexité"},
    {"Shape X", "Forme X"},
    {"Shape Y", "Forme Y"},
    {"Layers", "Couches"},
    {"Frequency", "Fréquence"},
    {"Distortion", "Distorsion"},
    {"Segments", "Segments"},
    {"Speed", "Vitesse"},
    {"Twist", "Torsion"},
    {"Bars", "Barres"},
    {"Reflection", "Reflet"},
    {"Curve", "Courbe"},
    {"Sides", "Côtés"},
    {"Density", "Densité"},
    {"Travel", "Défilement"},
    {"Nebulae", "Nébuleuses"},
    {"Pulse", "Pulsation"},
    {"Waves", "Ondulation"},
    {"Glow", "Éclat"},
    {"Charge", "Charge"},
    {"Dive", "Plongée"},
    {"Spot", "Lieu"},
    {"Lines", "Lignes"},
    {"Height", "Hauteur"},
    {"Depth", "Profondeur"},
    {"Morph", "Métamorphose"},
    {"Chaos", "Chaos"},
    {"Symmetry", "Symétrie"},
    {"Modes", "Modes"},
    {"Shake", "Secousse"},
    {"Sand", "Sable"},
    {"Drops", "Gouttes"},
    {"Length", "Longueur"},
    {"Bounce", "Rebond"},
    {"Trickle", "Ruissellement"},
    {"Branches", "Ramification"},
    {"Growth", "Croissance"},
    {"Curl", "Enroulement"},
    {"Leaves", "Feuilles"},
    {"Drips", "Gouttes/s"},
    {"Damping", "Persistance"},
    {"Swell", "Houle"},
    {"Branching", "Ramification"},
    {"Jaggedness", "Nervosité"},
    {"Thickness", "Épaisseur"},
    {"Flames", "Flammes"},
    {"Turbulence", "Turbulence"},
    {"Embers", "Braises"},
};

// Keyed by the complete English hint, compared character by character, dashes and quotes included.
// Rewording a hint in entries() without the same change here breaks the match, and the English
// text is then shown. The hints already written in French have no row and pass through unchanged.
constexpr TextPair kHintTranslations[] = {
    {"How much fine detail the fractal resolves before giving up — higher shows more, but renders slower.",
     "Finesse des détails calculés : plus c'est haut, plus on en voit, mais plus l'image est lente à calculer."},
    {"How far a point has to drift before it counts as \"escaped\" — changes how soft or sharp the edges look.",
     "Change la douceur ou la netteté des bords de la forme."},
    {"The exponent driving the fractal's growth — higher values fold the shape into more petals and spikes.",
     "Change la forme de base : plus c'est haut, plus elle se replie en pétales et en pointes."},
    {"Together with Shape Y, sets Julia's entire silhouette — drag both to morph between wildly different shapes.",
     "Avec l'autre réglage de forme, décide de toute la silhouette de Julia : bougez les deux pour passer d'une forme à une autre, très différente."},
    {"Together with Shape X, sets Julia's entire silhouette — drag both to morph between wildly different shapes.",
     "Avec l'autre réglage de forme, décide de toute la silhouette de Julia : bougez les deux pour passer d'une forme à une autre, très différente."},
    {"How many overlapping light layers blend together — more layers, denser texture.",
     "Nombre de couches de lumière superposées : plus il y en a, plus la texture est dense."},
    {"How fast the wave pattern ripples across the screen.",
     "Vitesse à laquelle les ondulations parcourent l'écran."},
    {"How much the plasma warps and bends — higher gets wilder.",
     "Force de la déformation du plasma : plus c'est haut, plus c'est sauvage."},
    {"How many mirrored wedges make up the kaleidoscope.",
     "Nombre de parts symétriques qui forment le kaléidoscope."},
    {"How fast the tunnel races toward you.",
     "Vitesse à laquelle le tunnel fonce vers vous."},
    {"How much the tunnel corkscrews as it recedes.",
     "Force de la torsion du tunnel à mesure qu'il s'éloigne."},
    {"How many equalizer bars are shown.",
     "Nombre de barres de l'égaliseur affichées."},
    {"How strong the floor reflection glows beneath the bars.",
     "Éclat du reflet des barres sur le sol."},
    {"How much the row curves away at the edges, like a wall in the distance.",
     "Courbure de la rangée sur les bords, comme un mur qui s'éloigne."},
    {"How many nested rings make up the tunnel.",
     "Nombre d'anneaux emboîtés qui forment le tunnel."},
    {"How fast the rings fly outward from the center.",
     "Vitesse à laquelle les anneaux s'éloignent du centre."},
    {"How many sides each ring has — fewer for sharp triangles, more for soft octagons.",
     "Nombre de côtés de chaque anneau : peu pour des triangles pointus, beaucoup pour des formes arrondies."},
};

// Where a generator's picture is centred at first, and the point its centre moves to as the zoom
// grows. The target is optional so that centerForZoom can tell "stay at the start" from a real
// destination.
struct DefaultView {
    std::string_view id;
    ViewCenter center;
    std::optional<ViewCenter> diveTarget;
};

// A generator without a row, such as "bars" or any of the local families, gets a
// default-constructed ViewCenter and no target. Rows whose target equals their centre, such as
// "julia", keep a fixed centre at any zoom; of the rows here only "mandelbrot" and "burning-ship"
// really move.
constexpr DefaultView kDefaultViews[] = {
    {"mandelbrot", {-0.5, 0.0}, ViewCenter{-0.743643887037151, 0.13182590420533}},
    {"burning-ship", {-0.4, -0.5}, ViewCenter{-1.75, -0.03}},
    {"julia", {0.0, 0.0}, ViewCenter{0.0, 0.0}},
    {"newton", {0.0, 0.0}, ViewCenter{0.0, 0.0}},
    {"feast", {0.0, 0.0}, ViewCenter{0.0, 0.0}},
    {"vortex", {0.0, 0.0}, ViewCenter{0.0, 0.0}},
    {"orbalis", {0.0, 0.0}, ViewCenter{0.0, 0.0}},
};

// Returns a pointer into the constexpr array, valid for the whole run, or null when the id has no
// row. Null is an ordinary result here: many catalogue entries have no view of their own.
const DefaultView* findView(std::string_view id)
{
    for (const auto& v : kDefaultViews) {
        if (v.id == id) return &v;
    }
    return nullptr;
}

// Also the answer for an id the catalogue does not know, as generatorZoomRange treats unknown ids
// like Core ones.
constexpr ZoomRange kCoreZoomRange{-1.0, 9.0};
constexpr ZoomRange kStarsZoomRange{0.0, 0.7};
constexpr ZoomRange kSizeZoomRange{-0.6, 0.9};   // families where the zoom sets the size of the elements
// The range left for local families that neither are "stars" nor appear in the list below, for
// instance "tunnel" or "rosette".
constexpr ZoomRange kLocalZoomRange{-0.6, 1.2};

// Matched by id, not by group: it names all the LocalSimulated entries, but also "water" and
// "sound-lines", which are in the Local group. A new simulated family gets the size range only if
// its id is added here; otherwise it falls through to kLocalZoomRange.
constexpr std::string_view kSizeZoomFamilies[] = {"rain", "ivy", "ripple", "storm", "fire", "water", "sound-lines"};

// Replaces each occurrence from left to right in its own copy of the text. `from` must not be
// empty: find would then match at every position and the loop would never reach the end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues after the inserted text, so a replacement that itself contains `from` is not
        // replaced again and the loop ends. With "a" replaced by "aa", the text "ba" becomes "baa"
        // and the search goes on from position 3.
        pos += to.size();
    }
    return text;
}

} // namespace

// Depends on makePulseDescriptor alone and not on the catalogue, which is what allows entries() to
// call it while its own table is still being built. The entries hold copies of this object, so a
// pulse is recognised by comparing values, not addresses.
const ParameterDescriptor& pulseDescriptor()
{
    static const ParameterDescriptor pulse = makePulseDescriptor();
    return pulse;
}

bool isPulseDescriptor(const ParameterDescriptor& parameter)
{
    // The id would not be enough, since Julia's Shape X is "cReal" too. Comparing with the shared
    // descriptor tells the two apart. A copy that has been altered no longer counts as the pulse
    // if the alteration is one that the comparison sees.
    return parameter == pulseDescriptor();
}

// The public form of the table, copied once from entries() in the same order. Parameters are
// copied too, so a pointer from findParameter leads into this catalogue and not into the private
// rows.
const std::vector<GeneratorDescriptor>& generatorCatalogue()
{
    static const std::vector<GeneratorDescriptor> catalogue = [] {
        std::vector<GeneratorDescriptor> out;
        for (const auto& e : entries()) {
            out.push_back(GeneratorDescriptor{e.id, e.name, std::string(), e.parameters, e.group});
        }
        return out;
    }();
    return catalogue;
}

// Exact match on the id, null when unknown. It searches the public catalogue while findEntry
// searches the private rows; both hold the same ids, so they agree on whether a generator exists.
const GeneratorDescriptor* findGenerator(std::string_view id)
{
    const auto& catalogue = generatorCatalogue();
    const auto it = std::find_if(catalogue.begin(), catalogue.end(),
                                 [&](const GeneratorDescriptor& g) { return g.id == id; });
    return it == catalogue.end() ? nullptr : &*it;
}

// Null covers two cases, an unknown generator and a known generator without that parameter.
// Callers cannot tell them apart: "newton" with "power" and a misspelt generator id give the same
// answer.
const ParameterDescriptor* findParameter(std::string_view generatorId, std::string_view parameterId)
{
    const GeneratorDescriptor* generator = findGenerator(generatorId);
    if (!generator) return nullptr;
    // Stops at the first descriptor with the id, so ids must be unique within one generator; a
    // second one would never be reached from here.
    for (const auto& p : generator->parameters) {
        if (p.id == parameterId) return &p;
    }
    return nullptr;
}

// An unknown id comes back as its own text, so there is something to show even for a generator the
// catalogue does not have. generatorDescription returns an empty string in that case instead.
std::string generatorDisplayName(std::string_view id)
{
    const CatalogueEntry* e = findEntry(id);
    return e ? e->displayName : std::string(id);
}

std::string generatorDescription(std::string_view id)
{
    const CatalogueEntry* e = findEntry(id);
    return e ? e->description : std::string();
}

// A light list of id, display name and animated flag, for callers that need no parameters. It
// includes every entry, still or animated, in table order.
const std::vector<GeneratorListEntry>& generatorList()
{
    static const std::vector<GeneratorListEntry> list = [] {
        std::vector<GeneratorListEntry> out;
        for (const auto& e : entries()) out.push_back({e.id, e.displayName, e.animated});
        return out;
    }();
    return list;
}

// The entries whose flag is set, in table order. Mandelbrot, Julia, Burning Ship and Newton are
// left out, and so are "storm" and "fire": being simulated on the CPU does not by itself put a
// family in this list, though "rain", "ivy" and "ripple" are in it.
const std::vector<std::string>& animatedGeneratorIds()
{
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const auto& e : entries()) {
            if (e.animated) out.push_back(e.id);
        }
        return out;
    }();
    return ids;
}

// False for an unknown id as well as for a still generator, so false alone does not prove that the
// id exists.
bool isAnimatedGenerator(std::string_view id)
{
    const CatalogueEntry* e = findEntry(id);
    return e && e->animated;
}

bool isCoreGenerator(std::string_view id)
{
    const CatalogueEntry* e = findEntry(id);
    return e && e->group == GeneratorGroup::Core;
}

// True for the Local and the LocalSimulated groups alike. It is not the opposite of
// isCoreGenerator, because both answer false for an unknown id.
bool isLocalFamily(std::string_view id)
{
    const CatalogueEntry* e = findEntry(id);
    return e && e->group != GeneratorGroup::Core;
}

// Narrower than isLocalFamily: each id accepted here is accepted there too, but "stars", for
// example, passes only the other test.
bool isCpuSimulatedFamily(std::string_view id)
{
    const CatalogueEntry* e = findEntry(id);
    return e && e->group == GeneratorGroup::LocalSimulated;
}

// Collects the default of every numeric parameter, whether the panel shows it or not; for "stars"
// that includes the pulse, as "cReal" with 1.4. An unknown id gives an empty map, which
// resolvedParameterValue copes with by going to its own fallback.
ParamValues generatorDefaultValues(std::string_view id)
{
    ParamValues values;
    if (const GeneratorDescriptor* g = findGenerator(id)) {
        for (const auto& p : g->parameters) {
            if (p.type == "number") values[p.id] = p.value;
        }
    }
    return values;
}

// Brings a candidate into the descriptor's full range. For Mandelbrot's "power", from 2 to 8 with
// default 2, a candidate of 12 gives 8, 1 gives 2, and none at all gives the default 2. The value
// is not rounded to `step`, so 3.7 stays 3.7.
std::optional<double> clampedParameterValue(std::string_view generatorId, std::string_view parameterId,
                                            std::optional<double> candidate)
{
    const ParameterDescriptor* p = findParameter(generatorId, parameterId);
    // Without a descriptor there is no range to apply, so the candidate is returned as it came,
    // even if it is empty, NaN or infinite. A caller that needs a usable number must check it, as
    // resolvedParameterValue does.
    if (!p) return candidate;
    // The finite test comes first because std::clamp lets NaN through: both of its comparisons are
    // false for NaN. An infinite candidate fails the test too and gives the default, not the
    // nearer bound.
    if (candidate && std::isfinite(*candidate)) return std::clamp(*candidate, p->min, p->max);
    return p->value;
}

// Picks the value by priority: the stored one, then the catalogue default, then `fallback`, and
// sends it through clampedParameterValue. For the "power" of "stars" (2 to 8, default 6.5), a
// stored 20 gives 8, while a missing value or a stored NaN gives 6.5.
double resolvedParameterValue(std::string_view generatorId, const ParamValues& values,
                              std::string_view parameterId, double fallback)
{
    std::optional<double> candidate;
    if (const auto it = values.find(std::string(parameterId)); it != values.end()) {
        candidate = it->second;
    } else if (const ParameterDescriptor* p = findParameter(generatorId, parameterId)) {
        // The default is used only when the map has no such key. A key that is present with an
        // unusable number takes the first branch and is put right by the clamp below.
        candidate = p->value;
    } else {
        // Reached only for a parameter the catalogue does not know, so no range applies and
        // `fallback` is returned exactly as given. The caller must pass a finite number, since
        // nothing after this point corrects it.
        candidate = fallback;
    }
    const std::optional<double> value = clampedParameterValue(generatorId, parameterId, candidate);
    // A value the catalogue cannot vouch for must not reach the shaders as NaN.
    return value && std::isfinite(*value) ? *value : fallback;
}

// Exact match on the label alone, whatever the generator, so "Layers" reads the same everywhere.
// Different labels may share a translation: "Branches" and "Branching" both become "Ramification",
// so the French text cannot serve as a key.
std::string translateParameterLabel(std::string_view label)
{
    for (const auto& t : kLabelTranslations) {
        if (t.from == label) return std::string(t.to);
    }
    return std::string(label);
}

// Looks for the whole hint in the table, then turns em dashes into hyphens in whatever text
// results. The French texts of the table contain no em dash, so that second step matters for hints
// that passed through untranslated.
std::string translateHint(std::string_view hint)
{
    std::string text(hint);
    for (const auto& t : kHintTranslations) {
        if (t.from == hint) {
            text = std::string(t.to);
            break;
        }
    }
    text = replaceAll(std::move(text), " \u2014 ", " - ");
    return replaceAll(std::move(text), "\u2014", "-");
}

// Builds the rows of the settings panel, with texts translated and limits ready to use, in the
// order of the generator's parameters. An unknown generator gives an empty list, and so does
// "newton", whose only parameter is kept out of the panel.
std::vector<PanelParameter> panelParameters(std::string_view id)
{
    std::vector<PanelParameter> out;
    const GeneratorDescriptor* g = findGenerator(id);
    if (!g) return out;
    for (const auto& p : g->parameters) {
        // The pulse descriptor already has `inPanel` false; the separate comparison keeps it out
        // of this list even if that flag is changed one day.
        if (p.type != "number" || !p.inPanel || isPulseDescriptor(p)) continue;
        // The maximum is the panel's own limit when there is one: 470 for Feast's layers instead
        // of 2000. A step of zero or less is replaced by 1, so each row leaves here with a
        // positive step.
        out.push_back(PanelParameter{p.id, translateParameterLabel(p.label), p.min, p.panelMax.value_or(p.max),
                                     p.step > 0.0 ? p.step : 1.0, translateHint(p.hint)});
    }
    return out;
}

ViewCenter generatorDefaultCenter(std::string_view id)
{
    const DefaultView* v = findView(id);
    return v ? v->center : ViewCenter{};
}

// Empty both for an id without a view and for a view without a target; centerForZoom then keeps
// the default centre whatever the zoom.
std::optional<ViewCenter> generatorDiveTarget(std::string_view id)
{
    const DefaultView* v = findView(id);
    return v ? v->diveTarget : std::nullopt;
}

// Slides the centre from the default view to the dive target while the zoom goes from 1 to 10,
// then holds it on the target. Halfway there, at a zoom of about 3.162, Burning Ship goes from
// (-0.4, -0.5) towards (-1.75, -0.03) and is centred on (-1.075, -0.265).
ViewCenter centerForZoom(std::string_view id, double zoom)
{
    const ViewCenter start = generatorDefaultCenter(id);
    const std::optional<ViewCenter> target = generatorDiveTarget(id);
    // NaN has to be caught here: std::max with NaN as its first argument returns NaN, and log10
    // and std::clamp would carry it into both coordinates.
    if (!target || std::isnan(zoom)) return start;
    // The logarithm makes equal zoom ratios move the centre by equal amounts: a zoom of 2 gives
    // about 0.301 and 10 gives 1. Raising the zoom to at least 1 first keeps zero and negative
    // values away from log10; they give 0, the start. An infinite zoom is clamped to 1, the
    // target.
    const double f = std::clamp(std::log10(std::max(zoom, 1.0)), 0.0, 1.0);
    return ViewCenter{start.x + (target->x - start.x) * f, start.y + (target->y - start.y) * f};
}

// Takes the `zoom` limits from the group first and then from the id. The order matters: the Core
// test also absorbs unknown ids, and the general local range may come only after "stars" and the
// listed families have had their turn.
ZoomRange generatorZoomRange(std::string_view id)
{
    const CatalogueEntry* e = findEntry(id);
    if (!e || e->group == GeneratorGroup::Core) return kCoreZoomRange;
    if (id == "stars") return kStarsZoomRange;
    for (const auto& f : kSizeZoomFamilies) {
        if (f == id) return kSizeZoomRange;
    }
    return kLocalZoomRange;
}

// The sizes on offer, smallest first, each with a frame rate that belongs to that size with a
// single surface. The rate is only a figure to display in renderSizeText; nothing here limits the
// drawing with it.
const std::vector<RenderSize>& renderSizes()
{
    static const std::vector<RenderSize> sizes = {
        {"640 \u00d7 360", 640, 360, 60},
        {"960 \u00d7 540", 960, 540, 60},
        {"1280 \u00d7 720", 1280, 720, 45},
        {"1920 \u00d7 1080", 1920, 1080, 30},
    };
    return sizes;
}

// Joins the label and the rate: the third size reads "1280 × 720 - 45 i/s".
std::string renderSizeText(const RenderSize& size)
{
    return size.label + " - " + std::to_string(size.measuredFpsSingleSurface) + " i/s";
}

// The number is a count of beats and the text is what the user reads. Zero is the entry that means
// disabled, so code that uses the number as an interval must test for it before dividing by it or
// taking a remainder.
const std::vector<TriggerEveryOption>& triggerEveryOptions()
{
    static const std::vector<TriggerEveryOption> options = {
        {0, "Désactivé"},
        {4, "Tous les 4 temps"},
        {8, "Tous les 8 temps"},
        {16, "Tous les 16 temps"},
        {32, "Tous les 32 temps"},
    };
    return options;
}

// The first string of each row is the key and the second its label. The same three keys are spelt
// out in normalizedTriggerAction, so the two must change together.
const std::vector<TriggerActionOption>& triggerActionOptions()
{
    static const std::vector<TriggerActionOption> options = {
        {"palette", "Palette suivante"},
        {"family", "Famille suivante"},
        {"layerB", "Deuxième motif allumé / éteint"},
    };
    return options;
}

// Gives back a known key unchanged and turns anything else, the empty string and different
// capitals included, into "palette". A key added to triggerActionOptions but not here would be
// turned into "palette" as well.
std::string normalizedTriggerAction(std::string_view action)
{
    if (action == "palette" || action == "family" || action == "layerB") return std::string(action);
    return "palette";
}

// Sets only the centre for this generator; the other fields keep the defaults of FractalParams.
// The generator's own parameter values are not filled in here, they come from
// generatorDefaultValues.
FractalParams generatorDefaultParams(std::string_view id) {
    FractalParams params;
    const ViewCenter centre = generatorDefaultCenter(id);
    params.centerX = centre.x;
    params.centerY = centre.y;
    return params;
}

} // namespace velmora
