#include "fractal/local/fire_simulation.hpp"

#include "capsule_expectations.hpp"
#include "simulation_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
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
using velmora::testing::packedAfter;

// The fire's own list, as the program builds it: the zones' outlines, the
// edges, and no shape mask.
ObstacleList fireObstacles(const std::vector<MaskShape>& shapes = {}) {
    return withMaskOutline(obstaclesFor(shapes), nullptr);
}

// A zone hanging in the middle: x 0.2 to 0.8, y 0.4 to 0.6.
ObstacleList zoneAbove() { return fireObstacles({RectShape{0.5, 0.5, 0.6, 0.2, 0.0}}); }

// A zone lying on the bottom: x 0.3 to 0.7, y 0.75 down to `bottom`.
ObstacleList zoneAtBottom(double bottom) {
    return fireObstacles({RectShape{0.5, (0.75 + bottom) / 2.0, 0.4, bottom - 0.75, 0.0}});
}

constexpr double kCircleX = 0.5, kCircleY = 0.55, kCircleR = 0.35;

ObstacleList circleMask(bool invert) {
    const SurfaceMask mask{MaskKind::Shape, "", "", CircleShape{kCircleX, kCircleY, kCircleR}, 0.0, invert};
    return withMaskOutline(edgesOnly(), &mask);
}

int countAlive(const FireState& s, bool ember) {
    int n = 0;
    for (const auto& p : s.particles) n += p.alive && p.ember == ember ? 1 : 0;
    return n;
}

FireParticle particle(double x, double y, double vx, double vy, double life, double initial, double size, bool ember) {
    FireParticle p;
    p.x = x;
    p.y = y;
    p.vx = vx;
    p.vy = vy;
    p.life = life;
    p.initialLife = initial;
    p.size = size;
    p.ember = ember;
    p.alive = true;
    return p;
}

TEST(FireSimulation, BufferHoldsEveryParticle) {
    EXPECT_EQ(kFireBufferFloats, 8404u);
    EXPECT_EQ(kFireBufferFloats, kCapsuleHeaderFloats + kCapsuleElementFloats * kMaxFireParticles);
    FireState state(1);
    for (auto& p : state.particles) p = particle(0.5, 0.5, 0.0, -0.1, 0.5, 1.0, 0.01, false);
    std::vector<float> buffer(kFireBufferFloats, 0.0f);
    firePack(state, buffer);
    EXPECT_EQ(buffer[0], 700.0f);
    EXPECT_NEAR(element(buffer, 699, 6), 0.5 * std::sqrt(0.5), 1e-6);
}

TEST(FireSimulation, PackWritesAShortStreakPerLiveParticle) {
    FireState state(1);
    state.particles[0] = particle(0.3, 0.7, 0.1, -0.5, 0.25, 1.0, 0.02, false);
    state.particles[1] = particle(0.9, 0.9, 0.0, -0.5, 0.5, 1.0, 0.02, false);
    state.particles[1].alive = false;
    state.particles[2] = particle(0.6, 0.2, -0.2, -0.4, 1.5, 2.0, 0.006, true);
    state.particles[5] = particle(0.1, 0.5, 0.0, 0.2, 0.3, 1.5, 0.005, true);

    std::vector<float> buffer(kFireBufferFloats, 3.0f);
    firePack(state, buffer);
    const ElementFields expected[] = {
        // ax, ay, bx, by, wa, wb, opacity, heat, kind, 0, 0, 0
        {0.3, 0.7, 0.3 - 0.0035, 0.7 + 0.0175, 0.02 * 0.75, 0.6 * 0.02 * 0.75, 0.5 * 0.5, 0.25, 0, 0, 0, 0},
        {0.6, 0.2, 0.6 + 0.007, 0.2 + 0.014, 0.006 * 1.25, 0.6 * 0.006 * 1.25, 0.9, 0.75, 1, 0, 0, 0},
        {0.1, 0.5, 0.1, 0.5 - 0.007, 0.005 * 0.7, 0.6 * 0.005 * 0.7, 0.9 * 0.4, 0.2, 1, 0, 0, 0},
    };
    expectElements(buffer, expected);
}

TEST(FireSimulation, EmissionIsCappedPerStep) {
    FireParams params;
    params.flames = 12;
    params.embers = 1.0;
    FireState state(3);
    // A second's worth in one step: 480 flames and 54 embers are due.
    fireStep(state, 1.0, params, fireObstacles(), FireAudio{1.0, 0.0, 1.0, {}, 0.0});
    const int flames = countAlive(state, false);
    EXPECT_GT(flames, 10);
    EXPECT_LE(flames, 60);
    EXPECT_EQ(countAlive(state, true), 20 + 8); // plus 8 on the rising hat
    EXPECT_EQ(state.next, flames + 28);
    EXPECT_DOUBLE_EQ(state.flameAccumulator, 480.0 - 60.0);
    EXPECT_DOUBLE_EQ(state.emberAccumulator, 54.0 - 20.0);

    // The hat stays up: no second spray.
    const int before = state.next;
    fireStep(state, 1.0, params, fireObstacles(), FireAudio{1.0, 0.0, 1.0, {}, 0.0});
    int embers = 0;
    for (int k = before; k < state.next; ++k) embers += state.particles[static_cast<std::size_t>(k)].ember ? 1 : 0;
    EXPECT_EQ(embers, 20);
    EXPECT_LE(state.next - before - embers, 60);
}

TEST(FireSimulation, AKickThrowsSixtyFlamesAcrossTheBottom) {
    FireState state(5);
    FireParams params;
    params.height = 0.5;
    fireStep(state, 0.001, params, fireObstacles(), FireAudio{0.0, 0.9, 0.0, {}, 0.0});
    ASSERT_EQ(state.next, 60);
    for (int k = 0; k < 60; ++k) {
        const FireParticle& p = state.particles[static_cast<std::size_t>(k)];
        EXPECT_FALSE(p.ember);
        EXPECT_GE(p.initialLife, 0.9);
        EXPECT_LT(p.initialLife, 1.4);
        EXPECT_GE(p.size, 0.016);
        EXPECT_LT(p.size, 0.03);
        EXPECT_NEAR(p.y, 1.005, 0.002);
        EXPECT_LT(p.vy, -0.9 * 0.5 + 0.01);
        EXPECT_GT(p.vy, -1.5 * 0.5 - 0.01);
    }
    fireStep(state, 0.001, params, fireObstacles(), FireAudio{0.0, 0.9, 0.0, {}, 0.0});
    EXPECT_EQ(state.next, 60); // no burst while the kick stays up
}

TEST(FireSimulation, SideEdgesHoldParticlesThatClimbThem) {
    FireState state(7);
    state.particles[0] = particle(0.002, 0.5, -0.1, 0.0, 1.0, 1.0, 0.02, false);
    state.particles[1] = particle(0.999, 0.5, 0.1, 0.0, 1.0, 1.0, 0.02, false);
    state.particles[2] = particle(0.03, 0.5, 0.0, 0.0, 1.0, 1.0, 0.02, false);
    state.next = 3;
    const double dt = 0.01;
    const FireParams params; // turbulence 4
    fireStep(state, dt, params, fireObstacles(), FireAudio{});
    // Flame physics of the step, then the edge: held 0.004 inside, no outward speed, climbing.
    const double rise = -0.2 * (1.0 - dt) * dt;
    EXPECT_DOUBLE_EQ(state.particles[0].x, 0.004);
    EXPECT_GE(state.particles[0].vx, 0.0);
    EXPECT_DOUBLE_EQ(state.particles[0].vy, rise - 0.35 * dt);
    EXPECT_DOUBLE_EQ(state.particles[1].x, 0.996);
    EXPECT_LE(state.particles[1].vx, 0.0);
    EXPECT_DOUBLE_EQ(state.particles[1].vy, rise - 0.35 * dt);
    // Within 0.06 of an edge: pulled towards it (a change of velocity).
    const double t = dt;
    const double q = std::sin(11.0 * 0.5 + 2.6 * t + 7.0 * 0.03) + 0.6 * std::sin(23.0 * 0.5 - 4.1 * t + 3.0 * 0.03);
    const double vx = q * 4.0 * 0.018 * dt * 6.0 * std::exp(-0.8 * dt);
    const double x = 0.03 + vx * dt;
    EXPECT_DOUBLE_EQ(state.particles[2].x, x);
    EXPECT_DOUBLE_EQ(state.particles[2].vx, vx - (1.0 - x / 0.06) * 0.6 * dt);
    EXPECT_DOUBLE_EQ(state.particles[2].vy, rise);

    // A long run: nothing ever leaves the band between the held lines.
    FireState fire(8);
    FireParams wild;
    wild.turbulence = 8.0;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        fireStep(fire, kDt, wild, fireObstacles(), FireAudio{0.5, frame % 30 == 0 ? 1.0 : 0.0, 0.0, {}, 0.0});
        for (const auto& p : fire.particles) {
            if (!p.alive) continue;
            ASSERT_GE(p.x, 0.004);
            ASSERT_LE(p.x, 0.996);
            ASSERT_GE(p.y, -0.1);
        }
    }
}

TEST(FireSimulation, FlamesUnderAZoneSlideAlongItsUndersideAndDieOut) {
    FireParams params;
    params.height = 1.0;
    const auto above = [](const FireParticle& p) { return p.x > 0.35 && p.x < 0.65 && p.y < 0.38; };

    FireState open(9);
    int openAbove = 0;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        fireStep(open, kDt, params, fireObstacles(), FireAudio{});
        for (const auto& p : open.particles) openAbove += p.alive && !p.ember && above(p) ? 1 : 0;
    }

    FireState state(9);
    const ObstacleList obstacles = zoneAbove();
    int sliding = 0, underAbove = 0;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        fireStep(state, kDt, params, obstacles, FireAudio{});
        for (const auto& p : state.particles) {
            if (!p.alive) continue;
            // Never inside the zone.
            ASSERT_FALSE(p.x > 0.2 && p.x < 0.8 && p.y > 0.4 && p.y < 0.6) << p.x << " " << p.y;
            if (!p.ember && above(p)) ++underAbove;
            // Against the underside: its upward speed taken away.
            if (p.x > 0.2 && p.x < 0.8 && p.y >= 0.6 && p.y <= 0.608 && p.vy == 0.0) ++sliding;
        }
    }
    EXPECT_GT(openAbove, 5000);
    EXPECT_LT(underAbove, openAbove / 50);
    EXPECT_GT(sliding, 1000);

    // One flame followed: it reaches the underside, slides in the direction
    // it drifts and burns out before its life is over.
    FireState one(10);
    one.particles[0] = particle(0.5, 0.64, 0.05, -0.8, 1.2, 1.2, 0.02, false);
    one.next = 1;
    double lived = 0.0;
    int contact = 0;
    double x = 0.5;
    while (one.particles[0].alive && lived < 2.0) {
        fireStep(one, kDt, params, obstacles, FireAudio{});
        lived += kDt;
        const FireParticle& p = one.particles[0];
        if (!p.alive) break;
        if (p.x > 0.2 && p.x < 0.8) {
            ASSERT_GE(p.y, 0.6);
            if (p.y <= 0.608 && p.vy == 0.0) {
                if (contact == 0) {
                    EXPECT_GT(p.vx, 0.4); // 0.8 of its upward speed, turned along
                } else if (contact < 10) {
                    EXPECT_GT(p.x, x);
                }
                ++contact;
            }
        }
        x = p.x;
    }
    EXPECT_GT(contact, 10);
    EXPECT_LT(lived, 1.2 - 0.1);
}

// Past the edge, exactly on it (a zone drawn on the floor of the picture),
// and a hair above it.
class FireOnAZoneAtTheBottom : public ::testing::TestWithParam<double> {};

TEST_P(FireOnAZoneAtTheBottom, GetsTheFireOnItsTop) {
    FireState state(11);
    const ObstacleList obstacles = zoneAtBottom(GetParam());
    const double dt = 0.004; // about one flame per step, barely moved
    int onTop = 0, onGround = 0, embersOnTop = 0;
    for (int frame = 0; frame < 5000; ++frame) {
        const int before = state.next;
        fireStep(state, dt, FireParams{}, obstacles, FireAudio{});
        for (int k = before; k != state.next; k = (k + 1) % kMaxFireParticles) {
            const FireParticle& p = state.particles[static_cast<std::size_t>(k)];
            if (!p.alive) continue;
            if (p.x > 0.31 && p.x < 0.69) {
                // The first free height above 0.75 (0.745) lifted by 0.006.
                // (0.751 lies just inside the top at 0.75, so it is pushed
                // out to 0.746 at once.)
                EXPECT_NEAR(p.y, 0.747, 0.005);
                ++(p.ember ? embersOnTop : onTop);
            } else if (p.x < 0.29 || p.x > 0.71) {
                if (!p.ember) {
                    EXPECT_NEAR(p.y, 1.005, 0.005);
                    ++onGround;
                }
            }
        }
        for (const auto& p : state.particles) {
            if (p.alive) {
                // Under a zone that stops at the edge, flames from beside it may drift.
                ASSERT_FALSE(p.x > 0.3 && p.x < 0.7 && p.y > 0.75 && p.y < GetParam()) << p.x << " " << p.y;
            }
        }
    }
    EXPECT_GT(onTop, 500);
    EXPECT_GT(onGround, 500);
    EXPECT_GT(embersOnTop, 5);
}

INSTANTIATE_TEST_SUITE_P(FireSimulation, FireOnAZoneAtTheBottom, ::testing::Values(1.05, 1.0, 0.995));

TEST(FireSimulation, FlamesStayWithinAShapeMaskOrOutsideWhenInverted) {
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        FireState state(13);
        const ObstacleList obstacles = circleMask(invert);
        FireParams params;
        params.height = 1.0;
        params.turbulence = 6.0;
        int alive = 0, aboveCircle = 0;
        for (int frame = 0; frame < 60 * 15; ++frame) {
            fireStep(state, kDt, params, obstacles,
                     FireAudio{0.3, frame % 40 == 0 ? 1.0 : 0.0, frame % 25 == 0 ? 1.0 : 0.0, {}, 0.0});
            for (const auto& p : state.particles) {
                if (!p.alive) continue;
                ++alive;
                const double r = std::hypot(p.x - kCircleX, p.y - kCircleY);
                if (invert) {
                    // Outside the 64-sided outline (inscribed in the circle).
                    ASSERT_GT(r, kCircleR * std::cos(kPi / 64.0)) << p.x << " " << p.y;
                    aboveCircle += p.y < kCircleY - kCircleR ? 1 : 0;
                } else {
                    ASSERT_LT(r, kCircleR) << p.x << " " << p.y;
                }
            }
        }
        EXPECT_GT(alive, 20000);
        if (invert) {
            EXPECT_GT(aboveCircle, 100); // flames rise round it
        }
    }
}

TEST(FireSimulation, WithoutSoundReactionTheSpectrumChangesNothing) {
    const std::vector<float> bands = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const ObstacleList edges = fireObstacles();
    const auto packedIn = [&](const FireAudio& audio) {
        const auto step = [&](FireState& s, int) { fireStep(s, kDt, FireParams{}, edges, audio); };
        return packedAfter<FireState>(15, 300, kFireBufferFloats, step, firePack);
    };
    EXPECT_EQ(packedIn(FireAudio{}), packedIn(FireAudio{0.0, 0.0, 0.0, bands, 0.0}));

    // At full reaction, the left tongues follow the bass bands, the right
    // ones the silent treble.
    FireState loud(15);
    int left = 0, right = 0;
    for (int frame = 0; frame < 600; ++frame) {
        const int before = loud.next;
        fireStep(loud, kDt, FireParams{}, edges, FireAudio{0.0, 0.0, 0.0, bands, 1.0});
        for (int k = before; k != loud.next; k = (k + 1) % kMaxFireParticles) {
            const FireParticle& p = loud.particles[static_cast<std::size_t>(k)];
            if (p.ember) continue;
            (p.x < 0.5 ? left : right) += 1;
        }
    }
    EXPECT_GT(left, 3 * right);
    EXPECT_GT(right, 0);
}

TEST(FireSimulation, OutlinesFarAwayAreSkippedWithoutChangingAnything) {
    // Many outlines: the search passes over the far ones. The same segments
    // with their links scrambled (the fire ignores the links) are searched
    // one by one; both fires must be identical.
    std::vector<MaskShape> shapes;
    for (int k = 0; k < 6; ++k) {
        if (k % 2 == 0) {
            shapes.push_back(CircleShape{0.1 + 0.16 * k, 0.45 + 0.05 * k, 0.06});
        } else {
            shapes.push_back(RectShape{0.1 + 0.16 * k, 0.85, 0.1, 0.3, 0.4});
        }
    }
    const SurfaceMask mask{MaskKind::Shape, "", "", CircleShape{0.5, 0.5, 0.5}, 0.0, false};
    const ObstacleList indexed = withMaskOutline(obstaclesFor(shapes), &mask);
    ObstacleList scrambled = indexed;
    ASSERT_TRUE(scrambled.segments[0].isZone());
    scrambled.segments[0].prev = 0;
    scrambled.segments[1].prev = 0;

    const auto packedAmong = [](const ObstacleList& obstacles) {
        const auto step = [&](FireState& s, int frame) {
            const FireAudio audio{0.4, frame % 30 == 0 ? 1.0 : 0.0, frame % 20 == 0 ? 1.0 : 0.0, {}, 0.0};
            fireStep(s, kDt, FireParams{}, obstacles, audio);
        };
        return packedAfter<FireState>(31, 600, kFireBufferFloats, step, firePack);
    };
    const auto packed = packedAmong(indexed);
    EXPECT_GT(packed[0], 100.0f);
    EXPECT_EQ(packed, packedAmong(scrambled));
}

TEST(FireSimulation, SameSeedSameFire) {
    const ObstacleList obstacles = zoneAbove();
    const auto step = [&](FireState& s, int frame) {
        const FireAudio audio{0.4, frame % 35 < 2 ? 0.9 : 0.0, frame % 20 < 2 ? 0.8 : 0.0, {}, 0.0};
        fireStep(s, kDt, FireParams{}, obstacles, audio);
    };
    const auto packed = expectSeedDecides<FireState>(21, 600, kFireBufferFloats, step, firePack);
    EXPECT_GT(packed[0], 100.0f);
}

} // namespace
} // namespace velmora
