#pragma once

// What each slider of the image-settings panel edits and how it shows it:
// one descriptor per slider, grouped in the panel's three sections.
//
// Sliders count whole steps: a QSlider only holds integers, so "Rythme"
// (1 to 30 by 0.5) runs over 2..60 steps. A stored value comes from its step
// count by one division of two integers, which lands on the very double the
// decimal value parses to (7 steps of "Flou" give exactly 0.007); multiplying
// by the step would drift (7 × 0.01 is not 0.07).

#include "scene/actions.hpp"
#include "scene/records.hpp"

#include <QString>

#include <optional>
#include <span>

namespace velmora {

struct EffectRow {
    const char* key; // the Effects field, as in the scene file
    double Effects::*value;
    std::optional<double> EffectsPatch::*patch;
    QString label;
    QString accessibleLabel; // empty when the label is clear on its own
    // The slider as the user reads it: min, max, and the step as its inverse.
    double min;
    double max;
    int stepsPerUnit;    // 1 / step
    int sliderPerStored; // slider value = stored × this (100 for percents, 1000 for "Flou")
    double defaultValue; // stored
    QString (*format)(double stored);
    QString hint;

    // The label or, when the short label is ambiguous, the accessible one.
    const QString& name() const { return accessibleLabel.isEmpty() ? label : accessibleLabel; }
    int minSteps() const;
    int maxSteps() const;
    // The nearest step inside the range; off-step values show there.
    int toSteps(double stored) const;
    double fromSteps(int steps) const;
    EffectsPatch patchOf(double stored) const;
};

struct EffectSection {
    QString name; // "IMAGE"
    bool openAtFirst;
    std::span<const EffectRow> rows;
    bool (*active)(const Effects&); // the "actif" marker
};

std::span<const EffectSection> effectSections();

} // namespace velmora
