#pragma once

// The records of the editable document. Every record is a plain value that is
// never changed once built: a change makes new records along the path up to
// the Scene, and unchanged sub-records (held through shared_ptr<const T>) are
// shared between the old and the new scene and every undo entry.

#include "geometry/mask_shape.hpp"
#include "scene/cue.hpp"
#include "geometry/point.hpp"
#include "geometry/warp_mesh.hpp"
#include "scene/fractal_params.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t kMaxSurfaces = 10;
inline constexpr std::size_t kMaxZones = 8;
inline constexpr std::size_t kMinPolygonPoints = 3;
inline constexpr std::size_t kMaxPolygonPoints = 16;
inline constexpr std::size_t kMinBezierAnchors = 3;
inline constexpr std::size_t kMaxBezierAnchors = 16;

struct PlaybackSettings {
    double volume = 1.0;
    bool muted = true;
    bool loop = true;
};

enum class SourceKind { None, Video, Image, Color, Fractal, Live };

// What a live source shows while its signal is lost: its last picture
// dimmed, or black.
enum class LiveLossMode { Dim, Black };

// What a surface shows. Only the fields of its kind are meaningful: `path` and
// `name` for video and image, `color` for color, `fractalId` and `params` for
// fractal; `url`, `name` and `onLoss` for live (a V4L2 device path or a
// stream address).
struct SurfaceSource {
    SourceKind kind = SourceKind::None;
    std::string path;
    std::string name;
    std::string color;
    std::string fractalId;
    FractalParams params;
    std::string url;
    LiveLossMode onLoss = LiveLossMode::Dim;
};

struct Effects {
    double brightness = 1.0;
    double contrast = 1.0;
    double saturation = 1.0;
    double blur = 0.0;
    double noise = 0.0;
    double outline = 0.0;
    double outlineWidth = 6.0;
    std::string outlineColor = "#3AA6B9";
    double outlineFlow = 0.0;
    double outlineAudio = 0.0;
    double glitch = 0.0;
    double glitchSize = 0.4;
    double glitchSplit = 0.5;
    double glitchRate = 8.0;
    double glitchAudio = 0.0;
};

enum class MaskKind { File, Shape };

// A surface's cut-out: an image file used as alpha, or a drawn shape in the
// surface's own unit square.
struct SurfaceMask {
    MaskKind kind = MaskKind::Shape;
    std::string path;  // file
    std::string name;  // file
    MaskShape shape = CircleShape{};
    double feather = 0.0;
    bool invert = false;
};

struct Surface {
    std::string id;
    std::string name;
    SurfacePoints points;
    std::shared_ptr<const SurfaceSource> source; // never null
    std::shared_ptr<const SurfaceMask> mask;     // null: no mask
    double opacity = 1.0;
    bool visible = true;
    bool locked = false;
    PlaybackSettings playback;
    Effects effects;
    std::shared_ptr<const WarpMesh> warp;        // null: no mesh, the plain four-corner picture
    bool pristine = true; // corners never placed by the user; never stored
};

// A "zone protégée": its inside stays black over the whole output.
struct ExclusionZone {
    std::string id;
    std::string name;
    MaskShape shape = RectShape{};
    bool enabled = true;
    bool locked = false;
};

struct AudioSettings {
    std::optional<std::string> path;
    std::optional<std::string> name;
    double volume = 1.0;
    bool muted = false;
    std::string source = "file"; // "file" or "mic"
    std::optional<std::string> micDeviceId;
    double micGain = 1.0;
    double micThreshold = 0.08;
};

using SurfacePtr = std::shared_ptr<const Surface>;
using ZonePtr = std::shared_ptr<const ExclusionZone>;

struct Scene {
    std::vector<SurfacePtr> surfaces; // drawing order: last on top
    std::vector<ZonePtr> masks;
    std::optional<std::string> activeSurfaceId;
    std::optional<std::string> activeMaskId;
    AudioSettings audio;
    std::vector<CuePtr> cues; // the show's looks, in their order (written only when there are some)
};

using ScenePtr = std::shared_ptr<const Scene>;

struct History {
    std::vector<ScenePtr> past;   // oldest first
    std::vector<ScenePtr> future; // nearest first
};

inline constexpr std::size_t kHistoryLimit = 50;

struct AppState {
    ScenePtr scene;
    History history;
    bool isPlayingGlobal = false;
    bool editMode = true;
    bool showCalibrationGrid = false;
};

struct ColorSwatch {
    std::string_view name;
    std::string_view hex;
};

inline constexpr std::array<ColorSwatch, 8> kColorSwatches{{
    {"Noir", "#000000"},
    {"Gris profond", "#141414"},
    {"Blanc chaud", "#FFF4E0"},
    {"Ambre", "#FFB347"},
    {"Rouge sourd", "#8C1C13"},
    {"Cyan froid", "#3AA6B9"},
    {"Vert cave", "#2E4A34"},
    {"Violet nuit", "#3B2A4A"},
}};

std::string_view sourceKindName(SourceKind kind);

// True for "#" followed by six hexadecimal digits, either case.
bool isHexColor(std::string_view text);

} // namespace velmora
