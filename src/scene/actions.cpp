/*
 * Answers questions about an action from its type alone, apart from the coalesce flag, which is
 * read from the payload. The name comes from a table indexed by the variant's position, while the
 * history class and the flag come from visitors resolved at compile time for each alternative. A
 * new action therefore touches the variant, the name table and, unless it is simply Recorded, the
 * class list.
 */
#include "scene/actions.hpp"

#include <type_traits>

namespace velmora {

using namespace action;

// An empty patch field leaves the stored value alone, so each one is filled here from a
// default-built Effects. A field added to the patch needs its line too, or a full reset would skip
// it.
EffectsPatch EffectsPatch::allDefaults() {
    const Effects d;
    EffectsPatch p;
    p.brightness = d.brightness;
    p.contrast = d.contrast;
    p.saturation = d.saturation;
    p.blur = d.blur;
    p.noise = d.noise;
    p.outline = d.outline;
    p.outlineWidth = d.outlineWidth;
    p.outlineColor = d.outlineColor;
    p.outlineFlow = d.outlineFlow;
    p.outlineAudio = d.outlineAudio;
    p.glitch = d.glitch;
    p.glitchSize = d.glitchSize;
    p.glitchSplit = d.glitchSplit;
    p.glitchRate = d.glitchRate;
    p.glitchAudio = d.glitchAudio;
    return p;
}

std::string_view actionType(const Action& action) {
    static constexpr std::string_view names[] = {
        "SET_SURFACE_SOURCE", "SET_SURFACE_FRACTAL", "SET_SCENE_AUDIO",  "SET_PLAYING_GLOBAL",
        "SET_SURFACE_VOLUME", "SET_SURFACE_MUTED",   "SET_SURFACE_LOOP", "SET_SURFACE_NAME",
        "SET_SURFACE_POINTS", "SET_SURFACE_OPACITY", "SET_SURFACE_EFFECTS", "SET_SURFACE_VISIBLE",
        "SET_SURFACE_LOCKED", "ADD_SURFACE",         "REMOVE_SURFACE",   "SET_ACTIVE_SURFACE",
        "MOVE_SURFACE",       "SET_SURFACE_MASK",    "ADD_MASK",         "REMOVE_MASK",
        "SET_ACTIVE_MASK",    "SET_MASK_SHAPE",      "SET_MASK_ENABLED", "SET_MASK_LOCKED",
        "SET_MASK_NAME",      "LOAD_SCENE",          "SET_EDIT_MODE",    "SET_CALIBRATION_GRID",
        "UNDO",               "REDO",                "SET_SURFACE_WARP", "SET_CUES",
        "APPLY_CUE_LOOK",
    };
    // Checks only the number of names. Their order must follow the Action variant by hand:
    // MoveSurface is alternative 16, so "MOVE_SURFACE" sits at index 16.
    static_assert(std::size(names) == std::variant_size_v<Action>);
    return names[action.index()];
}

HistoryClass historyClass(const Action& action) {
    return std::visit(
        [](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            // These are the action types that carry a coalesce flag; keep the two in step. The
            // class says that merging is possible, wantsCoalesce whether this particular action
            // asks for it.
            if constexpr (std::is_same_v<A, SetSurfacePoints> || std::is_same_v<A, SetSurfaceMask> ||
                          std::is_same_v<A, SetSurfaceWarp> ||
                          std::is_same_v<A, SetMaskShape> || std::is_same_v<A, SetSurfaceOpacity> ||
                          std::is_same_v<A, SetSurfaceEffects> || std::is_same_v<A, SetSurfaceFractal> ||
                          std::is_same_v<A, SetSceneAudio> ||
                          std::is_same_v<A, ApplyCueLook>) {
                return HistoryClass::Coalescable;
            } else if constexpr (std::is_same_v<A, SetActiveSurface> || std::is_same_v<A, SetActiveMask>) {
                return HistoryClass::Selection;
            } else if constexpr (std::is_same_v<A, LoadScene>) {
                return HistoryClass::Load;
            } else if constexpr (std::is_same_v<A, SetPlayingGlobal> || std::is_same_v<A, SetEditMode> ||
                                 std::is_same_v<A, SetCalibrationGrid>) {
                return HistoryClass::NotAboutScene;
            } else if constexpr (std::is_same_v<A, Undo> || std::is_same_v<A, Redo>) {
                return HistoryClass::Move;
            } else {
                // An action type not listed above lands here, adding and removing surfaces or
                // masks among them.
                return HistoryClass::Recorded;
            }
        },
        action);
}

bool wantsCoalesce(const Action& action) {
    return std::visit(
        [](const auto& a) {
            // Detects the member by name, so a new action with a coalesce field is picked up
            // without a change here.
            if constexpr (requires { a.coalesce; }) {
                return a.coalesce;
            } else {
                return false;
            }
        },
        action);
}

} // namespace velmora
