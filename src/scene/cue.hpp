#pragma once

// Cues: stored looks of the scene, recalled in the order of the show. A cue
// keeps what belongs to the look (sources, opacity, visibility, effects,
// generator settings, playback, the soundtrack's file and volume); the
// corners, masks and mesh belong to the room and are kept only when the cue
// was stored "avec la géométrie". Protected zones are never part of a cue.

#include "geometry/point.hpp"
#include "geometry/warp_mesh.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct Scene;
struct Surface;
struct SurfaceSource;
struct SurfaceMask;
struct Effects;
struct PlaybackSettings;

inline constexpr double kDefaultCueFade = 2.0;
inline constexpr double kMaxCueFade = 30.0;

// One surface of a cue. Only `id` is required; a member left empty leaves the
// surface's own value as it is at recall.
struct CueSurface {
    std::string id;
    std::optional<double> opacity;
    std::optional<bool> visible;
    std::shared_ptr<const SurfaceSource> source;    // null: left as it is
    std::shared_ptr<const Effects> effects;         // null: left as it is
    std::shared_ptr<const PlaybackSettings> playback;
    bool resume = false; // a video that comes in goes on where it was instead of starting at 0
    // Geometry, only in a cue stored with it.
    std::optional<SurfacePoints> points;
    std::optional<std::shared_ptr<const SurfaceMask>> mask; // holds null: no mask
    std::optional<std::shared_ptr<const WarpMesh>> warp;    // holds null: no mesh
};

struct CueAudio {
    std::optional<std::string> path;
    std::optional<std::string> name;
    double volume = 1.0;
};

struct Cue {
    std::string id;
    std::string name;
    double fade = kDefaultCueFade; // seconds, 0 to 30
    std::optional<double> start;   // a timecode position in seconds
    bool geometry = false;
    std::vector<CueSurface> surfaces;
    std::optional<CueAudio> audio;
};

using CuePtr = std::shared_ptr<const Cue>;

// The look of the scene as a cue (every surface, every member).
Cue captureCue(const Scene& scene, std::string id, std::string name, bool withGeometry);

// `cue` with its look replaced by the scene's; its id, name, fade and start stay.
Cue recaptureCue(const Cue& cue, const Scene& scene);

// The scene once the cue's fade is over. Zones, the selection and the cue
// list are those of `scene`; surfaces the cue does not name are unchanged.
Scene recalledScene(const Scene& scene, const Cue& cue);

// What the cue changes against the scene, in French words for its row
// ("2 surfaces, bande-son"); "aucun changement" when nothing.
std::string cueChangeSummary(const Scene& scene, const Cue& cue);

// Fade seconds clamped to 0..30 (non-finite: the default).
double clampCueFade(double seconds);

// A fresh id that no cue of the list holds ("c1", "c2" ...).
std::string nextCueId(const std::vector<CuePtr>& cues);

// Moving through the list. Indices are 0-based; the remote and the list
// show numbers from 1.
std::optional<std::size_t> nextCueIndex(std::size_t count, std::optional<std::size_t> active);
std::optional<std::size_t> previousCueIndex(std::size_t count, std::optional<std::size_t> active);
// The cue with the latest start time not after `position` (the later one in
// the list when two share it); nothing before the first start.
std::optional<std::size_t> cueReachedAt(const std::vector<CuePtr>& cues, double position);

// Structural comparison, with the same result as comparing the written forms.
bool sameCues(const std::vector<CuePtr>& a, const std::vector<CuePtr>& b);

} // namespace velmora
