/*
 * Holds the tables behind the effect sliders and the conversions between a stored value and a
 * slider step. Each row carries the pointers that read its field from Effects and write it into an
 * EffectsPatch, so the panel needs no code per setting. A value goes through toSteps() to reach
 * the slider, and comes back through fromSteps() and patchOf() as a change.
 */
#include "ui/panels/effect_rows.hpp"

#include "ui/panels/number_format.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Rounding a NaN or an infinity to an integer has no defined result, and std::clamp lets a NaN
// through, so both become 0 first.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

QString asFactor(double v) { return fmt::factor(v); }
QString asPercent(double v) { return fmt::percent(v * 100.0); }
QString asThousandths(double v) { return QString::number(std::lround(finite(v) * 1000.0)); }
QString asRate(double v) { return fmt::decimal(v, 1) + QStringLiteral("/s"); }
QString asPixels(double v) { return QString::number(std::lround(finite(v))) + QStringLiteral(" px"); }
// Exactly 0 is the solid outline, shown as a word instead of a factor.
QString asFlow(double v) { return v == 0.0 ? QStringLiteral("plein") : fmt::factor(v); }

bool never(const Effects&) { return false; }
// Sound reaction counts by itself, as it works with the intensity at 0.
bool glitchActive(const Effects& e) { return e.glitch > 0 || e.glitchAudio > 0; }
bool outlineActive(const Effects& e) { return e.outline > 0; }

// Fills the first three members of a row from one field name, so the key, the read pointer and the
// patch pointer cannot disagree.
#define VELMORA_FIELD(name) #name, &Effects::name, &EffectsPatch::name

// After the two labels come min, max, steps per unit, slider units per stored unit, and the
// default in stored units. "Luminosité" thus runs over 0..200 steps and its default of 1.0 sits at
// step 100.
const EffectRow kImageRows[] = {
    {VELMORA_FIELD(brightness), QStringLiteral("Luminosité"), {}, 0, 2, 100, 1, 1.0, asFactor,
     QStringLiteral("Éclaircit ou assombrit l'image. 1 = inchangé.")},
    {VELMORA_FIELD(contrast), QStringLiteral("Contraste"), {}, 0, 2, 100, 1, 1.0, asFactor,
     QStringLiteral("Écart entre les zones claires et sombres. 1 = inchangé.")},
    {VELMORA_FIELD(saturation), QStringLiteral("Saturation"), {}, 0, 2, 100, 1, 1.0, asFactor,
     QStringLiteral("Intensité des couleurs : 0 en niveaux de gris, 1 inchangé, au-delà des couleurs très vives.")},
    {VELMORA_FIELD(blur), QStringLiteral("Flou"), {}, 0, 20, 1, 1000, 0.0, asThousandths,
     QStringLiteral("Rend l'image floue. 0 = net.")},
    {VELMORA_FIELD(noise), QStringLiteral("Bruit"), {}, 0, 100, 1, 100, 0.0, asPercent,
     QStringLiteral("Ajoute du grain à l'image, comme une vieille pellicule. 0 = aucun.")},
};

// Percent rows store fractions: the 0.4 default of "Taille" is 40 on the slider.
const EffectRow kGlitchRows[] = {
    {VELMORA_FIELD(glitch), QStringLiteral("Intensité"), QStringLiteral("Intensité du glitch"), 0, 100, 1, 100, 0.0, asPercent,
     QStringLiteral("Bandes décalées, blocs déplacés et canaux de couleur séparés, sur les images et les aplats de couleur. "
                    "À 0, aucun glitch.")},
    {VELMORA_FIELD(glitchSize), QStringLiteral("Taille"), {}, 0, 100, 1, 100, 0.4, asPercent,
     QStringLiteral("Fines rayures à gros blocs.")},
    {VELMORA_FIELD(glitchSplit), QStringLiteral("Séparation RVB"), {}, 0, 100, 1, 100, 0.5, asPercent,
     QStringLiteral("Décale les canaux rouge et bleu : franges de couleur au bord des bandes.")},
    {VELMORA_FIELD(glitchRate), QStringLiteral("Rythme"), {}, 1, 30, 2, 1, 8.0, asRate,
     QStringLiteral("Nombre de changements de motif par seconde.")},
    {VELMORA_FIELD(glitchAudio), QStringLiteral("Réaction au son"), QStringLiteral("Réaction au son du glitch"), 0, 100, 1, 100,
     0.0, asPercent,
     QStringLiteral("Le glitch éclate sur chaque frappe : grosse caisse, caisse claire, charleston. "
                    "Fonctionne même avec une intensité à 0.")},
};

const EffectRow kOutlineRows[] = {
    {VELMORA_FIELD(outline), QStringLiteral("Intensité"), QStringLiteral("Intensité du contour"), 0, 100, 1, 100, 0.0, asPercent,
     QStringLiteral("Liseré néon le long des bords de la surface. À 0, aucun contour.")},
    {VELMORA_FIELD(outlineWidth), QStringLiteral("Épaisseur"), {}, 1, 40, 1, 1, 6.0, asPixels,
     QStringLiteral("Épaisseur du trait lumineux, en pixels d'écran.")},
    {VELMORA_FIELD(outlineFlow), QStringLiteral("Défilement"), {}, 0, 3, 20, 1, 0.0, asFlow,
     QStringLiteral("Fait courir des tirets lumineux le long du contour. À 0, contour plein.")},
    {VELMORA_FIELD(outlineAudio), QStringLiteral("Réaction au son"), QStringLiteral("Réaction au son du contour"), 0, 100, 1, 100,
     0.0, asPercent, QStringLiteral("Le contour s'épaissit et s'illumine sur les basses et les frappes de la bande-son.")},
};

#undef VELMORA_FIELD

} // namespace

int EffectRow::minSteps() const { return static_cast<int>(std::lround(min * stepsPerUnit)); }

int EffectRow::maxSteps() const { return static_cast<int>(std::lround(max * stepsPerUnit)); }

// Scales, clamps, then rounds: "Rythme" at 8.3 gives 16.6, so step 17, while 0.2 gives 0.4 and is
// held at step 2, the minimum.
int EffectRow::toSteps(double stored) const {
    const double steps = finite(stored) * sliderPerStored * stepsPerUnit;
    return static_cast<int>(std::lround(std::clamp(steps, static_cast<double>(minSteps()), static_cast<double>(maxSteps()))));
}

// The exact inverse for on-step values: step 40 of "Taille" is 40 / 100 = 0.4, equal to the
// default written in the table.
double EffectRow::fromSteps(int steps) const {
    return static_cast<double>(steps) / static_cast<double>(sliderPerStored * stepsPerUnit);
}

// Sets one field and leaves the others empty, so a change to one setting says nothing about the
// rest.
EffectsPatch EffectRow::patchOf(double stored) const {
    EffectsPatch p;
    p.*patch = stored;
    return p;
}

// The array is static because the panel keeps pointers and references into it. The outline section
// has to stay last: the panel adds the colour row to whichever section ends the list.
std::span<const EffectSection> effectSections() {
    static const EffectSection sections[] = {
        {QStringLiteral("IMAGE"), true, kImageRows, never},
        {QStringLiteral("GLITCH"), true, kGlitchRows, glitchActive},
        {QStringLiteral("CONTOUR LUMINEUX"), false, kOutlineRows, outlineActive},
    };
    return sections;
}

} // namespace velmora
