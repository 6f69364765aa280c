#pragma once

// The named changes of the application state. Payload values are trusted: the
// callers that build actions enforce the limits, the reducer does not.

#include "scene/records.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

template <class T> using Opt = std::optional<T>;

// Partial records: a field that holds a value replaces the stored one.
struct EffectsPatch {
    Opt<double> brightness, contrast, saturation, blur, noise, outline, outlineWidth;
    Opt<std::string> outlineColor;
    Opt<double> outlineFlow, outlineAudio, glitch, glitchSize, glitchSplit, glitchRate, glitchAudio;

    // Every field at its default ("Réinitialiser tout").
    static EffectsPatch allDefaults();
};

struct FractalParamsPatch {
    Opt<ParamValues> values;
    Opt<double> centerX, centerY, zoom, rotation, paletteId, paletteOffset, paletteSeed, speed;
    Opt<double> renderWidth, renderHeight, audioAmount;
    Opt<std::optional<std::string>> layerB; // set to nullopt-inside to clear the second layer
    Opt<ParamValues> layerBValues;
    Opt<double> layerAOpacity, layerBOpacity;
    Opt<int> triggerEvery;
    Opt<std::string> triggerAction;
};

struct AudioPatch {
    Opt<std::optional<std::string>> path, name;
    Opt<double> volume;
    Opt<bool> muted;
    Opt<std::string> source;
    Opt<std::optional<std::string>> micDeviceId;
    Opt<double> micGain, micThreshold;
};

namespace action {

struct SetSurfaceSource { std::string surfaceId; SurfaceSource source; };
struct SetSurfaceFractal {
    std::string surfaceId;
    Opt<std::string> fractalId{};
    Opt<ParamValues> values{};
    Opt<FractalParamsPatch> params{};
    Opt<ParamValues> layerBValues{};
    bool coalesce = false;
};
struct SetSceneAudio { AudioPatch audio; bool coalesce = false; };
struct SetPlayingGlobal { bool playing = false; };
struct SetSurfaceVolume { std::string surfaceId; double volume = 1.0; };
struct SetSurfaceMuted { std::string surfaceId; bool muted = true; };
struct SetSurfaceLoop { std::string surfaceId; bool loop = true; };
struct SetSurfaceName { std::string surfaceId; std::string name; };
struct SetSurfacePoints { std::string surfaceId; SurfacePoints points; bool coalesce = false; bool keepPristine = false; };
struct SetSurfaceOpacity { std::string surfaceId; double opacity = 1.0; bool coalesce = false; };
struct SetSurfaceEffects { std::string surfaceId; EffectsPatch effects; bool coalesce = false; };
struct SetSurfaceVisible { std::string surfaceId; bool visible = true; };
struct SetSurfaceLocked { std::string surfaceId; bool locked = false; };
struct AddSurface { Surface surface; };
struct RemoveSurface { std::string surfaceId; };
struct SetActiveSurface { std::optional<std::string> surfaceId; };
struct MoveSurface { std::string surfaceId; std::string direction; }; // "up" or "down"
struct SetSurfaceMask { std::string surfaceId; std::optional<SurfaceMask> mask; bool coalesce = false; };
struct AddMask { ExclusionZone mask; };
struct RemoveMask { std::string maskId; };
struct SetActiveMask { std::optional<std::string> maskId; };
struct SetMaskShape { std::string maskId; MaskShape shape; bool coalesce = false; };
struct SetMaskEnabled { std::string maskId; bool enabled = true; };
struct SetMaskLocked { std::string maskId; bool locked = false; };
struct SetMaskName { std::string maskId; std::string name; };
struct LoadScene { Scene scene; };
struct SetEditMode { bool editMode = true; };
struct SetCalibrationGrid { bool showGrid = false; };
struct Undo {};
struct Redo {};
// Sets (or, holding nothing, removes) a surface's warp mesh.
struct SetSurfaceWarp { std::string surfaceId; std::optional<WarpMesh> warp; bool coalesce = false; };
// The list of cues as a whole: storing, renaming, reordering, deleting.
struct SetCues { std::vector<CuePtr> cues; };
// One step of a cue's recall: each given surface replaces the one with its
// id, and the soundtrack settings when given. The steps of one fade coalesce.
struct ApplyCueLook { std::vector<SurfacePtr> surfaces; std::optional<AudioSettings> audio; bool coalesce = false; };

} // namespace action

using Action = std::variant<
    action::SetSurfaceSource, action::SetSurfaceFractal, action::SetSceneAudio, action::SetPlayingGlobal,
    action::SetSurfaceVolume, action::SetSurfaceMuted, action::SetSurfaceLoop, action::SetSurfaceName,
    action::SetSurfacePoints, action::SetSurfaceOpacity, action::SetSurfaceEffects, action::SetSurfaceVisible,
    action::SetSurfaceLocked, action::AddSurface, action::RemoveSurface, action::SetActiveSurface,
    action::MoveSurface, action::SetSurfaceMask, action::AddMask, action::RemoveMask, action::SetActiveMask,
    action::SetMaskShape, action::SetMaskEnabled, action::SetMaskLocked, action::SetMaskName, action::LoadScene,
    action::SetEditMode, action::SetCalibrationGrid, action::Undo, action::Redo, action::SetSurfaceWarp,
    action::SetCues, action::ApplyCueLook>;

// "SET_SURFACE_POINTS" and so on: the name the action goes by in logs and messages.
std::string_view actionType(const Action& action);

enum class HistoryClass { Recorded, Coalescable, Selection, Load, NotAboutScene, Move };

HistoryClass historyClass(const Action& action);

// The action's `coalesce` flag (false for actions that have none).
bool wantsCoalesce(const Action& action);

} // namespace velmora
