#pragma once

// The nearest zone segment to a point, and which side of it the point lies
// on: what the fire asks for every particle and the waves for every cell
// when the zones change. The zone segments are grouped by outline with a
// bounding box each, so that the search passes over far outlines; the
// answers are those of a plain scan of the list in order (the first segment
// wins a tie).
//
// Built on the stack from a list that must outlive it; allocates nothing.

#include "fractal/local/obstacle_outlines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora {

class ZoneIndex {
public:
    explicit ZoneIndex(const ObstacleList& obstacles) : segs_(obstacles.segments) {
        const int n = static_cast<int>(segs_.size());
        for (int i = 0; i < n;) {
            const ObstacleSegment& first = segs_[static_cast<std::size_t>(i)];
            if (!first.isZone()) {
                ++i;
                continue;
            }
            hasZones_ = true;
            // An outline is a run of linked segments whose first one's prev is its last.
            const int last = first.prev;
            bool run = last >= i && last < n && rings_ < kMaxIndexedRings;
            for (int k = i; run && k <= last; ++k) run = segs_[static_cast<std::size_t>(k)].isZone();
            if (!run) {
                indexed_ = false;
                return;
            }
            Ring& ring = ring_[static_cast<std::size_t>(rings_++)];
            ring.first = i;
            ring.last = last;
            for (int k = i; k <= last; ++k) {
                const ObstacleSegment& seg = segs_[static_cast<std::size_t>(k)];
                const double bx = seg.ax + seg.tx * seg.len;
                const double by = seg.ay + seg.ty * seg.len;
                ring.x0 = std::min({ring.x0, seg.ax, bx});
                ring.x1 = std::max({ring.x1, seg.ax, bx});
                ring.y0 = std::min({ring.y0, seg.ay, by});
                ring.y1 = std::max({ring.y1, seg.ay, by});
            }
            ring.x0 -= kBoxMargin;
            ring.y0 -= kBoxMargin;
            ring.x1 += kBoxMargin;
            ring.y1 += kBoxMargin;
            i = last + 1;
        }
    }

    bool hasZones() const { return hasZones_; }

    struct Contact {
        const ObstacleSegment* segment = nullptr; // nullptr: no zone segment
        double distance = std::numeric_limits<double>::infinity();
        bool inside = false;
    };

    // The nearest zone segment (projection clamped to its ends; the first in
    // list order on a tie), the distance to it and whether the point lies on
    // the negative side of its normal.
    Contact contact(double x, double y) const {
        double best = std::numeric_limits<double>::infinity(); // squared distance
        const ObstacleSegment* nearest = nullptr;
        if (indexed_) {
            for (int r = 0; r < rings_; ++r) {
                const Ring& ring = ring_[static_cast<std::size_t>(r)];
                const double dx = std::max({ring.x0 - x, 0.0, x - ring.x1});
                const double dy = std::max({ring.y0 - y, 0.0, y - ring.y1});
                if (dx * dx + dy * dy >= best) continue; // nothing closer in there
                for (int k = ring.first; k <= ring.last; ++k) consider(segs_[static_cast<std::size_t>(k)], x, y, best, nearest);
            }
        } else {
            for (const auto& seg : segs_) {
                if (seg.isZone()) consider(seg, x, y, best, nearest);
            }
        }
        Contact c;
        if (nearest) {
            c.segment = nearest;
            c.distance = std::sqrt(best);
            c.inside = (x - nearest->ax) * nearest->nx + (y - nearest->ay) * nearest->ny < 0.0;
        }
        return c;
    }

    bool inside(double x, double y) const { return contact(x, y).inside; }

private:
    // More outlines than this (never from the program's own lists): plain scan.
    static constexpr int kMaxIndexedRings = 32;
    // So that rounding never skips a segment that would win.
    static constexpr double kBoxMargin = 1e-9;

    struct Ring {
        int first = 0, last = -1;
        double x0 = std::numeric_limits<double>::infinity(), y0 = std::numeric_limits<double>::infinity();
        double x1 = -std::numeric_limits<double>::infinity(), y1 = -std::numeric_limits<double>::infinity();
    };

    static void consider(const ObstacleSegment& seg, double x, double y, double& best, const ObstacleSegment*& nearest) {
        const double rx = x - seg.ax;
        const double ry = y - seg.ay;
        const double along = std::clamp(rx * seg.tx + ry * seg.ty, 0.0, seg.len);
        const double dx = rx - seg.tx * along;
        const double dy = ry - seg.ty * along;
        const double d2 = dx * dx + dy * dy;
        if (d2 < best) {
            best = d2;
            nearest = &seg;
        }
    }

    const std::vector<ObstacleSegment>& segs_;
    std::array<Ring, kMaxIndexedRings> ring_{};
    int rings_ = 0;
    bool indexed_ = true;
    bool hasZones_ = false;
};

} // namespace velmora
