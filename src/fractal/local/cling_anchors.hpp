#pragma once

// What a simulation whose particles cling to obstacle segments (the rain's
// drops, the ivy's tips) keeps of the list their segment indices point
// into. A new list renumbers the segments whenever anything in it changes
// (a corner dragged, a zone switched on or off), mostly leaving the other
// outlines exactly as they were: a clinging index is carried over to the
// new place of its segment when the new list holds that segment unchanged,
// and lets go only when it does not.
//
// Holds room for a full list from construction, so that taking in a new
// list allocates nothing. One per simulation state; not shared between
// threads.

#include "fractal/local/obstacle_outlines.hpp"

#include <cstdint>
#include <vector>

namespace velmora {

class ClingAnchors {
public:
    ClingAnchors();

    // `list` is not the one the indices point into.
    bool differs(const ObstacleList& list) const { return list.generation != generation_; }

    // The index in `list` of the segment `wall` names in the list taken in
    // last, when `list` holds it with the same ends and normal; -1 when it
    // does not (or `wall` names none).
    int carry(int wall, const ObstacleList& list) const;

    // From now on the indices point into `list`.
    void adopt(const ObstacleList& list);

private:
    std::uint64_t generation_ = 0;
    std::vector<ObstacleSegment> segments_;
};

} // namespace velmora
