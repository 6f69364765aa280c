#include "fractal/local/ivy_simulation.hpp"

#include "capsule_expectations.hpp"
#include "simulation_fixtures.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace velmora {
namespace {

using velmora::testing::edgesOnly;
using velmora::testing::element;
using velmora::testing::ElementFields;
using velmora::testing::expectElements;
using velmora::testing::expectSeedDecides;
using velmora::testing::kDt;
using velmora::testing::kPi;
using velmora::testing::obstaclesFor;

// A zone in the middle: x 0.3 to 0.7, y 0.4 to 0.6.
ObstacleList middleZone() { return obstaclesFor({RectShape{0.5, 0.5, 0.4, 0.2, 0.0}}); }

// Distance from (x, y) to the line of the segment, signed along its normal.
double offset(const ObstacleSegment& seg, double x, double y) {
    return (x - seg.ax) * seg.nx + (y - seg.ay) * seg.ny;
}

TEST(IvySimulation, BufferHoldsTheMaximumElementCount) {
    EXPECT_EQ(kIvyBufferFloats, 23044u);
    EXPECT_EQ(kIvyBufferFloats, kCapsuleHeaderFloats + kCapsuleElementFloats * (kMaxIvyPieces + kMaxIvyLeaves));
    EXPECT_EQ(kMaxIvyPieces + kMaxIvyLeaves, 1920);

    IvyState state(3);
    state.t = 1.0;
    state.pieceCount = kMaxIvyPieces;
    state.leafCount = kMaxIvyLeaves;
    for (auto& leaf : state.leaves) leaf.size = 0.02;
    std::vector<float> buffer(kIvyBufferFloats, 0.0f);
    ivyPack(state, buffer);
    EXPECT_EQ(buffer[0], 1920.0f);
    EXPECT_EQ(element(buffer, 1919, 8), 1.0); // the last leaf fills the buffer
    EXPECT_GT(element(buffer, 1919, 6), 0.0);
}

TEST(IvySimulation, RootsStartOnTheBottomEdgeHeadingUpwards) {
    IvyState state(11);
    const ObstacleList obstacles = edgesOnly();
    int roots = 0;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        const auto before = state.tips;
        ivyStep(state, kDt, IvyParams{}, obstacles, IvyAudio{});
        for (std::size_t i = 0; i < state.tips.size(); ++i) {
            const IvyTip& tip = state.tips[i];
            if (before[i].alive || !tip.alive || tip.depth != 0) continue;
            ++roots;
            EXPECT_EQ(tip.lastY, 1.02); // born on the bottom edge
            EXPECT_GE(tip.lastX, 0.04);
            EXPECT_LT(tip.lastX, 0.96);
            EXPECT_LT(tip.y, 1.02); // and already on its way up
            EXPECT_NEAR(tip.heading, -kPi / 2.0, 0.25 + 0.03);
            EXPECT_DOUBLE_EQ(tip.width, 0.0052 - 0.0016 * tip.length);
            EXPECT_GE(tip.maxLength, 0.7);
            EXPECT_LT(tip.maxLength, 1.3);
            EXPECT_GE(tip.hue, 0.28);
            EXPECT_LT(tip.hue, 0.34);
        }
    }
    // The first at once (timer 0), then one every 1.1 to 1.9 s.
    EXPECT_GE(roots, 16);
    EXPECT_LE(roots, 28);
}

TEST(IvySimulation, BranchesUpToTheSetDepthAndNoDeeper) {
    const ObstacleList obstacles = edgesOnly();
    for (const int depth : {1, 3, 10}) {
        SCOPED_TRACE(depth);
        IvyState state(5);
        IvyParams params;
        params.maxDepth = depth;
        std::set<int> seen;
        for (int frame = 0; frame < 60 * 60; ++frame) {
            ivyStep(state, kDt, params, obstacles, IvyAudio{0.2, 0.3, 0.0});
            for (const auto& tip : state.tips) {
                if (tip.alive) seen.insert(tip.depth);
            }
        }
        // "Branches" counts the levels: 1 gives single stems.
        EXPECT_EQ(*seen.begin(), 0);
        if (depth == 10) {
            EXPECT_GE(*seen.rbegin(), 4);
            EXPECT_LE(*seen.rbegin(), 9);
        } else {
            EXPECT_EQ(*seen.rbegin(), depth - 1);
            EXPECT_EQ(static_cast<int>(seen.size()), depth);
        }
    }
}

TEST(IvySimulation, OneBranchLevelMakesOnlyRootsEvenOnAZone) {
    IvyState state(9);
    IvyParams params;
    params.maxDepth = 1;
    const ObstacleList obstacles = middleZone();
    int clinging = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        const auto before = state.tips;
        ivyStep(state, kDt, params, obstacles, IvyAudio{0.0, frame % 30 < 5 ? 0.9 : 0.0, 0.0});
        for (std::size_t i = 0; i < state.tips.size(); ++i) {
            const IvyTip& tip = state.tips[i];
            if (!tip.alive) continue;
            EXPECT_EQ(tip.depth, 0);
            if (!before[i].alive) {
                EXPECT_EQ(tip.lastY, 1.02); // no side shoot
            }
            if (tip.wall >= 0) ++clinging;
        }
    }
    EXPECT_GT(clinging, 0); // the sprouting tries happened and made nothing
}

TEST(IvySimulation, ClingsToAZoneCreepsUpItsSidesSproutsAndLetsGo) {
    IvyState state(21);
    const ObstacleList obstacles = middleZone();
    const auto& segs = obstacles.segments;
    int caught = 0, climbing = 0, sprouts = 0, letGo = 0;
    std::array<bool, kMaxIvyTips> climbingFromCatch{};
    for (int frame = 0; frame < 60 * 90; ++frame) {
        const auto before = state.tips;
        ivyStep(state, kDt, IvyParams{}, obstacles, IvyAudio{});
        for (std::size_t i = 0; i < state.tips.size(); ++i) {
            const IvyTip& was = before[i];
            const IvyTip& tip = state.tips[i];
            if (!was.alive && tip.alive && tip.depth > 0) {
                // A shoot born on the outline points away from the zone.
                for (const auto& seg : segs) {
                    if (!seg.isZone()) continue;
                    const double along = (tip.x - seg.ax) * seg.tx + (tip.y - seg.ay) * seg.ty;
                    if (along < 0.0 || along > seg.len || std::abs(offset(seg, tip.x, tip.y) - 0.004) > 1e-9) continue;
                    ++sprouts;
                    EXPECT_GT(std::cos(tip.heading) * seg.nx + std::sin(tip.heading) * seg.ny, std::cos(0.36));
                    break;
                }
            }
            if (!was.alive || !tip.alive) continue;
            if (was.wall < 0 && tip.wall >= 0 && segs[static_cast<std::size_t>(tip.wall)].isZone()) {
                ++caught;
                const ObstacleSegment& seg = segs[static_cast<std::size_t>(tip.wall)];
                // Caught by a steep side, it sets off upwards.
                if (std::abs(seg.ty) > 0.2) {
                    EXPECT_LT(seg.ty * tip.wallDir, 0.0);
                }
                climbingFromCatch[i] = std::abs(seg.ty) > 0.2;
            }
            if (was.wall >= 0 && segs[static_cast<std::size_t>(was.wall)].isZone() && tip.wall < 0) {
                ++letGo;
            }
            if (was.wall >= 0 && tip.wall >= 0) {
                const ObstacleSegment& seg = segs[static_cast<std::size_t>(tip.wall)];
                // It rides the outline (or a side edge) 0.004 outside, heading along it.
                EXPECT_NEAR(offset(seg, tip.x, tip.y), 0.004, 1e-9);
                EXPECT_NEAR(std::cos(tip.heading), seg.tx * tip.wallDir, 1e-9);
                EXPECT_NEAR(std::sin(tip.heading), seg.ty * tip.wallDir, 1e-9);
                if (was.wall != tip.wall) climbingFromCatch[i] = false;
                if (seg.isZone() && climbingFromCatch[i]) {
                    ++climbing;
                    EXPECT_LT(tip.y, was.y);
                }
            }
            if (tip.wall < 0) climbingFromCatch[i] = false;
        }
    }
    EXPECT_GE(caught, 50);
    EXPECT_GE(climbing, 300);
    EXPECT_GE(sprouts, 20);
    EXPECT_GE(letGo, 20);
}

// A root tip just outside the left edge, heading back inwards.
IvyTip& strayPastTheLeftEdge(IvyState& state) {
    IvyTip& tip = state.tips[0];
    tip.alive = true;
    tip.x = -0.01;
    tip.y = 0.5;
    tip.lastX = tip.x;
    tip.lastY = tip.y;
    tip.heading = 0.0;
    tip.width = 0.004;
    tip.depth = 0;
    tip.maxLength = 5.0;
    return tip;
}

TEST(IvySimulation, ATipStrayingPastASideEdgeIsCaughtAndClimbsIt) {
    IvyState state(2);
    const ObstacleList obstacles = edgesOnly();
    strayPastTheLeftEdge(state);
    ivyStep(state, kDt, IvyParams{}, obstacles, IvyAudio{});
    ASSERT_EQ(state.tips[0].wall, 0); // the left edge, first in the list
    EXPECT_EQ(state.tips[0].wallDir, -1.0);
    double y = state.tips[0].y;
    for (int frame = 0; frame < 30; ++frame) {
        ivyStep(state, kDt, IvyParams{}, obstacles, IvyAudio{});
        if (state.tips[0].wall != 0) break; // it may let go
        EXPECT_DOUBLE_EQ(state.tips[0].x, -0.004);
        EXPECT_LT(state.tips[0].y, y);
        y = state.tips[0].y;
    }
}

// A rebuilt list renumbers the segments whenever anything in it changes. A
// tip clinging to a segment the new list still holds unchanged creeps on
// along it, wherever its index went (a corner of another surface dragged,
// an unrelated zone switched on or off); one whose segment changed or went
// lets go and stays where it is for that step, instead of jumping onto
// whatever segment now has its index.
TEST(IvySimulation, AClingingTipKeepsItsSegmentAcrossARebuildWhileItIsUnchanged) {
    const MaskShape own = RectShape{0.5, 0.5, 0.4, 0.2, 0.0}; // its left side at x 0.3, from y 0.6 up to 0.4
    const MaskShape other = RectShape{0.15, 0.2, 0.1, 0.1, 0.0};
    struct Case {
        const char* name;
        std::vector<MaskShape> before, after;
        bool kept;
    };
    const Case cases[] = {
        {"an unrelated zone added first", {own}, {other, own}, true},
        {"an unrelated zone switched off", {other, own}, {own}, true},
        {"the same zones, a new list", {own}, {own}, true},
        {"its own zone moved down", {own}, {RectShape{0.5, 0.55, 0.4, 0.2, 0.0}}, false},
        {"its own zone gone", {own}, {other}, false},
    };
    // The left side of the last zone in the list.
    const auto leftSide = [](const ObstacleList& list) {
        int found = -1;
        for (std::size_t i = 0; i < list.segments.size(); ++i) {
            const auto& seg = list.segments[i];
            if (seg.isZone() && seg.nx < -0.9) found = static_cast<int>(i);
        }
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObstacleList before = obstaclesFor(c.before);
        const ObstacleList after = obstaclesFor(c.after);
        const int side = leftSide(before);
        ASSERT_GE(side, 0);
        const ObstacleSegment& seg = before.segments[static_cast<std::size_t>(side)];
        IvyState state(2);
        IvyTip& tip = state.tips[0];
        tip.alive = true;
        tip.width = 0.004;
        tip.maxLength = 5.0;
        tip.wall = side;
        tip.wallDir = seg.ty < 0.0 ? 1.0 : -1.0; // upwards
        tip.wallS = 0.5 * seg.len;
        tip.x = seg.ax + seg.tx * tip.wallS + seg.nx * 0.004;
        tip.y = seg.ay + seg.ty * tip.wallS + seg.ny * 0.004;
        tip.lastX = tip.x;
        tip.lastY = tip.y;
        state.anchors.adopt(before);
        ivyStep(state, kDt, IvyParams{}, before, IvyAudio{});
        ASSERT_EQ(tip.wall, side);
        const IvyTip clinging = tip;
        ivyStep(state, kDt, IvyParams{}, after, IvyAudio{});
        if (c.kept) {
            ASSERT_GE(tip.wall, 0) << "let go";
            EXPECT_EQ(tip.wall, leftSide(after));
            EXPECT_DOUBLE_EQ(tip.x, clinging.x);
            EXPECT_LT(tip.y, clinging.y) << "creeps on upwards";
        } else {
            EXPECT_EQ(tip.wall, -1);
            EXPECT_EQ(tip.x, clinging.x);
            EXPECT_EQ(tip.y, clinging.y);
        }
    }
}

// A tip climbing a side edge goes on climbing it when a zone is added: the
// edges come after the zones in the list, so the edge's index moved.
TEST(IvySimulation, AClimbingTipKeepsItsEdgeWhenAZoneIsAdded) {
    IvyState state(2);
    IvyTip& tip = strayPastTheLeftEdge(state);
    ivyStep(state, kDt, IvyParams{}, edgesOnly(), IvyAudio{});
    ASSERT_EQ(tip.wall, 0);
    const double y = tip.y;
    const ObstacleList after = obstaclesFor({RectShape{0.5, 0.5, 0.2, 0.2, 0.0}}); // segment 0 is now a zone's
    ivyStep(state, kDt, IvyParams{}, after, IvyAudio{});
    ASSERT_GE(tip.wall, 0);
    EXPECT_FALSE(after.segments[static_cast<std::size_t>(tip.wall)].isZone());
    EXPECT_DOUBLE_EQ(tip.x, -0.004);
    EXPECT_LT(tip.y, y);
}

TEST(IvySimulation, LeavesZeroGrowsNoLeavesAtAll) {
    const ObstacleList obstacles = middleZone();
    IvyParams none;
    none.leaves = 0.0;
    IvyParams full;
    full.leaves = 1.0;
    IvyState bare(4);
    IvyState leafy(4);
    int deaths = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        const IvyAudio audio{0.3, 0.0, 1.0}; // treble favours leaves
        const auto before = bare.tips;
        ivyStep(bare, kDt, none, obstacles, audio);
        ivyStep(leafy, kDt, full, obstacles, audio);
        for (std::size_t i = 0; i < bare.tips.size(); ++i) deaths += before[i].alive && !bare.tips[i].alive ? 1 : 0;
        ASSERT_EQ(bare.leafCount, 0);
    }
    EXPECT_GT(deaths, 100); // stems ended, and left no leaf either
    EXPECT_GT(leafy.leafCount, 100);
}

TEST(IvySimulation, StemsEndWithALeaf) {
    IvyState state(8);
    IvyParams params;
    params.leaves = 1.0;
    IvyTip& tip = state.tips[0];
    tip.alive = true;
    tip.x = 0.5;
    tip.y = 0.5;
    tip.lastX = 0.5;
    tip.lastY = 0.5;
    tip.heading = -kPi / 2.0;
    tip.width = 0.004;
    tip.maxLength = 0.0001; // reached at the first step
    tip.hue = 0.3;
    state.rootTimer = 100.0;
    ivyStep(state, kDt, params, edgesOnly(), IvyAudio{});
    EXPECT_FALSE(state.tips[0].alive);
    ASSERT_EQ(state.leafCount, 1);
    const IvyLeaf& leaf = state.leaves[0];
    EXPECT_DOUBLE_EQ(leaf.x, state.tips[0].x);
    EXPECT_DOUBLE_EQ(leaf.y, state.tips[0].y);
    EXPECT_NEAR(std::hypot(leaf.dx, leaf.dy), 1.0, 1e-12);
    // (0.02 + 0.026 r) x (0.6 + 0.4 min(1, width / 0.004)) x (0.7 + 0.6 L).
    EXPECT_GE(leaf.size, 0.02 * 1.0 * 1.3 * 0.99);
    EXPECT_LE(leaf.size, 0.046 * 1.0 * 1.3);
    EXPECT_GE(leaf.hue, 0.4);
    EXPECT_LT(leaf.hue, 0.46);
    EXPECT_EQ(leaf.birth, state.t);
}

TEST(IvySimulation, PiecesAndLeavesOlderThan22SecondsAreDropped) {
    IvyState state(6);
    state.rootTimer = 100.0;
    // Ring heads near the end so that the oldest entries wrap around.
    state.pieceHead = 3;
    state.pieceCount = 10;
    for (int k = 0; k < 10; ++k) {
        state.pieces[static_cast<std::size_t>((3 - 10 + k + kMaxIvyPieces) % kMaxIvyPieces)].birth = 5.0 + k;
    }
    state.leafHead = 2;
    state.leafCount = 4;
    for (int k = 0; k < 4; ++k) state.leaves[static_cast<std::size_t>((2 - 4 + k + kMaxIvyLeaves) % kMaxIvyLeaves)].birth = 7.0 + k;
    state.t = 30.5;
    ivyStep(state, 0.01, IvyParams{}, edgesOnly(), IvyAudio{}); // t = 30.51: births before 8.51 go
    EXPECT_EQ(state.pieceCount, 6);
    EXPECT_EQ(state.pieceHead, 3);
    EXPECT_EQ(state.pieces[static_cast<std::size_t>((3 - 6 + kMaxIvyPieces) % kMaxIvyPieces)].birth, 9.0);
    EXPECT_EQ(state.leafCount, 2);
    EXPECT_EQ(state.leaves[static_cast<std::size_t>((2 - 2 + kMaxIvyLeaves) % kMaxIvyLeaves)].birth, 9.0);
}

TEST(IvySimulation, PackWritesPiecesOldestFirstThenGrowingLeaves) {
    IvyState state(1);
    state.t = 40.0;
    // Two pieces across the ring's end: slot 1499 (older) then slot 0.
    state.pieceHead = 1;
    state.pieceCount = 2;
    state.pieces[1499] = {0.1, 0.2, 0.3, 0.4, 0.005, 0.004, 20.0, 0.31}; // age 20: fade 0.5
    state.pieces[0] = {0.5, 0.6, 0.7, 0.8, 0.003, 0.002, 39.65, 0.29};   // age 0.35: glowing
    state.leafHead = 1;
    state.leafCount = 1;
    state.leaves[0] = {0.25, 0.75, 0.6, -0.8, 0.04, 39.75, 0.45}; // age 0.25: three quarters grown

    std::vector<float> buffer(kIvyBufferFloats, 7.0f);
    ivyPack(state, buffer);
    const ElementFields expected[] = {
        // ax, ay, bx, by, wa, wb, opacity, hue, kind, 0, 0, 0
        {0.1, 0.2, 0.3, 0.4, 0.005, 0.004, 0.5 * 0.55, 0.31, 0, 0, 0, 0},
        {0.5, 0.6, 0.7, 0.8, 0.003, 0.002, 0.55 + 1.2 * 0.5, 0.29, 0, 0, 0, 0},
        // grown = 0.04 x (1 - 0.5^2) = 0.03
        {0.25, 0.75, 0.25 + 0.6 * 0.03, 0.75 - 0.8 * 0.03, 0.34 * 0.03, 0.34 * 0.03, 0.7 + (1 - 0.25 / 0.8), 0.45, 1,
         0, 0, 0},
    };
    expectElements(buffer, expected);
}

TEST(IvySimulation, LeafOpacityAndSizeFollowTheirAge) {
    IvyState state(1);
    state.t = 100.0;
    state.leafHead = 4;
    state.leafCount = 4;
    const double ages[4] = {0.0, 0.6, 19.0, 23.0};
    for (std::size_t k = 0; k < 4; ++k) state.leaves[k] = {0.5, 0.5, 1.0, 0.0, 0.05, 100.0 - ages[k], 0.4};
    std::vector<float> buffer(kIvyBufferFloats, 0.0f);
    ivyPack(state, buffer);
    ASSERT_EQ(buffer[0], 4.0f);
    // Age 0: no size yet, full glow.
    EXPECT_NEAR(element(buffer, 0, 2), 0.5, 1e-7);
    EXPECT_NEAR(element(buffer, 0, 4), 0.0, 1e-7);
    EXPECT_NEAR(element(buffer, 0, 6), 1.7, 1e-6);
    // Age 0.6: grown, the glow nearly gone.
    EXPECT_NEAR(element(buffer, 1, 2), 0.55, 1e-6);
    EXPECT_NEAR(element(buffer, 1, 5), 0.34 * 0.05, 1e-7);
    EXPECT_NEAR(element(buffer, 1, 6), 0.7 + 0.25, 1e-6);
    // Age 19: fading, a quarter of the way.
    EXPECT_NEAR(element(buffer, 2, 6), 0.75 * 0.7, 1e-6);
    // Age 23 (not yet dropped by a step): faded out.
    EXPECT_NEAR(element(buffer, 3, 6), 0.0, 1e-7);
}

TEST(IvySimulation, PiecesRecordTheStemAsItGrows) {
    IvyState state(13);
    const ObstacleList obstacles = edgesOnly();
    for (int frame = 0; frame < 60 * 10; ++frame) ivyStep(state, kDt, IvyParams{}, obstacles, IvyAudio{});
    ASSERT_GT(state.pieceCount, 50);
    for (int k = 0; k < state.pieceCount; ++k) {
        const IvyPiece& p = state.pieces[static_cast<std::size_t>(k)];
        EXPECT_GE(p.widthA, 0.0011);
        EXPECT_LE(p.widthA, 0.0052);
        EXPECT_LE(p.widthB, p.widthA);
        EXPECT_GE(p.widthB, 0.5 * p.widthA - 1e-12);
        EXPECT_GE(std::hypot(p.bx - p.ax, p.by - p.ay), 0.005); // about 0.014 of stem
    }
}

TEST(IvySimulation, SameSeedSameGrowth) {
    const ObstacleList obstacles = middleZone();
    const auto step = [&](IvyState& s, int frame) {
        ivyStep(s, kDt, IvyParams{}, obstacles, IvyAudio{0.5 * (frame % 20 == 0), 0.7 * (frame % 45 == 0), 0.2});
    };
    expectSeedDecides<IvyState>(42, 600, kIvyBufferFloats, step, ivyPack);
}

} // namespace
} // namespace velmora
