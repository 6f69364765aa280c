#pragma once

// Turns a stream of values for one remote control into undo steps: values
// for the same control, each within 500 ms of the one before, are one step.
// The series also ends as soon as anything else changed the scene (the
// person at the computer, another control, an undo), so a value never folds
// into someone else's step; and it only begins with a value that changed
// the scene, since a value that changed nothing made no step to join.
//
// Scenes are compared by identity: the store's scene records are immutable
// and a change always makes a new one. The series holds the scene it left,
// so that no later scene can be made at the same address.
//
// Threading: not shared; used on the interface thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class SeriesCoalescer {
public:
    static constexpr std::int64_t kSeriesGapMs = 500;

    // Whether a value of `control` at `nowMs`, with `scene` current, joins
    // the step of the series before it.
    bool continues(const std::string& control, std::int64_t nowMs, const std::shared_ptr<const void>& scene) const;

    // After the value was applied: `before` and `after` are the scenes
    // around its dispatch.
    void noteApplied(const std::string& control, std::int64_t nowMs, const std::shared_ptr<const void>& before,
                     const std::shared_ptr<const void>& after);

private:
    struct Series {
        std::string control;
        std::int64_t lastMs = 0;
        std::shared_ptr<const void> scene;
    };
    std::optional<Series> series_;
};

} // namespace velmora
