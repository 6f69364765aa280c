#pragma once

// A cue's recall in progress: the look between the scene as it was at the
// recall and the cue's, at any time of the fade. Numbers (opacity, effects,
// generator settings, volumes) move with an ease; a surface whose source
// changes fades out, switches at half time and fades in; one that appears
// fades in from nothing, one that disappears fades out and hides at the end.
// Everything else switches at half time.
//
// A field someone else changes during the fade (the operator's hand on a
// control, the remote) is theirs from then on: the fade stops moving it.
// Pure and clock-free: the caller says how many seconds have passed.

#include "scene/actions.hpp"
#include "scene/cue.hpp"
#include "scene/records.hpp"

#include <array>
#include <string>
#include <vector>

namespace velmora {

// 0 at 0, 1 at 1, ½ at ½, flat at both ends.
double cueEase(double progress);

class CueFade {
public:
    CueFade(const Scene& from, const Cue& cue);

    double duration() const { return duration_; }
    bool finishedAt(double seconds) const { return seconds >= duration_; }

    // The step at `seconds` since the recall, laid over `current` (the
    // store's scene now). Records equal to those of `current` are shared.
    // The caller sets the step's `coalesce`.
    action::ApplyCueLook step(const Scene& current, double seconds);

    // A video that comes onto a surface (switched in, or shown) during the
    // step just made; each is told once.
    struct IncomingVideo {
        std::string surfaceId;
        std::string path;
        bool resume = false;
    };
    const std::vector<IncomingVideo>& incomingVideos() const { return incoming_; }

    // True while the fade still moves something of that surface.
    bool moves(const std::string& surfaceId) const;

private:
    static constexpr std::size_t kEffectCount = 14;
    struct Track {
        SurfacePtr from;
        Surface to;
        SurfacePtr written;
        bool swap = false;        // the source changes
        bool resume = false;
        double switchAt = 0.5;    // progress at which the source and switches change
        bool ownOpacity = true, ownVisible = true, ownSource = true, ownPlayback = true, ownColor = true;
        bool ownGeometry = true;
        std::array<bool, kEffectCount> ownEffect{};
        bool videoTold = false;
    };
    void noticeTouches(Track& t, const Surface& now) const;
    Surface frameOf(Track& t, const Surface& now, double p);

    double duration_ = 0.0;
    bool geometry_ = false;
    std::vector<Track> tracks_;
    bool hasAudio_ = false;
    AudioSettings audioFrom_, audioTo_, audioWritten_;
    bool ownAudio_ = true;
    std::vector<IncomingVideo> incoming_;
};

} // namespace velmora
