// Waves: a drip's ring, its reflections from the edges and the zones,
// damping, blocked cells following the zones, the limits on sub-steps and
// timed drips, the music's impulses, and the packed buffer.

#include "fractal/local/ripple_simulation.hpp"

#include "simulation_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace velmora {
namespace {

using velmora::testing::edgesOnly;
using velmora::testing::kDt;
using velmora::testing::kPi;
using velmora::testing::obstaclesFor;

constexpr int W = kRippleGridW;
constexpr int H = kRippleGridH;

std::unique_ptr<RippleState> ripple(std::uint64_t seed = 1) { return std::make_unique<RippleState>(seed); }

std::size_t cell(int i, int j) { return static_cast<std::size_t>(j) * W + static_cast<std::size_t>(i); }

// Waves move, nothing drips by itself.
RippleParams calm() {
    RippleParams p;
    p.dripRate = 0.0;
    return p;
}

// Nothing moves either: only what a step adds shows.
RippleParams frozen() {
    RippleParams p = calm();
    p.speed = 0.0;
    return p;
}

double energy(const RippleState& s) {
    double e = 0.0;
    for (std::size_t c = 0; c < kRippleCells; ++c) e += double(s.h[c]) * s.h[c] + double(s.v[c]) * s.v[c];
    return e;
}

double totalHeight(const RippleState& s) {
    double sum = 0.0;
    for (const float h : s.h) sum += h;
    return sum;
}

// Sum of h^2 over the cells within `radius` cells of the point (x, y) of
// the unit square.
double discEnergy(const RippleState& s, double x, double y, double radius) {
    const double cx = x * W - 0.5;
    const double cy = y * H - 0.5;
    double e = 0.0;
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) {
            if ((i - cx) * (i - cx) + (j - cy) * (j - cy) < radius * radius) e += double(s.h[cell(i, j)]) * s.h[cell(i, j)];
        }
    }
    return e;
}

// Mean distance from the middle of the grid along the ray of direction
// (dx, dy), weighted by the squared heights met: where the ring is.
double ringRadius(const RippleState& s, double dx, double dy) {
    const double n = std::hypot(dx, dy);
    double weighted = 0.0, total = 0.0;
    for (double r = 0.0; r < 34.0; r += 0.25) {
        const int i = static_cast<int>(std::lround(63.5 + dx / n * r));
        const int j = static_cast<int>(std::lround(35.5 + dy / n * r));
        const double h2 = double(s.h[cell(i, j)]) * s.h[cell(i, j)];
        weighted += r * h2;
        total += h2;
    }
    return weighted / total;
}

void expectSameHeights(const RippleState& a, const RippleState& b) {
    for (std::size_t c = 0; c < kRippleCells; ++c) {
        ASSERT_EQ(a.h[c], b.h[c]) << "cell " << c;
        ASSERT_EQ(a.v[c], b.v[c]) << "cell " << c;
    }
}

// For impulses whose amounts the test works out in another order.
void expectNearHeights(const RippleState& a, const RippleState& b) {
    for (std::size_t c = 0; c < kRippleCells; ++c) ASSERT_NEAR(a.h[c], b.h[c], 1e-6) << "cell " << c;
}

TEST(RippleImpulse, AddsAGaussianBumpAroundThePointWithinItsReach) {
    const auto s = ripple();
    // Centre (0.5, 0.5) is (63.5, 35.5) in cells; radius 2 reaches 5 cells.
    rippleImpulse(*s, 0.5, 0.5, 1.0, 2.0);
    EXPECT_NEAR(s->h[cell(63, 35)], std::exp(-0.5 / 4.0), 1e-6);
    EXPECT_NEAR(s->h[cell(66, 35)], std::exp(-(2.5 * 2.5 + 0.25) / 4.0), 1e-6);
    EXPECT_GT(s->h[cell(63 - 5, 35)], 0.0f);
    EXPECT_EQ(s->h[cell(63 - 6, 35)], 0.0f);
    EXPECT_GT(s->h[cell(64 + 5, 35)], 0.0f);
    EXPECT_EQ(s->h[cell(64 + 6, 35)], 0.0f);
    // A radius below 0.8 is taken as 0.8; heights are held to +-3.
    const auto tiny = ripple();
    rippleImpulse(*tiny, 0.5, 0.5, 1.0, 0.1);
    EXPECT_NEAR(tiny->h[cell(63, 35)], std::exp(-0.5 / 0.64), 1e-6);
    rippleImpulse(*tiny, 0.5, 0.5, 100.0, 1.0);
    rippleImpulse(*tiny, 0.0, 0.0, -100.0, 1.0); // at a corner: only the cells inside the grid
    EXPECT_EQ(tiny->h[cell(63, 35)], 3.0f);
    EXPECT_EQ(tiny->h[cell(0, 0)], -3.0f);
    EXPECT_EQ(tiny->h[cell(W - 1, H - 1)], 0.0f);
}

// A single drip in the middle of an empty surface spreads as a round ring,
// the same to the four sides.
TEST(RippleWaves, ADripSpreadsAsARing) {
    const auto s = ripple();
    rippleImpulse(*s, 0.5, 0.5, 1.0, 1.5);
    double lastRadius = 0.0;
    for (int frame = 1; frame <= 30; ++frame) {
        rippleStep(*s, kDt, calm(), ObstacleList{}, {});
        if (frame % 10 != 0) continue;
        SCOPED_TRACE(frame);
        const double r = ringRadius(*s, 1.0, 0.0);
        EXPECT_GT(r, lastRadius + 4.0);
        const double directions[][2] = {{-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};
        for (const auto& d : directions) EXPECT_NEAR(ringRadius(*s, d[0], d[1]), r, 2.0) << d[0] << " " << d[1];
        // The middle has emptied.
        EXPECT_LT(discEnergy(*s, 0.5, 0.5, 0.5 * r), 0.05 * discEnergy(*s, 0.5, 0.5, 40.0));
        lastRadius = r;
    }
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) {
            ASSERT_NEAR(s->h[cell(i, j)], s->h[cell(W - 1 - i, j)], 1e-6);
            ASSERT_NEAR(s->h[cell(i, j)], s->h[cell(i, H - 1 - j)], 1e-6);
        }
    }
}

// The ring leaves the middle, then comes back: first from the top and
// bottom edges (36 cells away), later from the left and right (64 away).
TEST(RippleWaves, ReflectionsFromTheEdgesBringTheRingBackToTheMiddle) {
    const auto s = ripple();
    rippleImpulse(*s, 0.5, 0.5, 1.0, 1.5);
    std::vector<double> middle;
    for (int frame = 0; frame <= 210; ++frame) {
        middle.push_back(discEnergy(*s, 0.5, 0.5, 8.0));
        rippleStep(*s, kDt, calm(), ObstacleList{}, {});
    }
    auto peak = [&](int from, int to) { return *std::max_element(middle.begin() + from, middle.begin() + to); };
    const double quiet = peak(45, 75);
    EXPECT_GT(peak(80, 110), 50.0 * quiet);  // back from the top and bottom
    EXPECT_LT(peak(130, 150), peak(80, 110)); // gone again
    EXPECT_GT(peak(165, 210), 50.0 * quiet); // back from the left and right
}

// A drip 14 cells from one edge: its echo from that edge comes back to it
// long before any other edge's could.
TEST(RippleWaves, EachEdgeReflects) {
    struct Case {
        const char* edge;
        double x, y;
    };
    const Case cases[] = {
        {"top", 0.5, 14.5 / H},
        {"bottom", 0.5, (H - 14.5) / H},
        {"left", 14.5 / W, 0.5},
        {"right", (W - 14.5) / W, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        const auto s = ripple();
        rippleImpulse(*s, c.x, c.y, 1.0, 1.5);
        std::vector<double> near;
        for (int frame = 0; frame <= 60; ++frame) {
            near.push_back(discEnergy(*s, c.x, c.y, 6.0));
            rippleStep(*s, kDt, calm(), ObstacleList{}, {});
        }
        const double quiet = *std::max_element(near.begin() + 20, near.begin() + 26);
        const double echo = *std::max_element(near.begin() + 30, near.begin() + 50);
        EXPECT_GT(echo, 20.0 * quiet);
    }
}

// Damping 8 keeps waves longest, 2 stills them fastest; beyond those the
// setting is held.
TEST(RippleWaves, DampingSetsHowFastWavesFade) {
    auto run = [](double damping) {
        auto s = ripple();
        rippleImpulse(*s, 0.5, 0.5, 1.0, 1.5);
        RippleParams p = calm();
        p.damping = damping;
        for (int frame = 0; frame < 300; ++frame) rippleStep(*s, kDt, p, ObstacleList{}, {});
        return s;
    };
    const auto d2 = run(2.0), d5 = run(5.0), d8 = run(8.0);
    EXPECT_GT(energy(*d8), 3.0 * energy(*d5));
    EXPECT_GT(energy(*d5), 3.0 * energy(*d2));
    expectSameHeights(*run(0.0), *d2);
    expectSameHeights(*run(20.0), *d8);
}

// Edges and zone outlines reflect: no height leaks out of the water, with
// or without a zone in the way.
TEST(RippleWaves, NothingLeaksThroughEdgesOrZones) {
    const ObstacleList block = obstaclesFor({RectShape{0.5, 0.5, 0.3, 0.3, 0.4}});
    for (const ObstacleList* list : {static_cast<const ObstacleList*>(nullptr), &block}) {
        const auto s = ripple();
        const ObstacleList none;
        const ObstacleList& obstacles = list ? *list : none;
        rippleStep(*s, kDt, frozen(), obstacles, {});
        rippleImpulse(*s, 0.2, 0.5, 1.0, 2.0);
        rippleImpulse(*s, 0.8, 0.8, -0.5, 1.5);
        const double before = totalHeight(*s);
        for (int frame = 0; frame < 240; ++frame) rippleStep(*s, kDt, calm(), obstacles, {});
        EXPECT_NEAR(totalHeight(*s), before, 1e-3 * std::abs(before));
        EXPECT_GT(energy(*s), 0.01);
    }
}

bool insideBlock(int i, int j) {
    const double x = (i + 0.5) / W, y = (j + 0.5) / H;
    return x > 0.35 && x < 0.65 && y > 0.35 && y < 0.65;
}

// Cells whose centre lies inside a zone are blocked and stay flat while the
// water around them moves.
TEST(RippleZones, CellsInsideAZoneAreBlockedAndStayFlat) {
    const ObstacleList block = obstaclesFor({RectShape{0.5, 0.5, 0.3, 0.3, 0.0}});
    const auto s = ripple();
    RippleParams p;
    p.dripRate = 40.0;
    double outside = 0.0;
    for (int frame = 0; frame < 240; ++frame) {
        rippleStep(*s, kDt, p, block, {});
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W; ++i) {
                const std::size_t c = cell(i, j);
                ASSERT_EQ(s->blocked[c] != 0, insideBlock(i, j)) << i << " " << j;
                if (s->blocked[c]) {
                    ASSERT_EQ(s->h[c], 0.0f);
                    ASSERT_EQ(s->v[c], 0.0f);
                } else if (std::abs(i - 64) < 24 && std::abs(j - 36) < 16) {
                    outside = std::max(outside, double(std::abs(s->h[c]))); // right around the zone
                }
            }
        }
    }
    EXPECT_GT(outside, 0.01);
}

// The flags follow the list's generation: a new zone flattens the waves
// inside it at once, a removed one frees its cells; the same list is not
// looked at again.
TEST(RippleZones, BlockedCellsFollowTheObstacleListsGeneration) {
    const auto s = ripple();
    RippleParams p;
    p.dripRate = 40.0;
    for (int frame = 0; frame < 120; ++frame) rippleStep(*s, kDt, p, ObstacleList{}, {});
    for (const std::uint8_t b : s->blocked) ASSERT_EQ(b, 0);
    int wavyInside = 0;
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) wavyInside += insideBlock(i, j) && s->h[cell(i, j)] != 0.0f;
    }
    ASSERT_GT(wavyInside, 100);

    ObstacleList block = obstaclesFor({RectShape{0.5, 0.5, 0.3, 0.3, 0.0}});
    const auto before = std::make_unique<RippleState>(*s);
    rippleStep(*s, kDt, frozen(), block, {});
    EXPECT_EQ(s->obstacleGeneration, block.generation);
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) {
            const std::size_t c = cell(i, j);
            if (insideBlock(i, j)) {
                ASSERT_TRUE(s->blocked[c]);
                ASSERT_EQ(s->h[c], 0.0f);
                ASSERT_EQ(s->v[c], 0.0f);
            } else {
                ASSERT_FALSE(s->blocked[c]);
                ASSERT_EQ(s->h[c], before->h[c]); // the water around is left as it was
            }
        }
    }

    // Same generation, other segments: the flags are kept.
    ObstacleList moved = obstaclesFor({RectShape{0.2, 0.2, 0.1, 0.1, 0.0}});
    const std::uint64_t movedGeneration = moved.generation;
    moved.generation = block.generation;
    rippleStep(*s, kDt, frozen(), moved, {});
    EXPECT_TRUE(s->blocked[cell(64, 36)]);
    moved.generation = movedGeneration;
    rippleStep(*s, kDt, frozen(), moved, {});
    EXPECT_FALSE(s->blocked[cell(64, 36)]);
    EXPECT_TRUE(s->blocked[cell(25, 14)]);

    // The surface's edges alone block nothing.
    const ObstacleList edges = edgesOnly();
    ASSERT_EQ(edges.segments.size(), 2u);
    rippleStep(*s, kDt, frozen(), edges, {});
    for (const std::uint8_t b : s->blocked) ASSERT_EQ(b, 0);
}

// Whole sub-steps at 6 a second per unit of speed, at most 12 a frame; the
// rest carries over, up to one.
TEST(RippleWaves, SubStepsAreCountedAndCapped) {
    auto started = [] {
        auto s = ripple();
        rippleImpulse(*s, 0.4, 0.6, 1.0, 2.0);
        return s;
    };
    auto stepped = [&](double speed) {
        auto s = started();
        RippleParams p = calm();
        p.speed = speed;
        rippleStep(*s, 0.05, p, ObstacleList{}, {});
        return s;
    };
    const auto thirty = stepped(100.0);      // 30 sub-steps due
    const auto twelve = stepped(12.5 / 0.3); // 12.5 due
    const auto eleven = stepped(11.5 / 0.3);
    expectSameHeights(*thirty, *twelve);
    EXPECT_NE(thirty->h[cell(51, 43)], eleven->h[cell(51, 43)]);
    EXPECT_EQ(thirty->accumulator, 1.0);
    EXPECT_NEAR(twelve->accumulator, 0.5, 1e-9);

    // 0.6 of a sub-step a frame: the water moves every other frame.
    const auto s = started();
    RippleParams p = calm();
    p.speed = 0.6 / (kDt * 6.0);
    auto previous = std::make_unique<RippleState>(*s);
    for (int frame = 0; frame < 4; ++frame) {
        rippleStep(*s, kDt, p, ObstacleList{}, {});
        const bool moved = s->h != previous->h;
        EXPECT_EQ(moved, frame % 2 == 1) << frame;
        *previous = *s;
    }

    // A frame that took no time after one that hit the cap (a whole
    // sub-step left over) moves no water.
    const auto capped = stepped(100.0);
    const auto before = std::make_unique<RippleState>(*capped);
    rippleStep(*capped, 0.0, calm(), ObstacleList{}, {});
    expectSameHeights(*capped, *before);
}

// What one step adds, replayed by hand on a copy of the state with the same
// random numbers: `count` impulses of amount A * (base + spread r) and
// radius (rBase + rSpread r) * zoom^0.6 at random points.
struct Drips {
    int count;
    double base, spread, rBase, rSpread;
};

void replay(RippleState& expected, const RippleParams& p, const Drips& d) {
    const double amp = 0.35 + 1.3 * p.swell;
    const double grain = std::pow(std::clamp(p.zoom, 0.25, 8.0), 0.6);
    for (int n = 0; n < d.count; ++n) {
        const double amount = d.spread != 0.0 ? amp * (d.base + d.spread * expected.random.next()) : amp * d.base;
        const double radius = d.rSpread != 0.0 ? (d.rBase + d.rSpread * expected.random.next()) * grain : d.rBase * grain;
        const double x = expected.random.next();
        const double y = expected.random.next();
        rippleImpulse(expected, x, y, amount, radius);
    }
}

// The drip timer fills at half the rate a second; at most 8 drips come out
// in one frame and a backlog beyond is dropped.
TEST(RippleDrips, TimedDripsAreCappedAtEightAFrame) {
    struct Case {
        double rate;  // over 0.05 s
        int drips;
        double timerAfter;
    };
    const Case cases[] = {{0.0, 0, 0.0}, {-5.0, 0, 0.0}, {30.0, 0, 0.75}, {40.0, 1, 0.0},
                          {140.0, 3, 0.5}, {380.0, 8, 0.0}, {1000.0, 8, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        RippleParams p = frozen();
        p.dripRate = c.rate;
        p.swell = 0.8;
        p.zoom = 2.0;
        const auto s = ripple(21);
        auto expected = std::make_unique<RippleState>(*s);
        rippleStep(*s, 0.05, p, ObstacleList{}, {});
        replay(*expected, p, {c.drips, 0.5, 0.6, 1.6, 1.2});
        expectSameHeights(*s, *expected);
        EXPECT_NEAR(s->dripTimer, c.timerAfter, 1e-12);
    }
}

// Beats drop only on their rising edge: a kick past 0.45 one drip (two past
// 0.85), a snare past 0.5 one, a hat past 0.5 three small ones.
TEST(RippleDrips, BeatsAddImpulsesWhenTheyRise) {
    struct Frame {
        RippleAudio audio;
        Drips drips;
    };
    auto kick = [](double k) { RippleAudio a; a.kick = k; return a; };
    auto snare = [](double v) { RippleAudio a; a.snare = v; return a; };
    auto hat = [](double v) { RippleAudio a; a.hat = v; return a; };
    const Frame frames[] = {
        {kick(0.6), {1, 1.2 + 0.6, 0.0, 2.4, 1.4}},
        {kick(0.6), {0, 0, 0, 0, 0}},  // held
        {kick(0.3), {0, 0, 0, 0, 0}},  // falling
        {kick(0.45), {0, 0, 0, 0, 0}}, // not above
        {kick(0.9), {2, 1.2 + 0.9, 0.0, 2.4, 1.4}},
        {kick(0.0), {0, 0, 0, 0, 0}},
        {snare(0.7), {1, 0.8 + 0.8 * 0.7, 0.0, 1.8, 1.0}},
        {snare(0.7), {0, 0, 0, 0, 0}},
        {hat(0.9), {3, 0.3 * 0.9, 0.0, 1.0, 0.4}},
        {hat(0.9), {0, 0, 0, 0, 0}},
        {hat(0.2), {0, 0, 0, 0, 0}},
        {hat(0.55), {3, 0.3 * 0.55, 0.0, 1.0, 0.4}},
    };
    RippleParams p = frozen();
    p.zoom = 0.5;
    const auto s = ripple(22);
    auto expected = std::make_unique<RippleState>(*s);
    int index = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(index++);
        rippleStep(*s, kDt, p, ObstacleList{}, f.audio);
        replay(*expected, p, f.drips);
        expectSameHeights(*s, *expected);
    }
}

TEST(RippleDrips, TrebleDropsSmallDripsByChance) {
    RippleParams p = frozen();
    RippleAudio audio;
    audio.treble = 1.0; // probability min(1, 40 dt): certain at dt = 0.05
    const auto s = ripple(23);
    auto expected = std::make_unique<RippleState>(*s);
    rippleStep(*s, 0.05, p, ObstacleList{}, audio);
    expected->random.next(); // the chance
    replay(*expected, p, {1, 0.3, 0.0, 1.1, 0.0});
    expectSameHeights(*s, *expected);

    audio.treble = 0.12; // not above the threshold: no chance drawn
    const auto quiet = std::make_unique<RippleState>(*s);
    rippleStep(*s, 0.05, p, ObstacleList{}, audio);
    expectSameHeights(*s, *quiet);
    EXPECT_EQ(s->random.next(), quiet->random.next());
}

// Eight band groups, each with its source on an ellipse round the middle:
// a loud group hums there and drops once on a sudden rise.
TEST(RippleDrips, SpectrumGroupsDriveTheirOwnSources) {
    RippleParams p = frozen();
    const double amp = 0.35 + 1.3 * p.swell;
    std::vector<float> spectrum(16, 0.0f);
    spectrum[6] = 0.4f;
    spectrum[7] = 0.6f; // group 3: mean 0.5
    RippleAudio audio;
    audio.bands = spectrum;
    audio.bandGain = 1.2;
    const double level = 0.5 * 1.2;
    const double angle = 3.0 / 8.0 * 2.0 * kPi + 0.4;
    const double radius = 0.08 + 3.0 / 7.0 * 0.36;
    const double sx = 0.5 + std::cos(angle) * radius * 1.25;
    const double sy = 0.5 + std::sin(angle) * radius;

    const auto s = ripple(24);
    auto expected = std::make_unique<RippleState>(*s);
    rippleStep(*s, kDt, p, ObstacleList{}, audio);
    double t = kDt;
    rippleImpulse(*expected, sx, sy, std::sin(t * (5.0 + 1.6 * 3)) * level * amp * 0.28, 1.6);
    rippleImpulse(*expected, sx, sy, amp * (0.5 + 0.9 * level), 2.0); // the sudden rise
    expectNearHeights(*s, *expected);

    rippleStep(*s, kDt, p, ObstacleList{}, audio); // the same level: only the hum
    t += kDt;
    rippleImpulse(*expected, sx, sy, std::sin(t * (5.0 + 1.6 * 3)) * level * amp * 0.28, 1.6);
    expectNearHeights(*s, *expected);

    // Without a spectrum the bass drives one wandering source.
    RippleAudio bass;
    bass.bass = 0.5;
    rippleStep(*s, kDt, p, ObstacleList{}, bass);
    t += kDt;
    rippleImpulse(*expected, 0.5 + 0.38 * std::sin(0.31 * t), 0.5 + 0.34 * std::sin(0.47 * t + 1.3),
                  std::sin(9.0 * t) * 0.5 * amp * 0.35, 1.8);
    expectNearHeights(*s, *expected);
}

TEST(RipplePack, GridSizeThenHeightsRowByRowFromTheTop) {
    const auto s = ripple();
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) s->h[cell(i, j)] = static_cast<float>(j * 1000 + i) * 1e-5f;
    }
    std::vector<float> buffer(kRippleBufferFloats, 7.0f);
    ripplePack(*s, buffer);
    EXPECT_EQ(buffer[0], 128.0f);
    EXPECT_EQ(buffer[1], 72.0f);
    EXPECT_EQ(buffer[2], 0.0f);
    EXPECT_EQ(buffer[3], 0.0f);
    EXPECT_EQ(buffer[4], 0.0f);                                  // top-left
    EXPECT_EQ(buffer[4 + 127], static_cast<float>(127) * 1e-5f);  // end of the top row
    EXPECT_EQ(buffer[4 + 128], static_cast<float>(1000) * 1e-5f); // start of the second
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) ASSERT_EQ(buffer[4 + cell(i, j)], s->h[cell(i, j)]);
    }
    EXPECT_EQ(buffer.size(), 4 + kRippleCells);
}

} // namespace
} // namespace velmora
