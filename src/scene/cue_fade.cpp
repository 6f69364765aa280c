/*
 * Works out the look of a scene part way through a cue's recall. The constructor compares every
 * surface with the recalled scene and keeps a track for each one that differs. A step turns
 * seconds into progress, and for each track looks for fields changed by someone else, builds the
 * frame and remembers it in `written`. That memory is what the next step compares the current
 * scene with, so each step must reach the store before the next is asked for; otherwise the fade
 * takes its own unapplied values for someone else's changes.
 */
#include "scene/cue_fade.hpp"

#include "scene/scene_equality.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using EffectField = double Effects::*;
// The position in this list is also the index into Track::ownEffect, so its length and
// kEffectCount must stay equal.
constexpr std::array<EffectField, 14> kEffectFields{
    &Effects::brightness, &Effects::contrast,   &Effects::saturation,   &Effects::blur,
    &Effects::noise,      &Effects::outline,    &Effects::outlineWidth, &Effects::outlineFlow,
    &Effects::outlineAudio, &Effects::glitch,   &Effects::glitchSize,   &Effects::glitchSplit,
    &Effects::glitchRate, &Effects::glitchAudio,
};

// A number added to Effects must be added here too, or the fade would not move it.
static_assert(sizeof(Effects) == sizeof(double) * 14 + sizeof(std::string), "every numeric effect is in kEffectFields");

using ParamField = double FractalParams::*;
// Zoom is missing here because mixParams moves it by ratio. Palette id, seed and render size are
// missing because they switch at half time.
constexpr std::array<ParamField, 8> kParamFields{
    &FractalParams::centerX,       &FractalParams::centerY, &FractalParams::rotation,
    &FractalParams::paletteOffset, &FractalParams::speed,   &FractalParams::audioAmount,
    &FractalParams::layerAOpacity, &FractalParams::layerBOpacity,
};

// Exact at both ends: (1 − e)·a + e·b is a at 0 and b at 1.
double mix(double a, double b, double e) {
    // An infinity or NaN cannot be blended (0 · ∞ is NaN), so the nearer side is taken whole.
    if (!std::isfinite(a) || !std::isfinite(b)) return e < 0.5 ? a : b;
    return (1.0 - e) * a + e * b;
}

// The same picture, whatever its settings: a change of it fades out and in.
bool sameIdentity(const SurfaceSource& a, const SurfaceSource& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case SourceKind::None: return true;
    case SourceKind::Video:
    case SourceKind::Image: return a.path == b.path;
    case SourceKind::Color: return a.color == b.color;
    case SourceKind::Fractal: return a.fractalId == b.fractalId;
    }
    return false;
}

// The keys come from the nearer side, and only a key found on both sides is blended. From {a: 1}
// to {a: 3, b: 5}, e = 0.25 gives {a: 1.5} and e = 0.75 gives {a: 2.5, b: 5}.
ParamValues mixValues(const ParamValues& from, const ParamValues& to, double e) {
    ParamValues out = e < 0.5 ? from : to;
    for (auto& [key, value] : out) {
        const auto a = from.find(key);
        const auto b = to.find(key);
        if (a != from.end() && b != to.end()) value = mix(a->second, b->second, e);
    }
    return out;
}

// Zoom is blended through logarithms: from 1 to 16 it is 4 half way, where a straight blend would
// give 8.5. The ends and any zoom of 0 or below use the plain blend, which keeps the ends exact
// and avoids the logarithm of a number that has none.
FractalParams mixParams(const FractalParams& from, const FractalParams& to, double e) {
    FractalParams out = e < 0.5 ? from : to; // the switches (palette, layer, trigger, size)
    for (ParamField f : kParamFields) out.*f = mix(from.*f, to.*f, e);
    // Zoom moves by equal ratios, as a dive does.
    out.zoom = from.zoom > 0 && to.zoom > 0 && e > 0 && e < 1
                   ? std::exp(mix(std::log(from.zoom), std::log(to.zoom), e))
                   : mix(from.zoom, to.zoom, e);
    out.values = mixValues(from.values, to.values, e);
    // Values of two different second layers are not blended with each other; `out` then keeps
    // those of the nearer side from its first copy.
    if (from.layerB == to.layerB) out.layerBValues = mixValues(from.layerBValues, to.layerBValues, e);
    return out;
}

SurfacePoints mixPoints(const SurfacePoints& a, const SurfacePoints& b, double e) {
    auto m = [e](const Point& x, const Point& y) { return Point{mix(x.x, y.x, e), mix(x.y, y.y, e)}; };
    return {m(a.p0, b.p0), m(a.p1, b.p1), m(a.p2, b.p2), m(a.p3, b.p3)};
}

bool samePointsOf(const SurfacePoints& a, const SurfacePoints& b) {
    const std::array<const Point*, 4> x{&a.p0, &a.p1, &a.p2, &a.p3};
    const std::array<const Point*, 4> y{&b.p0, &b.p1, &b.p2, &b.p3};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!sameNumber(x[i]->x, y[i]->x) || !sameNumber(x[i]->y, y[i]->y)) return false;
    }
    return true;
}

} // namespace

// The input is clamped first, so 1.5 counts as 1. A progress of 0.25 gives 0.0625 · 2.5 = 0.15625.
double cueEase(double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    return p * p * (3.0 - 2.0 * p);
}

// `from` and the recalled scene are read by the same index, so recalledScene must keep the
// surfaces in number and order.
CueFade::CueFade(const Scene& from, const Cue& cue) : duration_(clampCueFade(cue.fade)), geometry_(cue.geometry) {
    const Scene target = recalledScene(from, cue);
    for (std::size_t i = 0; i < from.surfaces.size(); ++i) {
        const auto& before = from.surfaces[i];
        Scene one, other; // compared as the file would hold them
        one.surfaces = {before};
        other.surfaces = {target.surfaces[i]};
        if (sameSnapshot(one, other)) continue; // the cue leaves it as it is
        Track t;
        t.from = before;
        t.to = *target.surfaces[i];
        t.written = before;
        t.swap = !sameIdentity(*before->source, *t.to.source);
        const bool shownBefore = before->visible;
        const bool shownAfter = t.to.visible;
        // A surface hidden before has nothing to fade out, so it takes the new source at once. One
        // that ends hidden keeps the old source until the end. Otherwise the switch falls at half
        // time, where the opacity is 0.
        if (t.swap) t.switchAt = !shownBefore ? 0.0 : !shownAfter ? 1.0 : 0.5;
        // The array starts out all false, unlike the other own flags, so it has to be filled
        // before the fade may move any effect.
        t.ownEffect.fill(true);
        for (const auto& e : cue.surfaces) {
            if (e.id == before->id) t.resume = e.resume;
        }
        tracks_.push_back(std::move(t));
    }
    if (cue.audio) {
        hasAudio_ = true;
        audioFrom_ = from.audio;
        audioTo_ = target.audio;
        audioWritten_ = from.audio;
    }
}

// Reads ownership, not progress: the flags do not change when the fade reaches its end. A surface
// without a track gives false.
bool CueFade::moves(const std::string& surfaceId) const {
    for (const auto& t : tracks_) {
        if (t.from->id != surfaceId) continue;
        return t.ownOpacity || t.ownVisible || t.ownSource || t.ownPlayback || t.ownColor || t.ownGeometry ||
               std::any_of(t.ownEffect.begin(), t.ownEffect.end(), [](bool b) { return b; });
    }
    return false;
}

// Compares with the last frame written, not with the start of the fade. Flags are only ever
// cleared here, so a field given up stays given up, even if it later returns to the fade's value.
void CueFade::noticeTouches(Track& t, const Surface& now) const {
    const Surface& w = *t.written;
    // The very record the fade wrote is still in place, so nobody has touched it.
    if (&now == &w) return;
    if (!sameNumber(now.opacity, w.opacity)) t.ownOpacity = false;
    if (now.visible != w.visible) t.ownVisible = false;
    // This compares pointers, so a new source record counts as a touch even when its content is
    // equal.
    if (now.source != w.source) t.ownSource = false;
    if (!sameNumber(now.playback.volume, w.playback.volume) || now.playback.muted != w.playback.muted ||
        now.playback.loop != w.playback.loop)
        t.ownPlayback = false;
    for (std::size_t i = 0; i < kEffectFields.size(); ++i) {
        if (!sameNumber(now.effects.*kEffectFields[i], w.effects.*kEffectFields[i])) t.ownEffect[i] = false;
    }
    if (now.effects.outlineColor != w.effects.outlineColor) t.ownColor = false;
    if (!samePointsOf(now.points, w.points) || now.mask != w.mask || now.warp != w.warp) t.ownGeometry = false;
}

// Starts from the current surface and overwrites only owned fields, so a touched field keeps the
// value it has now.
Surface CueFade::frameOf(Track& t, const Surface& now, double p) {
    const Surface& from = *t.from;
    const Surface& to = t.to;
    const double e = cueEase(p);
    const bool switched = p >= t.switchAt && (p > 0.0 || t.switchAt == 0.0);
    Surface s = now;

    if (t.ownSource) {
        if (t.swap) {
            s.source = switched ? to.source : from.source;
        } else if (from.source->kind == SourceKind::Fractal && !(from.source->params == to.source->params)) {
            // Without a swap both sides show the same generator, so only its parameters need
            // blending.
            SurfaceSource mixed = *to.source;
            mixed.params = mixParams(from.source->params, to.source->params, e);
            // Shared when unchanged, so a step that moves nothing changes nothing.
            s.source = mixed.params == t.written->source->params && t.written->source->kind == SourceKind::Fractal
                           ? t.written->source
                           : std::make_shared<const SurfaceSource>(std::move(mixed));
        } else {
            // The picture is the same on both sides, so the rest of the record can change over at
            // half time without a fade out.
            s.source = p >= 0.5 ? to.source : from.source;
        }
    }

    const bool appears = !from.visible && to.visible;
    const bool vanishes = from.visible && !to.visible;
    // An appearing surface is visible from the first step so that its rise can be seen, and a
    // vanishing one stays visible until progress reaches 1.
    if (t.ownVisible) s.visible = appears ? true : vanishes ? p < 1.0 : (p >= 0.5 ? to.visible : from.visible);
    if (t.ownOpacity) {
        if (t.swap && from.visible && to.visible) {
            // Two eased halves that meet at 0 when the source switches. From 0.8 to 0.6, progress
            // 0.25 gives 0.4 and progress 0.75 gives 0.3.
            s.opacity = p < 0.5 ? mix(from.opacity, 0.0, cueEase(2 * p)) : mix(0.0, to.opacity, cueEase(2 * p - 1));
        } else if (appears) {
            s.opacity = mix(0.0, to.opacity, e);
        } else if (vanishes) {
            // At the end the surface is hidden and gets the cue's own opacity, so it is not left
            // at 0 for the next time it is shown.
            s.opacity = p < 1.0 ? mix(from.opacity, 0.0, e) : to.opacity;
        } else {
            s.opacity = mix(from.opacity, to.opacity, e);
        }
    }

    for (std::size_t i = 0; i < kEffectFields.size(); ++i) {
        if (t.ownEffect[i])
            s.effects.*kEffectFields[i] = mix(from.effects.*kEffectFields[i], to.effects.*kEffectFields[i], e);
    }
    if (t.ownColor) s.effects.outlineColor = p >= 0.5 ? to.effects.outlineColor : from.effects.outlineColor;

    if (t.ownPlayback) {
        // With a swap, mute and loop change together with the source they belong to. The volume
        // moves over the whole fade in either case.
        const PlaybackSettings& side = (t.swap ? switched : p >= 0.5) ? to.playback : from.playback;
        s.playback.muted = side.muted;
        s.playback.loop = side.loop;
        s.playback.volume = mix(from.playback.volume, to.playback.volume, e);
    }

    if (geometry_ && t.ownGeometry) {
        s.points = mixPoints(from.points, to.points, e);
        s.mask = p >= 0.5 ? to.mask : from.mask;
        s.warp = p >= 0.5 ? to.warp : from.warp;
    }
    return s;
}

action::ApplyCueLook CueFade::step(const Scene& current, double seconds) {
    // A fade of length 0 is at its end on the first step, which also avoids dividing by 0.
    const double p = duration_ > 0.0 ? std::clamp(seconds / duration_, 0.0, 1.0) : 1.0;
    action::ApplyCueLook out;
    incoming_.clear();
    for (auto& t : tracks_) {
        // Looked up by id, since surfaces may have been moved or removed since the recall.
        const auto it = std::find_if(current.surfaces.begin(), current.surfaces.end(),
                                     [&](const SurfacePtr& s) { return s->id == t.from->id; });
        if (it == current.surfaces.end()) continue; // removed meanwhile
        const Surface& now = **it;
        // Touches must be noticed before frameOf reads the flags and before `written` is replaced
        // below.
        noticeTouches(t, now);
        Surface next = frameOf(t, now, p);
        const Surface& before = *t.written;
        // A video comes in when this frame shows one and the last written frame was hidden, showed
        // no video or had another path. `before` refers to the record in `written`, so this test
        // has to come before the replacement.
        const bool videoIn = next.visible && next.source->kind == SourceKind::Video &&
                             (!before.visible || before.source->kind != SourceKind::Video ||
                              before.source->path != next.source->path);
        if (videoIn && !t.videoTold) {
            t.videoTold = true;
            incoming_.push_back({next.id, next.source->path, t.resume});
        }
        t.written = std::make_shared<const Surface>(std::move(next));
        out.surfaces.push_back(t.written);
    }
    if (hasAudio_) {
        const AudioSettings& now = current.audio;
        // Audio has a single flag: a touch on either volume or path ends the fade's hold on all of
        // it.
        if (!sameNumber(now.volume, audioWritten_.volume) || now.path != audioWritten_.path) ownAudio_ = false;
        if (ownAudio_) {
            AudioSettings a = now;
            const bool swap = audioFrom_.path != audioTo_.path;
            const double e = cueEase(p);
            if (swap) {
                a.path = p >= 0.5 ? audioTo_.path : audioFrom_.path;
                a.name = p >= 0.5 ? audioTo_.name : audioFrom_.name;
                a.volume = p < 0.5 ? mix(audioFrom_.volume, 0.0, cueEase(2 * p))
                                   : mix(0.0, audioTo_.volume, cueEase(2 * p - 1));
            } else {
                // The path stays the same, so the name needs no half-time switch and is the cue's
                // from the first step.
                a.name = audioTo_.name;
                a.volume = mix(audioFrom_.volume, audioTo_.volume, e);
            }
            audioWritten_ = a;
            out.audio = std::move(a);
        }
    }
    return out;
}

} // namespace velmora
