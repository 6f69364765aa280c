/*
 * Turns an action into a new application state without altering the records of the old one. reduce
 * settles undo and redo first, sets the three view flags, then asks reduceScene for the next scene
 * and files the old one in the history according to the action's class. Scenes, surfaces and masks
 * are immutable shared records: an edit copies the scene's pointer lists and the one record it
 * changes, so history entries share the rest. Helpers signal "nothing to do" by returning the
 * pointer they were given, and reduce also compares contents, so a helper may return an equal copy
 * without creating an undo step.
 */
#include "scene/scene_reducer.hpp"

#include "scene/scene_equality.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace velmora {
namespace {

using namespace action;

// Freezes a value into a shared const record. Changes must be finished before this call, because
// the result may be held by several scenes at once.
template <class T> std::shared_ptr<const T> share(T value) { return std::make_shared<const T>(std::move(value)); }

// A shallow copy: the lists are new but their elements still point to the old scene's records.
// Entries may be replaced in the copy, while the records behind them must stay as they are.
std::shared_ptr<Scene> copyOf(const ScenePtr& scene) { return std::make_shared<Scene>(*scene); }

// Replaces every surface with the given id by a changed copy; the scene record
// itself is returned unchanged when no surface has that id.
template <class Change> ScenePtr mapSurface(const ScenePtr& scene, const std::string& id, Change&& change) {
    std::shared_ptr<Scene> next;
    for (std::size_t i = 0; i < scene->surfaces.size(); ++i) {
        if (scene->surfaces[i]->id != id) continue;
        // The scene is copied at the first match only, so a further surface with the same id lands
        // in the same new scene, and a search without a match costs no copy.
        if (!next) next = copyOf(scene);
        Surface copy = *scene->surfaces[i];
        change(copy);
        next->surfaces[i] = share(std::move(copy));
    }
    return next ? ScenePtr(std::move(next)) : scene;
}

// Does for the masks what mapSurface does for the surfaces: matching zones are replaced by changed
// copies, and the given pointer comes back when the id is unknown.
template <class Change> ScenePtr mapZone(const ScenePtr& scene, const std::string& id, Change&& change) {
    std::shared_ptr<Scene> next;
    for (std::size_t i = 0; i < scene->masks.size(); ++i) {
        if (scene->masks[i]->id != id) continue;
        if (!next) next = copyOf(scene);
        ExclusionZone copy = *scene->masks[i];
        change(copy);
        next->masks[i] = share(std::move(copy));
    }
    return next ? ScenePtr(std::move(next)) : scene;
}

// An empty patch field means "leave as is", not "reset". Where T is itself optional, a given but
// empty value does clear the field.
template <class T> void lay(T& field, const std::optional<T>& given) {
    if (given) field = *given;
}

// The record is taken by value, so the caller's original, which older scenes may share, stays
// untouched while the copy is patched and returned.
Effects applyPatch(Effects e, const EffectsPatch& p) {
    lay(e.brightness, p.brightness);
    lay(e.contrast, p.contrast);
    lay(e.saturation, p.saturation);
    lay(e.blur, p.blur);
    lay(e.noise, p.noise);
    lay(e.outline, p.outline);
    lay(e.outlineWidth, p.outlineWidth);
    lay(e.outlineColor, p.outlineColor);
    lay(e.outlineFlow, p.outlineFlow);
    lay(e.outlineAudio, p.outlineAudio);
    lay(e.glitch, p.glitch);
    lay(e.glitchSize, p.glitchSize);
    lay(e.glitchSplit, p.glitchSplit);
    lay(e.glitchRate, p.glitchRate);
    lay(e.glitchAudio, p.glitchAudio);
    return e;
}

FractalParams applyPatch(FractalParams f, const FractalParamsPatch& p) {
    lay(f.values, p.values);
    lay(f.centerX, p.centerX);
    lay(f.centerY, p.centerY);
    lay(f.zoom, p.zoom);
    lay(f.rotation, p.rotation);
    lay(f.paletteId, p.paletteId);
    lay(f.paletteOffset, p.paletteOffset);
    lay(f.paletteSeed, p.paletteSeed);
    lay(f.speed, p.speed);
    lay(f.renderWidth, p.renderWidth);
    lay(f.renderHeight, p.renderHeight);
    lay(f.audioAmount, p.audioAmount);
    lay(f.layerB, p.layerB);
    lay(f.layerBValues, p.layerBValues);
    lay(f.layerAOpacity, p.layerAOpacity);
    lay(f.layerBOpacity, p.layerBOpacity);
    lay(f.triggerEvery, p.triggerEvery);
    lay(f.triggerAction, p.triggerAction);
    return f;
}

AudioSettings applyPatch(AudioSettings a, const AudioPatch& p) {
    lay(a.path, p.path);
    lay(a.name, p.name);
    lay(a.volume, p.volume);
    lay(a.muted, p.muted);
    lay(a.source, p.source);
    lay(a.micDeviceId, p.micDeviceId);
    lay(a.micGain, p.micGain);
    lay(a.micThreshold, p.micThreshold);
    return a;
}

// Merges key by key: base {a: 1, b: 2} with given {b: 5} yields {a: 1, b: 5}. Keys can be added or
// overwritten here but not removed.
ParamValues overlay(ParamValues base, const std::optional<ParamValues>& given) {
    if (given) {
        for (const auto& [key, value] : *given) base[key] = value;
    }
    return base;
}

// Removes the whole entry of a NaN or infinite value. Since it runs after overlay, the earlier
// value of that key is not brought back; the key is simply gone.
void dropNonFinite(ParamValues& values) {
    std::erase_if(values, [](const auto& entry) { return !std::isfinite(entry.second); });
}

// Changes the generator, its parameters or both in one step. The two value maps are worked out
// apart from the other parameters because they depend on whether the generator they belong to
// stays the same.
ScenePtr setFractal(const ScenePtr& scene, const SetSurfaceFractal& a) {
    return mapSurface(scene, a.surfaceId, [&](Surface& s) {
        // Leaving the copy untouched still yields a new scene pointer; reduce recognises the equal
        // contents and drops it.
        if (s.source->kind != SourceKind::Fractal) return;
        const FractalParams& p = s.source->params;
        const std::string fractalId = a.fractalId.value_or(s.source->fractalId);

        // Values belong to one fractal id. Switching to another empties the map, and values sent
        // with that same action are not applied; with the id unchanged they are merged over the
        // current ones.
        ParamValues values = fractalId != s.source->fractalId ? ParamValues{} : overlay(p.values, a.values);

        const bool patchesLayerB = a.params && a.params->layerB.has_value();
        const std::optional<std::string> layerB = patchesLayerB ? *a.params->layerB : p.layerB;
        // The same rule for the second layer, judged by comparison and not by presence: a patch
        // that names the layer already in use keeps its values.
        ParamValues layerValues = layerB != p.layerB ? ParamValues{} : overlay(p.layerBValues, a.layerBValues);

        dropNonFinite(values);
        dropNonFinite(layerValues);

        FractalParams next = a.params ? applyPatch(p, *a.params) : p;
        // Must follow applyPatch, which may have laid the patch's own maps over these fields; the
        // merged and filtered maps have the last word.
        next.values = std::move(values);
        next.layerBValues = std::move(layerValues);

        SurfaceSource source = *s.source;
        source.fractalId = fractalId;
        source.params = std::move(next);
        // p refers into the old source, so everything needed from it is read before this pointer
        // is replaced.
        s.source = share(std::move(source));
    });
}

// Unmuting makes the surface the only audible one by muting the others that were sounding. Muting
// touches just the named surface and lets none take over.
ScenePtr setMuted(const ScenePtr& scene, const SetSurfaceMuted& a) {
    ScenePtr next = mapSurface(scene, a.surfaceId, [&](Surface& s) { s.playback.muted = a.muted; });
    if (a.muted) return next;
    std::shared_ptr<Scene> out;
    for (std::size_t i = 0; i < next->surfaces.size(); ++i) {
        const Surface& s = *next->surfaces[i];
        if (s.id == a.surfaceId || s.playback.muted) continue;
        // A second copy, made only if another surface has to be silenced; next may be the caller's
        // own scene and is const in either case.
        if (!out) out = copyOf(next);
        Surface copy = s;
        copy.playback.muted = true;
        out->surfaces[i] = share(std::move(copy));
    }
    return out ? ScenePtr(std::move(out)) : next;
}

// Removes the first surface with the id and repairs what depended on it: the selection and the
// sound. An unknown id returns the scene as given.
ScenePtr removeSurface(const ScenePtr& scene, const std::string& id) {
    const auto& list = scene->surfaces;
    const auto it = std::find_if(list.begin(), list.end(), [&](const SurfacePtr& s) { return s->id == id; });
    if (it == list.end()) return scene;
    const std::size_t index = static_cast<std::size_t>(it - list.begin());
    const bool wasAudible = !(*it)->playback.muted;

    auto next = copyOf(scene);
    next->surfaces.erase(next->surfaces.begin() + static_cast<std::ptrdiff_t>(index));
    if (scene->activeSurfaceId == id) {
        // After the erase, index already denotes the following surface. With A, B, C and B
        // selected, removing B (index 1) selects C; removing a selected C (index 2, two left)
        // falls to index 1, B. Removing the last one left clears the selection.
        if (index < next->surfaces.size()) {
            next->activeSurfaceId = next->surfaces[index]->id;
        } else if (index > 0) {
            next->activeSurfaceId = next->surfaces[index - 1]->id;
        } else {
            next->activeSurfaceId.reset();
        }
    }
    // Keep the sound going: the surface the user heard goes, the selected one takes over.
    const bool anyAudible = std::any_of(next->surfaces.begin(), next->surfaces.end(),
                                        [](const SurfacePtr& s) { return !s->playback.muted; });
    // Runs after the selection has been repaired, because the heir is the new active surface. With
    // nothing selected, or another surface still sounding, no mute flag changes.
    if (wasAudible && !anyAudible && next->activeSurfaceId) {
        for (auto& s : next->surfaces) {
            if (s->id != *next->activeSurfaceId) continue;
            Surface copy = *s;
            copy.playback.muted = false;
            s = share(std::move(copy));
        }
    }
    return next;
}

// Swaps a surface with its neighbour, "up" being towards index 0. At either end of the list, or
// for any other direction text, j stays equal to i and the scene is returned as it was.
ScenePtr moveSurface(const ScenePtr& scene, const MoveSurface& a) {
    const auto& list = scene->surfaces;
    const auto it = std::find_if(list.begin(), list.end(), [&](const SurfacePtr& s) { return s->id == a.surfaceId; });
    if (it == list.end()) return scene;
    const std::size_t i = static_cast<std::size_t>(it - list.begin());
    std::size_t j = i;
    if (a.direction == "up" && i > 0) j = i - 1;
    if (a.direction == "down" && i + 1 < list.size()) j = i + 1;
    if (j == i) return scene;
    auto next = copyOf(scene);
    std::swap(next->surfaces[i], next->surfaces[j]);
    return next;
}

// Puts a cue's stored surfaces back by id, as whole records shared with the action and not copied.
// Stored surfaces whose id is no longer in the scene are skipped, and surfaces the cue does not
// name stay. List order, selection and masks are unaffected.
ScenePtr applyCueLook(const ScenePtr& scene, const ApplyCueLook& a) {
    auto next = copyOf(scene);
    for (const auto& given : a.surfaces) {
        for (auto& s : next->surfaces) {
            if (s->id == given->id) s = given;
        }
    }
    if (a.audio) next->audio = *a.audio;
    return next;
}

// The scene after the action; the same pointer when the action leaves it alone.
ScenePtr reduceScene(const ScenePtr& scene, const Action& action) {
    // The type tests are resolved at compile time for each action type, so a branch may use
    // members that only its own action has. An action type without a branch reaches the last else
    // and leaves the scene alone.
    return std::visit(
        [&](const auto& a) -> ScenePtr {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, SetSurfaceSource>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) { s.source = share(a.source); });
            } else if constexpr (std::is_same_v<A, SetSurfaceFractal>) {
                return setFractal(scene, a);
            } else if constexpr (std::is_same_v<A, SetSceneAudio>) {
                auto next = copyOf(scene);
                next->audio = applyPatch(scene->audio, a.audio);
                return next;
            } else if constexpr (std::is_same_v<A, SetSurfaceVolume>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) { s.playback.volume = a.volume; });
            } else if constexpr (std::is_same_v<A, SetSurfaceMuted>) {
                return setMuted(scene, a);
            } else if constexpr (std::is_same_v<A, SetSurfaceLoop>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) { s.playback.loop = a.loop; });
            } else if constexpr (std::is_same_v<A, SetSurfaceName>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) { s.name = a.name; });
            } else if constexpr (std::is_same_v<A, SetSurfacePoints>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) {
                    s.points = a.points;
                    // The flag is only ever cleared here; keepPristine preserves its current value
                    // and does not set it.
                    if (!a.keepPristine) s.pristine = false;
                });
            } else if constexpr (std::is_same_v<A, SetSurfaceOpacity>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) { s.opacity = a.opacity; });
            } else if constexpr (std::is_same_v<A, SetSurfaceEffects>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) { s.effects = applyPatch(s.effects, a.effects); });
            } else if constexpr (std::is_same_v<A, SetSurfaceVisible>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) { s.visible = a.visible; });
            } else if constexpr (std::is_same_v<A, SetSurfaceLocked>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) { s.locked = a.locked; });
            } else if constexpr (std::is_same_v<A, AddSurface>) {
                auto next = copyOf(scene);
                next->surfaces.push_back(share(a.surface));
                // A new surface goes to the end of the list and becomes the selected one.
                next->activeSurfaceId = a.surface.id;
                return next;
            } else if constexpr (std::is_same_v<A, RemoveSurface>) {
                return removeSurface(scene, a.surfaceId);
            } else if constexpr (std::is_same_v<A, SetActiveSurface>) {
                // A request without an id is ignored, so this action cannot clear the surface
                // selection; SetActiveMask below does accept an empty id.
                if (!a.surfaceId) return scene;
                const bool exists = std::any_of(scene->surfaces.begin(), scene->surfaces.end(),
                                                [&](const SurfacePtr& s) { return s->id == *a.surfaceId; });
                if (!exists) return scene;
                auto next = copyOf(scene);
                next->activeSurfaceId = a.surfaceId;
                return next;
            } else if constexpr (std::is_same_v<A, MoveSurface>) {
                return moveSurface(scene, a);
            } else if constexpr (std::is_same_v<A, SetSurfaceMask>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) {
                    // An absent mask stores a null pointer, which removes the mask the surface
                    // had.
                    s.mask = a.mask ? share(*a.mask) : std::shared_ptr<const SurfaceMask>();
                });
            } else if constexpr (std::is_same_v<A, SetSurfaceWarp>) {
                return mapSurface(scene, a.surfaceId, [&](Surface& s) {
                    s.warp = a.warp ? share(*a.warp) : std::shared_ptr<const WarpMesh>();
                });
            } else if constexpr (std::is_same_v<A, AddMask>) {
                auto next = copyOf(scene);
                next->masks.push_back(share(a.mask));
                next->activeMaskId = a.mask.id;
                return next;
            } else if constexpr (std::is_same_v<A, RemoveMask>) {
                auto next = copyOf(scene);
                std::erase_if(next->masks, [&](const ZonePtr& z) { return z->id == a.maskId; });
                // Removing the selected mask clears the selection; unlike removeSurface, no
                // neighbour is chosen.
                if (next->activeMaskId == a.maskId) next->activeMaskId.reset();
                return next;
            } else if constexpr (std::is_same_v<A, SetActiveMask>) {
                // Only a given id has to exist. An empty one passes through and deselects.
                if (a.maskId) {
                    const bool exists = std::any_of(scene->masks.begin(), scene->masks.end(),
                                                    [&](const ZonePtr& z) { return z->id == *a.maskId; });
                    if (!exists) return scene;
                }
                auto next = copyOf(scene);
                next->activeMaskId = a.maskId;
                return next;
            } else if constexpr (std::is_same_v<A, SetMaskShape>) {
                return mapZone(scene, a.maskId, [&](ExclusionZone& z) { z.shape = a.shape; });
            } else if constexpr (std::is_same_v<A, SetMaskEnabled>) {
                return mapZone(scene, a.maskId, [&](ExclusionZone& z) { z.enabled = a.enabled; });
            } else if constexpr (std::is_same_v<A, SetMaskLocked>) {
                return mapZone(scene, a.maskId, [&](ExclusionZone& z) { z.locked = a.locked; });
            } else if constexpr (std::is_same_v<A, SetMaskName>) {
                return mapZone(scene, a.maskId, [&](ExclusionZone& z) { z.name = a.name; });
            } else if constexpr (std::is_same_v<A, LoadScene>) {
                return share(a.scene);
            } else if constexpr (std::is_same_v<A, SetCues>) {
                auto next = copyOf(scene);
                next->cues = a.cues;
                return next;
            } else if constexpr (std::is_same_v<A, ApplyCueLook>) {
                return applyCueLook(scene, a);
            } else {
                return scene; // not about the scene, or a history move
            }
        },
        action);
}

// The newest past scene sits at the back of past, the next redo at the front of future. With past
// [A, B] and scene C, the result is past [A], scene B, future [C].
void undo(AppState& state) {
    auto& h = state.history;
    // Checked before anything is moved: the next line empties state.scene, and only an entry of
    // past can fill it again.
    if (h.past.empty()) return;
    h.future.insert(h.future.begin(), std::move(state.scene));
    state.scene = std::move(h.past.back());
    h.past.pop_back();
}

// The mirror of undo: from past [A], scene B, future [C] it returns to past [A, B], scene C,
// future [].
void redo(AppState& state) {
    auto& h = state.history;
    if (h.future.empty()) return;
    h.past.push_back(std::move(state.scene));
    state.scene = std::move(h.future.front());
    h.future.erase(h.future.begin());
}

} // namespace

AppState reduce(AppState state, const Action& action) {
    // Undo and redo return early because they only shift scenes between the lists; going on would
    // record the move itself as a new change.
    if (std::holds_alternative<Undo>(action)) {
        undo(state);
        return state;
    }
    if (std::holds_alternative<Redo>(action)) {
        redo(state);
        return state;
    }
    // These flags live outside the scene, so they are kept even when the scene comparison below
    // returns early, and undo does not restore them.
    if (auto* a = std::get_if<SetPlayingGlobal>(&action)) state.isPlayingGlobal = a->playing;
    if (auto* a = std::get_if<SetEditMode>(&action)) state.editMode = a->editMode;
    if (auto* a = std::get_if<SetCalibrationGrid>(&action)) state.showCalibrationGrid = a->showGrid;

    // Held separately, since state.scene is overwritten before the old scene goes into the
    // history.
    ScenePtr before = state.scene;
    ScenePtr after = reduceScene(before, action);
    // An action that leaves an equal scene changes nothing: no history entry,
    // no autosave, no "modifié".
    if (after == before || sameScene(*after, *before)) return state;

    state.scene = std::move(after);
    auto& h = state.history;
    switch (historyClass(action)) {
    case HistoryClass::Load:
        // A loaded scene starts afresh: undo cannot lead back to the one before it.
        h.past.clear();
        h.future.clear();
        break;
    // The scene changes but neither list does, so picking something keeps the redo entries alive.
    case HistoryClass::Selection:
        break;
    case HistoryClass::Coalescable:
        // The entry already at the back of past stands for the whole run. If S0 was recorded and
        // S1 becomes S2 by coalescing, S1 is not stored and undo returns to S0. With an empty past
        // there is nothing to join, so the change is recorded normally.
        if (wantsCoalesce(action) && !h.past.empty()) {
            h.future.clear();
            break;
        }
        [[fallthrough]];
    default:
        h.past.push_back(std::move(before));
        // Drops the oldest entry, which keeps past at no more than kHistoryLimit scenes.
        if (h.past.size() > kHistoryLimit) h.past.erase(h.past.begin());
        h.future.clear();
        break;
    }
    return state;
}

AppState initialState(Scene scene) {
    AppState state;
    state.scene = share(std::move(scene));
    return state;
}

} // namespace velmora
