#pragma once

#include <map>
#include <optional>
#include <string>

namespace velmora {

// Parameter id -> value. A missing entry means the generator's default.
using ParamValues = std::map<std::string, double>;

// Settings of a generator source.
struct FractalParams {
    ParamValues values;
    double centerX = 0.0;
    double centerY = 0.0;
    double zoom = 1.0;
    double rotation = 0.0;
    double paletteId = 0.0;
    double paletteOffset = 0.0;
    double paletteSeed = 1.0;
    double speed = 1.0;
    double renderWidth = 960.0;   // whole pixels once normalised
    double renderHeight = 540.0;
    double audioAmount = 1.0;
    std::optional<std::string> layerB;
    ParamValues layerBValues;
    double layerAOpacity = 1.0;
    double layerBOpacity = 1.0;
    int triggerEvery = 0;         // 0, 4, 8, 16 or 32 beats
    std::string triggerAction = "palette"; // "palette", "family" or "layerB"

    friend bool operator==(const FractalParams&, const FractalParams&) = default;
};

} // namespace velmora
