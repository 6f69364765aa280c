/*
 * Exercises the storm from the birth of a strike to its packed picture. The stepping tests seed a
 * StormState, drive it with stormStep over an obstacle list and chosen sound levels, then read the
 * strikes and the shared pool of bolt pieces that the strikes index into. A hit counts only when
 * its level rises, so the sound sequences alternate loud and quiet to get new strikes. The packing
 * tests fill a state by hand instead, so that every intensity follows from flashEnvelope and can
 * be worked out on paper. Random quantities are held to ranges or to averages over long runs, the
 * rest to exact formulas.
 */
#include "fractal/local/storm_simulation.hpp"

#include "capsule_expectations.hpp"
#include "simulation_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// A zone whose top (y = 0.6, from x = 0.3 to 0.7) faces up.
ObstacleList zoneWithATop() { return obstaclesFor({RectShape{0.5, 0.7, 0.4, 0.2, 0.0}}); }

// No strikes of its own: only the hits in the sound make them.
StormParams hitsOnly() {
    StormParams params;
    params.frequency = 0.0;
    return params;
}

// The levels go in by position: kick is second, with snare and hat after it, the same order as in
// the step helper of the rising-hits test.
StormAudio kickOf(double kick) { return StormAudio{0.0, kick, 0.0, 0.0}; }

// Needs at least one live strike: with a count of 0 the cast would turn -1 into a huge index. The
// reference points into the state, so read it before the next step moves the strikes along.
const Strike& newest(const StormState& s) { return s.strikes[static_cast<std::size_t>(s.strikeCount - 1)]; }

// The step just taken struck.
bool madeAStrike(const StormState& s) { return s.strikeCount > 0 && newest(s).birth == s.t; }

// The live strikes are oldest first and their pieces fill the pool from its
// start in the same order; a non-spark strike's bolt starts at its origin.
void expectConsistentPool(const StormState& s) {
    // Both counts are checked before they serve as limits and indices below. A failed ASSERT
    // leaves only this function, so the calling test carries on with its next step.
    ASSERT_LE(s.strikeCount, kMaxStrikes);
    ASSERT_LE(s.pieceCount, kMaxBoltPieces);
    int next = 0;
    for (int k = 0; k < s.strikeCount; ++k) {
        const Strike& strike = s.strikes[static_cast<std::size_t>(k)];
        // `next` is the running sum of the piece counts. With strikes of 37 and 45 pieces the
        // second has to start at 37, and the pool has to end at 82.
        ASSERT_EQ(strike.firstPiece, next);
        ASSERT_GT(strike.pieceCount, 0);
        if (k > 0) {
            ASSERT_LE(s.strikes[static_cast<std::size_t>(k - 1)].birth, strike.birth);
        }
        const BoltPiece& first = s.pieces[static_cast<std::size_t>(strike.firstPiece)];
        ASSERT_DOUBLE_EQ(first.ax, strike.startX);
        ASSERT_DOUBLE_EQ(first.ay, strike.startY);
        ASSERT_EQ(first.delay, 0.0);
        next += strike.pieceCount;
    }
    // Catches pieces left behind by a removed strike, which no live strike would own.
    ASSERT_EQ(next, s.pieceCount);
}

TEST(StormSimulation, FlashEnvelopeAtItsBreakpoints) {
    // A negative age is that of a piece whose delay has not passed yet: it stays dark.
    EXPECT_EQ(flashEnvelope(-1.0), 0.0);
    EXPECT_EQ(flashEnvelope(0.0), 0.0);
    EXPECT_DOUBLE_EQ(flashEnvelope(0.015), 0.5);
    // The rise is linear over 0.03 s, so 0.015 gives 0.015 / 0.03 = 0.5. The ages just short of a
    // breakpoint, here and below, pin down that the breakpoint itself belongs to the stage that
    // follows.
    EXPECT_DOUBLE_EQ(flashEnvelope(0.0299), 0.0299 / 0.03);
    EXPECT_EQ(flashEnvelope(0.03), 1.0);
    EXPECT_EQ(flashEnvelope(0.0899), 1.0);
    EXPECT_EQ(flashEnvelope(0.09), 0.28); // the dip
    EXPECT_EQ(flashEnvelope(0.1399), 0.28);
    EXPECT_EQ(flashEnvelope(0.14), 0.9); // the second peak
    EXPECT_EQ(flashEnvelope(0.1999), 0.9);
    // From here the light decays as exp(-(age - 0.2) / 0.14): exp(-1) at 0.34 and about 0.007 at
    // 0.9, the age at which strikes are removed.
    EXPECT_DOUBLE_EQ(flashEnvelope(0.2), 1.0);
    EXPECT_DOUBLE_EQ(flashEnvelope(0.34), std::exp(-1.0));
    EXPECT_LT(flashEnvelope(0.9), 0.01);
}

TEST(StormSimulation, BufferHoldsTheMaximumElementCount) {
    EXPECT_EQ(kStormBufferFloats, 14596u);
    // A header of 4 floats and 12 floats an element: 4 + 12 * 1216 = 14596.
    EXPECT_EQ(kStormBufferFloats, kCapsuleHeaderFloats + kCapsuleElementFloats * 1216);

    // Eight fresh strikes filling the pool: 1200 pieces and 16 glows.
    StormState state(1);
    state.t = 5.0;
    state.strikeCount = kMaxStrikes;
    state.pieceCount = kMaxBoltPieces;
    for (int k = 0; k < kMaxStrikes; ++k) {
        Strike& strike = state.strikes[static_cast<std::size_t>(k)];
        strike.firstPiece = 150 * k;
        strike.pieceCount = 150;
        // Age 0.05 keeps every element bright enough to be packed: the pieces are at full light,
        // and the glows, which run 0.03 s late, are at 0.02 / 0.03 of theirs.
        strike.birth = 4.95;
        strike.strength = 1.0;
    }
    for (auto& piece : state.pieces) piece = {0.1, 0.2, 0.3, 0.4, 0.004, 0.002, 0.0};
    std::vector<float> buffer(kStormBufferFloats, 0.0f);
    stormPack(state, buffer);
    EXPECT_EQ(buffer[0], 1216.0f);
    EXPECT_EQ(element(buffer, 1215, 4), 1.4f); // the last sky glow, at the very end
    EXPECT_EQ(element(buffer, 1215, 8), 1.0f);

    // A larger buffer still gets at most 1216.
    std::vector<float> larger(kStormBufferFloats + 120, 0.0f);
    stormPack(state, larger);
    EXPECT_EQ(larger[0], 1216.0f);
}

TEST(StormSimulation, WithoutAudioStrikesAboutEvery2Point8SecondsAtFrequency3) {
    StormState state(17);
    const ObstacleList obstacles = edgesOnly();
    int strikes = 0;
    double first = -1.0, last = 0.0;
    // 2000 s give about 720 strikes, enough for the mean gap to settle well within the tolerance
    // below.
    for (int frame = 0; frame < 60 * 2000; ++frame) {
        stormStep(state, kDt, StormParams{}, obstacles, StormAudio{});
        // A birth equals the state's time only right after the step that made the strike, so this
        // has to be asked once after every step.
        if (madeAStrike(state)) {
            ++strikes;
            if (first < 0.0) first = state.t;
            last = state.t;
            EXPECT_GE(newest(state).strength, 0.75);
            EXPECT_LT(newest(state).strength, 1.0);
            EXPECT_FALSE(newest(state).spark);
        }
        ASSERT_LE(state.strikeCount, 1); // one at a time: they live 0.9 s, 1.67 s apart at least
    }
    // The first when the 0.6 s timer runs out: 0.6 / 0.36 s.
    EXPECT_NEAR(first, 0.6 / 0.36, 2 * kDt);
    // n strikes have n - 1 gaps between the first and the last; the wait before the first is left
    // out because it starts from a fixed timer.
    const double mean = (last - first) / (strikes - 1);
    EXPECT_NEAR(mean, 1.0 / (0.12 * 3.0), 0.15);

    // The timer runs down at 0.12 * frequency a second, so at frequency 0 it never runs out.
    const StormParams off = hitsOnly();
    StormState still(17);
    for (int frame = 0; frame < 60 * 60; ++frame) stormStep(still, kDt, off, obstacles, StormAudio{});
    EXPECT_EQ(still.strikeCount, 0);
}

TEST(StormSimulation, SevenStrikesInTenLandOnTheTopOfAZone) {
    StormState state(23);
    const ObstacleList obstacles = zoneWithATop();
    StormParams params;
    // At 1.2 strikes a second, 1500 s give about 1800 of them. The share then scatters by about
    // 0.011, so the tolerance of 0.04 is between three and four standard deviations.
    params.frequency = 10.0;
    int onTop = 0, onBottom = 0;
    for (int frame = 0; frame < 20 * 1500; ++frame) {
        stormStep(state, 0.05, params, obstacles, StormAudio{});
        if (!madeAStrike(state)) continue;
        const Strike& s = newest(state);
        // The exact comparison is enough to tell the two apart: a strike that misses the zone ends
        // at the bottom, 1.0, and one on the zone near 0.6.
        if (s.targetY == 1.0) {
            ++onBottom;
            EXPECT_GE(s.targetX, 0.05);
            EXPECT_LT(s.targetX, 0.95);
        } else {
            ++onTop;
            EXPECT_NEAR(s.targetY, 0.6 - 0.002, 1e-12); // lifted off the outline
            EXPECT_GE(s.targetX, 0.3 + 0.04 - 1e-12);   // within 0.1 to 0.9 of its length
            EXPECT_LE(s.targetX, 0.7 - 0.04 + 1e-12);
        }
        EXPECT_EQ(s.startY, -0.03);
        EXPECT_GE(s.startX, 0.0);
        EXPECT_LE(s.startX, 1.0);
        EXPECT_LE(std::abs(s.startX - s.targetX), 0.25);
    }
    const double share = static_cast<double>(onTop) / (onTop + onBottom);
    EXPECT_GT(onTop + onBottom, 1000);
    EXPECT_NEAR(share, 0.7, 0.04);
}

TEST(StormSimulation, AMainBoltRunsFromTheTopToItsTargetAndThins) {
    StormState state(31);
    StormParams params = hitsOnly();
    params.branching = 0.0;
    params.thickness = 2.0;
    stormStep(state, kDt, params, edgesOnly(), kickOf(1.0));
    ASSERT_EQ(state.strikeCount, 1);
    const Strike& strike = state.strikes[0];
    EXPECT_DOUBLE_EQ(strike.strength, 1.0); // 0.85 + 0.15 kick
    EXPECT_GE(strike.hue, 0.55);
    EXPECT_LT(strike.hue, 0.7);
    // 2^5 bolt pieces, then 5 impact sparks.
    ASSERT_EQ(strike.pieceCount, 37);
    const double w = 0.0042 * 2.0;
    for (int j = 0; j < 32; ++j) {
        SCOPED_TRACE(j);
        const BoltPiece& p = state.pieces[static_cast<std::size_t>(j)];
        // The width falls linearly to 0.45 of w at the target. Each piece ends with the width the
        // next one starts with, so the channel has no steps.
        EXPECT_DOUBLE_EQ(p.widthA, w * (1.0 - 0.55 * j / 32.0));
        EXPECT_DOUBLE_EQ(p.widthB, w * (1.0 - 0.55 * (j + 1) / 32.0));
        // The channel grows downwards: piece 16 lights up 0.03 s after the strike, and the sparks
        // at 0.06 s, when the bolt has arrived.
        EXPECT_DOUBLE_EQ(p.delay, 0.06 * j / 32.0);
        if (j > 0) {
            // Exact equality, since neighbours share the joint itself; the slightest difference
            // would leave a gap.
            EXPECT_EQ(p.ax, state.pieces[static_cast<std::size_t>(j - 1)].bx);
            EXPECT_EQ(p.ay, state.pieces[static_cast<std::size_t>(j - 1)].by);
        }
    }
    EXPECT_EQ(state.pieces[31].bx, strike.targetX);
    EXPECT_EQ(state.pieces[31].by, strike.targetY);
    for (int j = 32; j < 37; ++j) {
        SCOPED_TRACE(j);
        const BoltPiece& p = state.pieces[static_cast<std::size_t>(j)];
        EXPECT_EQ(p.ax, strike.targetX);
        EXPECT_EQ(p.ay, strike.targetY);
        const double length = std::hypot(p.bx - p.ax, p.by - p.ay);
        EXPECT_GE(length, 0.015 - 1e-12);
        EXPECT_LE(length, 0.05 + 1e-12);
        // Smaller y is higher up. Each spark leaves at least 0.05 pi above the horizontal, to
        // either side.
        EXPECT_LE(p.by, p.ay - length * std::sin(0.05 * kPi) + 1e-12); // upwards
        EXPECT_DOUBLE_EQ(p.widthA, w * 0.5);
        EXPECT_DOUBLE_EQ(p.widthB, w * 0.15);
        EXPECT_EQ(p.delay, 0.06);
    }
}

TEST(StormSimulation, BranchesGoDownAndRunLater) {
    StormState state(37);
    StormParams params = hitsOnly();
    params.branching = 1.0;
    int branched = 0;
    for (int k = 0; k < 40; ++k) {
        // Odd steps kick and even ones are silent, so every odd step sees a rise and makes a
        // strike: 20 in all.
        stormStep(state, 0.05, params, edgesOnly(), kickOf((k % 2) * 1.0));
        expectConsistentPool(state);
        if (k % 2 == 0) continue;
        const Strike& s = newest(state);
        ASSERT_GE(s.pieceCount, 37);
        // Beyond the main bolt and before the sparks: branch bolts of 8 pieces
        // (and their own branches), each delayed by where it leaves the
        // channel, thinner, and each ending below where it starts.
        const double w1 = 0.0042 * 0.55;
        const double w2 = w1 * 0.55;
        for (int j = 32; j < s.pieceCount - 5; ++j) {
            const BoltPiece& p = state.pieces[static_cast<std::size_t>(s.firstPiece + j)];
            // No branch leaves before the second joint of the channel, which the light reaches
            // after 0.06 * 2 / 32 = 0.00375 s.
            EXPECT_GE(p.delay, 0.06 * 2 / 32.0 - 1e-12);
            // The main bolt's 0.06 s and two levels of branches at 0.036 s each bound the latest
            // start.
            EXPECT_LT(p.delay, 0.06 + 2 * 0.036);
            EXPECT_LE(p.widthA, w1 + 1e-12);
            // Only the first piece of a branch has one of these widths. Along a first-level branch
            // the taper passes from 0.5875 to 0.519 of w1 between pieces 6 and 7, stepping over w2
            // at 0.55, so an inner piece is not taken for a start.
            if (p.widthA == w1 || p.widthA == w2) {
                ASSERT_LE(j + 8, s.pieceCount - 5);
                const BoltPiece& end = state.pieces[static_cast<std::size_t>(s.firstPiece + j + 7)];
                EXPECT_GT(end.by, p.ay);
                EXPECT_DOUBLE_EQ(end.widthB, p.widthA * (1.0 - 0.55));
            }
        }
        branched += s.pieceCount > 37 ? 1 : 0;
    }
    EXPECT_GE(branched, 15);
}

TEST(StormSimulation, AtMostEightStrikesAliveAndEachLives0Point9Seconds) {
    StormState state(41);
    const StormParams params = hitsOnly();
    int peak = 0;
    for (int frame = 0; frame < 200; ++frame) {
        const double kick = frame % 2 == 0 ? 1.0 : 0.0; // a rising kick every other step
        stormStep(state, 0.01, params, edgesOnly(), kickOf(kick));
        expectConsistentPool(state);
        peak = std::max(peak, state.strikeCount);
    }
    // Strikes come 0.02 s apart and live 0.9 s, so about 45 would be alive at once without the
    // limit.
    EXPECT_EQ(peak, kMaxStrikes);

    // One strike: alive up to 0.9 s, gone after.
    StormState one(43);
    stormStep(one, 0.01, params, edgesOnly(), kickOf(1.0));
    ASSERT_EQ(one.strikeCount, 1);
    const double birth = one.strikes[0].birth;
    for (int frame = 0; frame < 120; ++frame) {
        // The kick stays at 1.0 and so never rises again: no second strike can hide the end of the
        // first.
        stormStep(one, 0.01, params, edgesOnly(), kickOf(1.0));
        const double age = one.t - birth;
        // Ages within 1e-9 of 0.9 are not checked, because the summed time steps round to one side
        // or the other.
        if (age < 0.9 - 1e-9) {
            ASSERT_EQ(one.strikeCount, 1) << age;
        } else if (age > 0.9 + 1e-9) {
            ASSERT_EQ(one.strikeCount, 0) << age;
            ASSERT_EQ(one.pieceCount, 0);
        }
    }
}

TEST(StormSimulation, TheShiftedPoolKeepsTheNewestStrikesWithin1200Pieces) {
    // Branching above its slider range makes strikes of hundreds of pieces.
    StormState state(47);
    StormParams params = hitsOnly();
    params.branching = 5.0;
    bool overflowed = false;
    for (int frame = 0; frame < 60; ++frame) {
        const double kick = frame % 2 == 0 ? 1.0 : 0.0;
        const int before = state.strikeCount;
        stormStep(state, 0.01, params, edgesOnly(), kickOf(kick));
        expectConsistentPool(state);
        // The whole run lasts 0.6 s, so no strike dies of age. A kick that does not raise the
        // count therefore means that older strikes were dropped to make room.
        if (kick > 0.0 && state.strikeCount <= before) overflowed = true;
        if (kick > 0.0) {
            // The newest is whole: its impact sparks, last, leave the target.
            const Strike& s = newest(state);
            ASSERT_LT(s.pieceCount, kMaxBoltPieces);
            const BoltPiece& spark = state.pieces[static_cast<std::size_t>(s.firstPiece + s.pieceCount - 1)];
            EXPECT_EQ(spark.ax, s.targetX);
            EXPECT_EQ(spark.delay, 0.06);
        }
    }
    EXPECT_TRUE(overflowed);
}

TEST(StormSimulation, RisingHitsMakeStrikesAndSparks) {
    StormState state(53);
    const StormParams params = hitsOnly();
    const ObstacleList obstacles = edgesOnly();
    const auto step = [&](double kick, double snare, double hat) {
        const int before = state.strikeCount;
        stormStep(state, 0.01, params, obstacles, StormAudio{0.0, kick, snare, hat});
        // The difference counts new strikes only because nothing leaves in between: the nine steps
        // take 0.09 s and make four strikes, short of both the lifetime and the limit of eight.
        return state.strikeCount - before;
    };
    EXPECT_EQ(step(0.45, 0.0, 0.0), 0); // not above 0.45
    EXPECT_EQ(step(0.5, 0.0, 0.0), 1);  // rising above it
    EXPECT_DOUBLE_EQ(newest(state).strength, 0.85 + 0.15 * 0.5);
    EXPECT_EQ(step(0.9, 0.0, 0.0), 0); // still above: no new strike
    // Falling below the threshold makes nothing itself but arms the next rise, so 0.46 strikes
    // again.
    EXPECT_EQ(step(0.3, 0.0, 0.0), 0);
    EXPECT_EQ(step(0.46, 0.0, 0.0), 1);

    EXPECT_EQ(step(0.0, 0.6, 0.0), 1);
    EXPECT_DOUBLE_EQ(newest(state).strength, 0.6);
    EXPECT_FALSE(newest(state).spark);
    EXPECT_EQ(step(0.0, 0.6, 0.0), 0);

    EXPECT_EQ(step(0.0, 0.0, 0.7), 1);
    const Strike& spark = newest(state);
    EXPECT_TRUE(spark.spark);
    EXPECT_DOUBLE_EQ(spark.strength, 0.75);
    EXPECT_GE(spark.startX, 0.05);
    EXPECT_LT(spark.startX, 0.95);
    EXPECT_GE(spark.startY, 0.05);
    EXPECT_LT(spark.startY, 0.85);
    EXPECT_LE(std::abs(spark.targetX - spark.startX), 0.06);
    EXPECT_GE(spark.targetY - spark.startY, 0.04);
    EXPECT_LT(spark.targetY - spark.startY, 0.1);
    ASSERT_EQ(spark.pieceCount, 8); // 3 rounds, no branching
    for (int j = 0; j < 8; ++j) {
        const BoltPiece& p = state.pieces[static_cast<std::size_t>(spark.firstPiece + j)];
        EXPECT_DOUBLE_EQ(p.delay, 0.036 * j / 8.0);
        EXPECT_DOUBLE_EQ(p.widthA, 0.0028 * (1.0 - 0.55 * j / 8.0));
    }
    EXPECT_EQ(step(0.0, 0.0, 0.7), 0);
}

TEST(StormSimulation, PackWritesVisiblePiecesAndTheGlows) {
    StormState state(1);
    state.t = 1.1;
    state.strikeCount = 3;
    state.pieceCount = 6;
    // Oldest: faded below 0.01, pieces and glows.
    state.strikes[0] = {0, 1, 0.3, 0.5, 0.62, 0.2, -0.03, 0.3, 1.0, false};
    state.pieces[0] = {0.2, -0.03, 0.3, 1.0, 0.004, 0.003, 0.0};
    // Age 0.1.
    state.strikes[1] = {1, 3, 1.0, 0.8, 0.6, 0.4, -0.03, 0.5, 1.0, false};
    state.pieces[1] = {0.4, -0.03, 0.45, 0.5, 0.004, 0.003, 0.0};     // f(0.1) = 0.28
    state.pieces[2] = {0.45, 0.5, 0.5, 1.0, 0.003, 0.002, 0.05};      // f(0.05) = 1
    state.pieces[3] = {0.5, 1.0, 0.52, 0.98, 0.002, 0.0006, 0.0999}; // f(0.0001) x 0.8 < 0.01
    // A spark of age 0.01: no glow.
    state.strikes[2] = {4, 2, 1.09, 0.75, 0.65, 0.1, 0.2, 0.12, 0.27, true};
    state.pieces[4] = {0.1, 0.2, 0.11, 0.24, 0.0028, 0.002, 0.0}; // f(0.01) = 1/3
    state.pieces[5] = {0.11, 0.24, 0.12, 0.27, 0.002, 0.0013, 0.02}; // not started

    // Filled with 5 so that a zero in the result has to have been written by the packer.
    std::vector<float> buffer(kStormBufferFloats, 5.0f);
    stormPack(state, buffer);
    // Strikes come out oldest first, each with its visible pieces followed by its two glows. A
    // piece's light is the envelope at the strike's age less the piece's delay, times the
    // strength: age 0.1 less 0.05 gives 1 * 0.8.
    const ElementFields expected[] = {
        {0.4, -0.03, 0.45, 0.5, 0.004, 0.003, 0.28 * 0.8, 0.6, 0, 0, 0, 0},
        {0.45, 0.5, 0.5, 1.0, 0.003, 0.002, 0.8, 0.6, 0, 0, 0, 0},
        {0.4, -0.03, 0.5, 1.0, 0.035, 0.035, 0.45 * 0.8, 0.6, 1, 0, 0, 0}, // G = f(0.07) x 0.8
        {0.5, -0.5, 0.5, 1.5, 1.4, 1.4, 0.07 * 0.8, 0.6, 1, 0, 0, 0},
        {0.1, 0.2, 0.11, 0.24, 0.0028, 0.002, 0.75 / 3.0, 0.65, 0, 0, 0, 0},
    };
    expectElements(buffer, expected);
}

TEST(StormSimulation, SameSeedSameStorm) {
    const ObstacleList obstacles = zoneWithATop();
    const auto step = [&](StormState& s, int frame) {
        // Each hit is held for two or three frames yet counts once per cycle, so the run also
        // depends on the remembered levels. The kick at frame 880 is about 0.32 s old at the end
        // of the 900 frames, still bright enough to show.
        const StormAudio audio{0.3, frame % 40 < 3 ? 0.9 : 0.0, frame % 55 < 2 ? 0.8 : 0.0, frame % 13 < 2 ? 0.8 : 0.0};
        stormStep(s, kDt, StormParams{}, obstacles, audio);
    };
    const auto packed = expectSeedDecides<StormState>(7, 900, kStormBufferFloats, step, stormPack);
    // Keeps the comparison from resting on empty pictures, which would match whatever the storm
    // did.
    EXPECT_GT(packed[0], 0.0f);
}

} // namespace
} // namespace velmora
