// Rain: falling, wind, the bottom and side edges, bouncing off and clinging
// to zones, running along their outlines, dripping from overhangs, the
// active drop count, bursts, and the packed buffer's layout.

#include "fractal/local/rain_simulation.hpp"

#include "simulation_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace velmora {
namespace {

using velmora::testing::edgesOnly;
using velmora::testing::kDt;
using velmora::testing::obstaclesFor;

// A wide block in the middle: top at y = 0.35, bottom at y = 0.55.
ObstacleList block() { return obstaclesFor({RectShape{0.5, 0.45, 0.5, 0.2, 0.0}}); }

// First zone segment whose normal is closest to (nx, ny).
int segmentFacing(const ObstacleList& list, double nx, double ny) {
    int best = -1;
    double bestDot = -2.0;
    for (std::size_t i = 0; i < list.segments.size(); ++i) {
        const auto& s = list.segments[i];
        if (!s.isZone()) continue;
        const double dot = s.nx * nx + s.ny * ny;
        if (dot > bestDot) {
            bestDot = dot;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int leftEdge(const ObstacleList& list) { return static_cast<int>(list.segments.size()) - 2; }
int rightEdge(const ObstacleList& list) { return static_cast<int>(list.segments.size()) - 1; }

int roundHalfUp(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// The states hold several thousand slots: keep them off the stack.
std::unique_ptr<RainState> rain(std::uint64_t seed) { return std::make_unique<RainState>(seed); }

// One frame; `each(k, before, after)` then sees every active drop as it was
// and as it is.
template <typename Each>
void stepWatchingDrops(RainState& state, const RainParams& params, const ObstacleList& list, const RainAudio& audio,
                       Each each) {
    const auto before = state.drops;
    rainStep(state, kDt, params, list, audio);
    for (int k = 0; k < params.drops; ++k) {
        each(k, before[static_cast<std::size_t>(k)], state.drops[static_cast<std::size_t>(k)]);
    }
}

void expectSameDrop(const RainDrop& a, const RainDrop& b, int k) {
    EXPECT_EQ(a.x, b.x) << k;
    EXPECT_EQ(a.y, b.y) << k;
    EXPECT_EQ(a.vx, b.vx) << k;
    EXPECT_EQ(a.vy, b.vy) << k;
    EXPECT_EQ(a.size, b.size) << k;
    EXPECT_EQ(a.wall, b.wall) << k;
}

TEST(RainState, StartsWithDropsScatteredOverTheSquareAndNoSplash) {
    const auto state = rain(1);
    double minSize = 9.0, maxSize = 0.0, meanY = 0.0;
    for (const RainDrop& d : state->drops) {
        EXPECT_GE(d.x, 0.0);
        EXPECT_LT(d.x, 1.0);
        EXPECT_GE(d.y, 0.0);
        EXPECT_LT(d.y, 1.0);
        EXPECT_EQ(d.vx, 0.0);
        EXPECT_EQ(d.vy, 0.2);
        EXPECT_EQ(d.wall, -1);
        minSize = std::min(minSize, d.size);
        maxSize = std::max(maxSize, d.size);
        meanY += d.y / kMaxDrops;
    }
    EXPECT_GE(minSize, 0.55);
    EXPECT_LT(maxSize, 1.7);
    EXPECT_GT(maxSize, 1.5); // a few big ones
    EXPECT_NEAR(meanY, 0.5, 0.05);
    for (const RainSplash& s : state->splashes) EXPECT_EQ(s.slife, 0.0);
}

// Without zones every drop falls and drifts; those reaching the bottom throw
// 3 + round(3 size) splashes from y = 1 and start again above the top.
// Drops past the active count are not touched.
TEST(RainWithoutZones, DropsFallDriftAndSplashOnTheBottomThenStartAgainAboveTheTop) {
    const auto state = rain(11);
    const auto initial = std::make_unique<RainState>(*state);
    const ObstacleList list = edgesOnly();
    const RainParams params; // 150 drops
    int restarts = 0;
    double drift = 0.0;
    for (int frame = 0; frame < 600; ++frame) {
        const int ring = state->nextSplash;
        int thrown = 0;
        stepWatchingDrops(*state, params, list, {}, [&](int k, const RainDrop& b, const RainDrop& d) {
            drift = std::max(drift, std::abs(d.vx));
            if (d.y < b.y) {
                ++restarts;
                EXPECT_GE(d.y, -0.35);
                EXPECT_LT(d.y, -0.05);
                EXPECT_GE(d.x, 0.0);
                EXPECT_LT(d.x, 1.0);
                EXPECT_GT(d.vy, 0.0);
                EXPECT_EQ(d.wall, -1);
                EXPECT_GE(b.y + b.vy * kDt * 1.5, 1.0) << "restarted far from the bottom";
                for (int c = 0; c < 3 + roundHalfUp(3.0 * b.size); ++c) {
                    const RainSplash& s = state->splashes[static_cast<std::size_t>((ring + thrown + c) % kMaxSplashes)];
                    EXPECT_GT(s.slife, 0.0);
                    EXPECT_NEAR(s.sy, 1.0, 0.03);
                    EXPECT_NEAR(s.sx, b.x, 0.03);
                    EXPECT_LE(s.ssize, 0.75 * b.size + 1e-9);
                }
                thrown += 3 + roundHalfUp(3.0 * b.size);
            } else {
                EXPECT_GE(d.y, b.y) << k;
                if (d.wall < 0) {
                    EXPECT_GE(d.x, 0.0);
                    EXPECT_LE(d.x, 1.0);
                }
            }
        });
        ASSERT_EQ(state->nextSplash, (ring + thrown) % kMaxSplashes) << "frame " << frame;
    }
    EXPECT_GT(restarts, 300);
    EXPECT_GT(drift, 0.02);
    for (int k = params.drops; k < kMaxDrops; ++k) {
        expectSameDrop(state->drops[static_cast<std::size_t>(k)], initial->drops[static_cast<std::size_t>(k)], k);
    }
}

TEST(RainWithoutZones, SplashesFallAndDieWhenTheirLifeRunsOutOrTheyLeave) {
    const auto state = rain(2);
    const ObstacleList list = edgesOnly();
    RainParams params;
    params.drops = 0;
    auto& s = state->splashes;
    s[0] = {0.5, 0.5, 0.0, 0.0, 0.5, 0.5, 1.0};  // lives on, falls
    s[1] = {0.5, 0.5, 0.0, 0.0, 0.01, 0.5, 1.0}; // its life runs out
    s[2] = {0.5, 1.015, 0.0, 1.0, 0.5, 0.5, 1.0}; // drops below 1.02
    s[3] = {1.015, 0.5, 1.0, 0.0, 0.5, 0.5, 1.0}; // leaves on the right
    s[4] = {-0.015, 0.5, -1.0, 0.0, 0.5, 0.5, 1.0}; // leaves on the left
    rainStep(*state, kDt, params, list, {});
    const double gravity = 1.6 * 2.2 * params.speed * 0.03;
    EXPECT_NEAR(s[0].slife, 0.5 - kDt, 1e-12);
    EXPECT_NEAR(s[0].svy, gravity * kDt, 1e-12);
    EXPECT_NEAR(s[0].sy, 0.5 + gravity * kDt * kDt, 1e-12);
    for (int i = 1; i < 5; ++i) EXPECT_LE(s[static_cast<std::size_t>(i)].slife, 0.0) << i;
}

// The side edges hold a drop pushed against them: clamped, no sideways
// speed. They catch it only from outside, when it comes back inwards by at
// least a fifth of its radius in one step: it then bounces back onto the
// edge, or runs down it when the trickle lets drops cling.
TEST(RainEdges, SideEdgesHoldDropsAndCatchThemWhenTheyComeBack) {
    const ObstacleList list = edgesOnly();
    struct Case {
        double x, vx;   // at the start of the step
        double trickle;
        double heldX;   // where it ends when it does not cling
        bool clings;
        int edge;       // 0 left, 1 right
    };
    const Case cases[] = {
        {0.003, -0.6, 0.0, 0.0, false, 0}, // pushed out on the left: held
        {0.997, 0.6, 0.0, 1.0, false, 1},  // pushed out on the right: held
        {0.0, 0.5, 0.0, 0.0, false, 0},    // coming back from the left edge: bounces onto it
        {1.0, -0.5, 0.0, 1.0, false, 1},
        {0.0, 0.5, 0.72, 0.0, true, 0},    // coming back with a trickle: runs down the edge
        {1.0, -0.5, 0.72, 1.0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " vx " << c.vx << " trickle " << c.trickle);
        const auto state = rain(4);
        RainParams params;
        params.drops = 1;
        params.trickle = c.trickle;
        RainDrop& d = state->drops[0];
        d.x = c.x;
        d.y = 0.5;
        d.vx = c.vx;
        d.vy = 0.3;
        d.size = 1.0;
        rainStep(*state, kDt, params, list, {});
        if (!c.clings) {
            EXPECT_EQ(d.wall, -1);
            EXPECT_EQ(d.x, c.heldX);
            EXPECT_EQ(d.vx, 0.0);
            continue;
        }
        EXPECT_EQ(d.wall, c.edge == 0 ? leftEdge(list) : rightEdge(list));
        // Down the edge until it runs off its end at the bottom.
        double lastY = d.y;
        for (int frame = 0; frame < 600; ++frame) {
            rainStep(*state, kDt, params, list, {});
            if (d.wall < 0) break;
            EXPECT_NEAR(d.x, c.edge == 0 ? -0.006 * d.size : 1.0 + 0.006 * d.size, 1e-12);
            EXPECT_GE(d.y, lastY);
            lastY = d.y;
        }
        EXPECT_EQ(d.wall, -1);
        EXPECT_LT(d.y, 0.0); // splashed at the bottom and started again
    }
}

// A strong wind throws drops against the sides again and again: with no
// trickle none ever leaves the square, and some are held on its edges.
TEST(RainEdges, StrongWindNeverBlowsDropsOutOfTheSquare) {
    const auto state = rain(5);
    const ObstacleList list = edgesOnly();
    RainParams params;
    params.drops = 300;
    params.trickle = 0.0;
    const RainAudio audio{8.0, 0.0};
    int held = 0;
    for (int frame = 0; frame < 600; ++frame) {
        rainStep(*state, kDt, params, list, audio);
        for (int k = 0; k < params.drops; ++k) {
            const RainDrop& d = state->drops[static_cast<std::size_t>(k)];
            ASSERT_GE(d.x, 0.0);
            ASSERT_LE(d.x, 1.0);
            ASSERT_EQ(d.wall, -1);
            if ((d.x == 0.0 || d.x == 1.0) && d.vx == 0.0) ++held;
        }
    }
    EXPECT_GT(held, 0);
}

// A row of drops just above the block's top, falling onto it. With no
// trickle (up to 0.03) every one bounces with the restitution given by the
// "bounce" setting; from 0.72 every one clings to the top.
TEST(RainZones, TrickleDecidesBetweenBouncingAndClinging) {
    const ObstacleList list = block();
    const int top = segmentFacing(list, 0.0, -1.0);
    ASSERT_GE(top, 0);
    ASSERT_NEAR(list.segments[static_cast<std::size_t>(top)].ay, 0.35, 1e-12);
    struct Case {
        double trickle, bounce, restitution;
        bool clings;
    };
    const Case cases[] = {
        {0.0, 5.0, 0.625, false}, {0.03, 5.0, 0.625, false}, {-1.0, 5.0, 0.625, false},
        {0.0, 0.0, 0.3, false},   {0.0, 30.0, 0.95, false},  {0.72, 5.0, 0.0, true},
        {1.0, 5.0, 0.0, true},    {3.0, 5.0, 0.0, true},
    };
    constexpr int kRow = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "trickle " << c.trickle << " bounce " << c.bounce);
        const auto state = rain(6);
        RainParams params;
        params.drops = kRow;
        params.trickle = c.trickle;
        params.bounce = c.bounce;
        for (int k = 0; k < kRow; ++k) {
            RainDrop& d = state->drops[static_cast<std::size_t>(k)];
            d.x = 0.27 + 0.0115 * k;
            d.y = 0.346;
            d.vx = 0.0;
            d.vy = 0.6;
            d.size = 0.6 + 0.025 * k;
        }
        const int ring = state->nextSplash;
        rainStep(*state, kDt, params, list, {});
        const double gravity = 2.2 * params.speed * 0.03;
        int thrown = 0;
        for (int k = 0; k < kRow; ++k) {
            const RainDrop& d = state->drops[static_cast<std::size_t>(k)];
            const double vyIn = 0.6 + gravity * (0.6 + 0.5 * d.size) * kDt;
            if (c.clings) {
                EXPECT_EQ(d.wall, top) << k;
                // Half the speed along the top, which was only the wind's.
                EXPECT_LT(std::abs(d.wallV), 0.002) << k;
                EXPECT_NEAR(d.vx, list.segments[static_cast<std::size_t>(top)].tx * d.wallV, 1e-12) << k;
                EXPECT_NEAR(d.vy, 0.0, 1e-12) << k;
                thrown += 2; // a hard hit: -vn > 0.8 b
            } else {
                EXPECT_EQ(d.wall, -1) << k;
                EXPECT_NEAR(d.vy, -c.restitution * vyIn, 1e-12) << k;
                EXPECT_NEAR(d.y, 0.35 - 0.006 * d.size, 1e-12) << k; // pushed out to its radius
                thrown += 2 + roundHalfUp(2.0 * d.size);
            }
        }
        EXPECT_EQ(state->nextSplash, (ring + thrown) % kMaxSplashes);
    }
}

struct ContactCounts {
    int zoneClings = 0; // falling drops that took hold of a zone
    int edgeClings = 0;
    int bounces = 0;    // falling drops that went upwards
    int clingingFrames = 0;
};

ContactCounts rainOnZones(double trickle) {
    const ObstacleList list = obstaclesFor({RectShape{0.45, 0.4, 0.4, 0.12, 0.3}, CircleShape{0.7, 0.75, 0.1}});
    const auto state = rain(7);
    RainParams params;
    params.drops = 300;
    params.trickle = trickle;
    ContactCounts counts;
    for (int frame = 0; frame < 900; ++frame) {
        stepWatchingDrops(*state, params, list, {}, [&](int, const RainDrop& b, const RainDrop& d) {
            if (d.wall >= 0) ++counts.clingingFrames;
            if (b.wall >= 0 && d.wall == b.wall) {
                // Running along its segment, beside it by its radius (from the
                // step after it took hold).
                const auto& s = list.segments[static_cast<std::size_t>(d.wall)];
                EXPECT_NEAR((d.x - s.ax) * s.nx + (d.y - s.ay) * s.ny, 0.006 * d.size, 1e-9);
            }
            if (b.wall >= 0) return;
            if (d.wall >= 0) {
                (list.segments[static_cast<std::size_t>(d.wall)].isZone() ? counts.zoneClings : counts.edgeClings)++;
            } else if (b.vy >= 0.0 && d.vy < 0.0) { // gravity alone never turns a drop upwards
                ++counts.bounces;
            }
        });
    }
    return counts;
}

TEST(RainZones, WithoutTrickleEveryDropBouncesAndNoneEverClings) {
    const ContactCounts counts = rainOnZones(0.0);
    EXPECT_EQ(counts.clingingFrames, 0);
    EXPECT_GT(counts.bounces, 100);
}

TEST(RainZones, WithStrongTrickleEveryHittingDropClings) {
    const ContactCounts counts = rainOnZones(0.72);
    EXPECT_EQ(counts.bounces, 0);
    EXPECT_GT(counts.zoneClings, 100);
    EXPECT_GT(counts.clingingFrames, 10 * counts.zoneClings); // they stay a while
}

// A drop clinging to the flat top wanders to an end, runs down the side,
// turns under the block, hangs there swelling and drips off.
TEST(RainZones, ClingingDropRunsAlongTheOutlineAndDripsFromTheUnderside) {
    const ObstacleList list = block();
    const int top = segmentFacing(list, 0.0, -1.0);
    const int bottom = segmentFacing(list, 0.0, 1.0);
    const auto state = rain(8);
    RainParams params;
    params.drops = 1;
    params.trickle = 0.72;
    RainDrop& d = state->drops[0];
    d.wall = top;
    d.wallS = 0.2;
    d.wallV = 0.0;
    d.size = 0.8;
    state->anchors.adopt(list);
    enum Stage { OnTop, OnSide, Under, Fallen };
    Stage stage = OnTop;
    double lastY = 0.0;
    for (int frame = 0; frame < 1200 && stage != Fallen; ++frame) {
        rainStep(*state, kDt, params, list, {});
        if (d.wall < 0) {
            ASSERT_EQ(stage, Under) << "let go before reaching the underside";
            EXPECT_GT(d.y, 0.55);
            EXPECT_GT(d.vy, 0.03);
            EXPECT_GE(d.size, 1.5);
            EXPECT_LE(d.size, 2.3);
            stage = Fallen;
        } else if (d.wall == top) {
            ASSERT_EQ(stage, OnTop);
            EXPECT_NEAR(d.y, 0.35 - 0.006 * d.size, 1e-12);
        } else if (d.wall == bottom) {
            if (stage != Under) lastY = d.y;
            ASSERT_NE(stage, OnTop);
            stage = Under;
            EXPECT_NEAR(d.y, 0.55 + 0.006 * d.size, 1e-12);
        } else {
            ASSERT_NE(stage, Under);
            if (stage == OnTop) lastY = d.y;
            stage = OnSide;
            EXPECT_GE(d.y, lastY);
            lastY = d.y;
        }
    }
    EXPECT_EQ(stage, Fallen);
}

// Drops hanging under the block do not move, swell by 0.5 a second, and
// drip off once past 1.5 by chance, at 2.3 for sure.
TEST(RainZones, DropsUnderAnOverhangSwellAndDrip) {
    const ObstacleList list = block();
    const int bottom = segmentFacing(list, 0.0, 1.0);
    const auto& under = list.segments[static_cast<std::size_t>(bottom)];
    ASSERT_GT(under.ny, 0.6);
    const auto state = rain(9);
    RainParams params;
    params.drops = 12;
    params.trickle = 0.72;
    for (int k = 0; k < params.drops; ++k) {
        RainDrop& d = state->drops[static_cast<std::size_t>(k)];
        d.wall = bottom;
        d.wallS = 0.03 + 0.035 * k;
        d.wallV = 0.0;
        d.size = 1.0;
    }
    state->anchors.adopt(list);
    std::vector<double> dripSize(static_cast<std::size_t>(params.drops), 0.0);
    for (int frame = 0; frame < 200; ++frame) {
        stepWatchingDrops(*state, params, list, {}, [&](int k, const RainDrop& b, const RainDrop& d) {
            if (dripSize[static_cast<std::size_t>(k)] > 0.0) return; // gone; may land on the top later
            EXPECT_NEAR(d.size, std::min(2.3, b.size + 0.5 * kDt), 1e-12);
            if (d.wall >= 0) {
                EXPECT_NEAR(d.x, under.ax + under.tx * b.wallS, 1e-12);
                EXPECT_NEAR(d.y, 0.55 + 0.006 * d.size, 1e-12);
                EXPECT_EQ(d.vx, 0.0);
                EXPECT_EQ(d.vy, 0.0);
            } else {
                dripSize[static_cast<std::size_t>(k)] = d.size;
                EXPECT_GT(d.vy, 0.03); // let go at 0.03, then gravity
            }
        });
    }
    int early = 0;
    for (const double size : dripSize) {
        EXPECT_GT(size, 1.5);
        EXPECT_LE(size, 2.3);
        if (size < 2.3) ++early;
    }
    EXPECT_GT(early, 0);
}

// A clinging drop lets go when the trickle drops to 0.03 or when its
// segment is gone from the list.
TEST(RainZones, ClingingDropLetsGoWithoutTrickleOrSegment) {
    const ObstacleList withBlock = block();
    const ObstacleList without = edgesOnly();
    const int top = segmentFacing(withBlock, 0.0, -1.0);
    struct Case {
        double trickle;
        const ObstacleList* list;
    };
    const Case cases[] = {{0.03, &withBlock}, {0.0, &withBlock}};
    for (const Case& c : cases) {
        const auto state = rain(10);
        RainParams params;
        params.drops = 1;
        params.trickle = c.trickle;
        RainDrop& d = state->drops[0];
        d.wall = top;
        d.wallS = 0.25;
        d.x = 0.5;
        d.y = 0.35 - 0.006;
        state->anchors.adopt(*c.list);
        rainStep(*state, kDt, params, *c.list, {});
        EXPECT_EQ(d.wall, -1) << c.trickle;
    }
    // The zone list shrank to the two edges: index 5 no longer exists.
    const auto state = rain(10);
    RainParams params;
    params.drops = 1;
    RainDrop& d = state->drops[0];
    d.wall = 5;
    d.x = 0.5;
    d.y = 0.3;
    d.vx = 0.0;
    d.vy = 0.0;
    rainStep(*state, kDt, params, without, {});
    EXPECT_EQ(d.wall, -1);
    EXPECT_GT(d.y, 0.3);
}

// A new list renumbers the segments whenever anything in it changes. A drop
// clinging to a segment that the new list still holds unchanged stays on it,
// wherever its index went (a corner of another surface dragged, an unrelated
// zone switched on or off); one whose segment changed or went lets go where
// it is, never finding itself on whatever segment took its old index.
TEST(RainZones, AClingingDropKeepsItsSegmentAcrossARebuildWhileItIsUnchanged) {
    const MaskShape own = RectShape{0.7, 0.3, 0.2, 0.2, 0.0};   // its top at y 0.2
    const MaskShape other = RectShape{0.3, 0.45, 0.2, 0.2, 0.0};
    const MaskShape third = RectShape{0.5, 0.85, 0.2, 0.1, 0.0};
    struct Case {
        const char* name;
        std::vector<MaskShape> after;
        bool kept;
    };
    const Case cases[] = {
        {"the same zones, a new list", {other, own}, true},
        {"the zones in the other order", {own, other}, true},
        {"an unrelated zone switched off", {own}, true},
        {"an unrelated zone added first", {third, other, own}, true},
        {"its own zone moved down", {other, RectShape{0.7, 0.35, 0.2, 0.2, 0.0}}, false},
        {"its own zone gone", {other}, false},
    };
    const ObstacleList before = obstaclesFor({other, own});
    int top = -1;
    for (int i = 4; i < 8; ++i) {
        if (before.segments[static_cast<std::size_t>(i)].ny < -0.9) top = i;
    }
    ASSERT_GE(top, 0);
    const ObstacleSegment topSegment = before.segments[static_cast<std::size_t>(top)];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObstacleList after = obstaclesFor(c.after);
        const auto state = rain(21);
        RainParams params;
        params.drops = 1;
        params.trickle = 0.72;
        RainDrop& d = state->drops[0];
        d.wall = top;
        d.wallS = 0.1;
        d.wallV = 0.0;
        state->anchors.adopt(before);
        rainStep(*state, kDt, params, before, {});
        ASSERT_EQ(d.wall, top);
        const double x = d.x, y = d.y;
        rainStep(*state, kDt, params, after, {});
        EXPECT_NEAR(d.x, x, 0.01) << "it goes on from where it was";
        if (c.kept) {
            ASSERT_GE(d.wall, 0) << "let go";
            const ObstacleSegment& now = after.segments[static_cast<std::size_t>(d.wall)];
            EXPECT_EQ(now.ay, topSegment.ay);
            EXPECT_EQ(now.ax, topSegment.ax);
            EXPECT_NEAR(d.y, y, 1e-9) << "still resting on the top";
        } else {
            EXPECT_EQ(d.wall, -1);
        }
    }
}

// A fast drop on a finely cut outline (a circle of 64 segments, each about
// 0.005 long) passes several segments in a step and stays on the outline.
TEST(RainZones, FastClingingDropFollowsAFinelyCutOutline) {
    const double cx = 0.5, cy = 0.5, r = 0.05;
    const ObstacleList list = obstaclesFor({CircleShape{cx, cy, r}});
    const auto state = rain(22);
    RainParams params;
    params.drops = 1;
    params.trickle = 1.0;
    params.speed = 50.0;
    RainDrop& d = state->drops[0];
    // On the right flank, going down.
    int flank = -1;
    for (std::size_t i = 0; i < list.segments.size(); ++i) {
        const auto& seg = list.segments[i];
        if (seg.isZone() && seg.nx > 0.9 && seg.ty > 0.0) flank = static_cast<int>(i);
    }
    ASSERT_GE(flank, 0);
    d.wall = flank;
    d.wallS = 0.0;
    d.wallV = 1.5;
    d.size = 1.0;
    state->anchors.adopt(list);
    int clinging = 0;
    for (int frame = 0; frame < 30 && d.wall >= 0; ++frame) {
        rainStep(*state, 0.05, params, list, {});
        if (d.wall < 0) break;
        ++clinging;
        const double off = std::hypot(d.x - cx, d.y - cy) - r;
        EXPECT_GE(off, 0.0) << frame;
        EXPECT_LE(off, 0.006 * d.size + 1e-3) << frame << ": drifted off the outline";
    }
    EXPECT_GT(clinging, 1);
}

// Raising the count from 150 to 300 brings in drops 150-299 where they were
// left: their starting places the first time, untouched while inactive.
TEST(RainDropCount, RaisedCountBringsInDropsWhereTheyWereLeft) {
    const auto state = rain(12);
    const auto initial = std::make_unique<RainState>(*state);
    const ObstacleList list = edgesOnly();
    RainParams few;
    few.drops = 150;
    RainParams many;
    many.drops = 300;
    for (int frame = 0; frame < 120; ++frame) rainStep(*state, kDt, few, list, {});
    for (int k = 150; k < 300; ++k) {
        expectSameDrop(state->drops[static_cast<std::size_t>(k)], initial->drops[static_cast<std::size_t>(k)], k);
    }

    auto checkContinuesFrom = [&](const std::array<RainDrop, kMaxDrops>& from) {
        for (int k = 150; k < 300; ++k) {
            const RainDrop& was = from[static_cast<std::size_t>(k)];
            const RainDrop& d = state->drops[static_cast<std::size_t>(k)];
            if (was.y + was.vy * kDt * 2.0 >= 1.0) continue; // may have reached the bottom
            EXPECT_NEAR(d.x, was.x, 0.01) << k;
            EXPECT_GE(d.y, was.y) << k; // a drop running down an edge may be in a short stop
            EXPECT_LT(d.y, was.y + 0.05) << k;
        }
    };
    rainStep(*state, kDt, many, list, {});
    checkContinuesFrom(initial->drops);

    for (int frame = 0; frame < 30; ++frame) rainStep(*state, kDt, many, list, {});
    const auto left = state->drops;
    for (int frame = 0; frame < 60; ++frame) rainStep(*state, kDt, few, list, {});
    for (int k = 150; k < 300; ++k) {
        expectSameDrop(state->drops[static_cast<std::size_t>(k)], left[static_cast<std::size_t>(k)], k);
    }
    rainStep(*state, kDt, many, list, {});
    checkContinuesFrom(left);
}

// A burst above 0.02 throws drops that are past y = 0.15 back to just above
// the top.
TEST(RainBurst, BurstThrowsDropsBackToTheTop) {
    const ObstacleList list = edgesOnly();
    for (const double burst : {0.0, 0.02, 1.0}) {
        SCOPED_TRACE(burst);
        const auto state = rain(13);
        RainParams params;
        const RainAudio audio{1.0, burst};
        int thrown = 0;
        for (int frame = 0; frame < 60; ++frame) {
            stepWatchingDrops(*state, params, list, audio, [&](int, const RainDrop& b, const RainDrop& d) {
                if (d.y >= b.y || b.y > 0.8) return; // still falling, or maybe at the bottom
                ++thrown;
                EXPECT_GT(b.y, 0.15);
                EXPECT_GE(d.y, -0.12);
                EXPECT_LT(d.y, -0.02);
                EXPECT_LE(std::abs(d.vx), 0.05);
                EXPECT_GE(d.vy, 0.36 * 1.2 - 1e-12);
                EXPECT_LT(d.vy, 0.36 * 2.0);
            });
        }
        if (burst > 0.02) {
            EXPECT_GT(thrown, 100);
        } else {
            EXPECT_EQ(thrown, 0);
        }
    }
}

TEST(RainBurst, BurstSpeedsUpTheFall) {
    const ObstacleList list = edgesOnly();
    const auto calm = rain(14);
    const auto burst = std::make_unique<RainState>(*calm);
    RainParams params;
    params.drops = 1;
    calm->drops[0].y = burst->drops[0].y = 0.05; // nearer the top than 0.15: never thrown back
    rainStep(*calm, kDt, params, list, {});
    rainStep(*burst, kDt, params, list, RainAudio{1.0, 0.5});
    EXPECT_NEAR(burst->drops[0].vy - calm->drops[0].vy, 0.5 * 0.36 * 14.0 * kDt, 1e-12);
}

// The packed layout, field by field, on a small state.
TEST(RainPack, WritesHeaderDropsAndLiveSplashesAtTheirOffsets) {
    const auto state = rain(15);
    for (int k = 0; k < 3; ++k) {
        RainDrop& d = state->drops[static_cast<std::size_t>(k)];
        d.x = 0.1 * (k + 1);
        d.y = 0.2 * (k + 1);
        d.vx = -0.5 * k;
        d.vy = 0.25 * (k + 1);
        d.size = 0.75 + k;
        d.wall = k == 1 ? 0 : -1; // clinging to the first segment
    }
    state->drops[3].wall = 2; // inactive: not written
    state->splashes[5] = {0.3, 0.4, 0.5, -0.75, 0.25, 0.5, 1.0};
    state->splashes[9] = {0.6, 0.7, -0.25, 0.125, 0.0, 0.5, 0.5}; // dead
    state->splashes[639] = {0.9, 0.95, 1.0, 2.0, 0.125, 0.5, 0.75};

    std::vector<float> buffer(kRainBufferFloats, 7.0f);
    rainPack(*state, 3, buffer, 1.5);

    std::vector<float> expected(kRainBufferFloats, 0.0f);
    expected[0] = 3.0f;
    expected[1] = 0.0f;
    expected[2] = 2.0f;
    expected[3] = 1.5f;
    for (int k = 0; k < 3; ++k) {
        const RainDrop& d = state->drops[static_cast<std::size_t>(k)];
        const std::size_t o = 36 + 8 * static_cast<std::size_t>(k);
        expected[o + 0] = static_cast<float>(d.x);
        expected[o + 1] = static_cast<float>(d.y);
        expected[o + 2] = static_cast<float>(d.vx);
        expected[o + 3] = static_cast<float>(d.vy);
        expected[o + 4] = static_cast<float>(d.size);
        expected[o + 5] = k == 1 ? 2.0f : 0.0f;
        expected[o + 6] = 1.0f;
    }
    const float first[] = {0.3f, 0.4f, 0.5f, -0.75f, 1.0f, 1.0f, 0.5f, 0.0f};
    const float second[] = {0.9f, 0.95f, 1.0f, 2.0f, 0.75f, 1.0f, 0.25f, 0.0f};
    std::copy(std::begin(first), std::end(first), expected.begin() + 3876);
    std::copy(std::begin(second), std::end(second), expected.begin() + 3876 + 8);
    for (std::size_t i = 0; i < kRainBufferFloats; ++i) ASSERT_EQ(buffer[i], expected[i]) << "float " << i;
}

TEST(RainPack, EmptyStateGivesOnlyTheHeader) {
    const auto state = rain(16);
    std::vector<float> buffer(kRainBufferFloats, 7.0f);
    rainPack(*state, 0, buffer, 0.0);
    for (const float f : buffer) ASSERT_EQ(f, 0.0f);
    rainPack(*state, kMaxDrops, buffer, 2.0);
    EXPECT_EQ(buffer[0], 480.0f);
    EXPECT_EQ(buffer[3], 2.0f);
    EXPECT_EQ(buffer[36 + 8 * 479 + 6], 1.0f);
    EXPECT_EQ(buffer[3876], 0.0f);
}

} // namespace
} // namespace velmora
