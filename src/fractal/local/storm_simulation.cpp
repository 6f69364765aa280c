/*
 * Grows branching lightning bolts as short pieces and fades them by age. Strikes lie oldest first,
 * and each owns a contiguous run of one shared piece pool, so pieces can be added to the newest
 * strike alone. A step advances the clock, starts strikes from the idle timer and from rising
 * beats, then drops expired ones. Packing leaves the state untouched: it works out each piece's
 * brightness from the strike's age and the piece's own delay.
 */
#include "fractal/local/storm_simulation.hpp"

#include "fractal/local/capsule_elements.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxRounds = 5;
constexpr int kMaxPathPoints = (1 << kMaxRounds) + 1;
constexpr int kMaxBoltDepth = 2;
constexpr double kBoltRun = 0.06;   // a main bolt runs its length in this time
constexpr double kBranchRun = 0.036; // a branch (depth > 0) in this
// Equal to kBoltRun, so the impact sparks light up as the main bolt reaches its target.
constexpr double kSparkDelay = 0.06;
constexpr int kImpactSparks = 5;
constexpr double kGlowDelay = 0.03;
constexpr double kMinOpacity = 0.01;
constexpr std::size_t kMaxStormElements = kMaxBoltPieces + 2 * kMaxStrikes; // 1216

struct Vec {
    double x = 0.0, y = 0.0;
};

// Drops the oldest strike; its pieces leave the front of the pool and the
// others shift down (in place, no allocation).
void dropOldest(StormState& s) {
    if (s.strikeCount == 0) return;
    const int n = s.strikes[0].pieceCount;
    std::copy(s.pieces.begin() + n, s.pieces.begin() + s.pieceCount, s.pieces.begin());
    s.pieceCount -= n;
    for (int k = 1; k < s.strikeCount; ++k) {
        Strike strike = s.strikes[static_cast<std::size_t>(k)];
        // The start index moves down with the pieces; otherwise the strike would point into its
        // neighbour's run.
        strike.firstPiece -= n;
        s.strikes[static_cast<std::size_t>(k - 1)] = strike;
    }
    --s.strikeCount;
    s.strikes[static_cast<std::size_t>(s.strikeCount)] = Strike{};
}

// Builds into the newest strike (the last one). The pool is shared: when it
// is full, older strikes are dropped, oldest first, which gives the same
// strikes as building the new one apart and then dropping the oldest while
// the total exceeds 1200 with more than one strike. A strike alone holds at
// most 1200 pieces. Returns false when there is no room.
bool addPiece(StormState& s, const BoltPiece& piece) {
    while (s.pieceCount >= kMaxBoltPieces && s.strikeCount > 1) dropOldest(s);
    if (s.pieceCount >= kMaxBoltPieces) return false;
    s.pieces[static_cast<std::size_t>(s.pieceCount++)] = piece;
    // The newest strike is looked up after the drops above, because they move it to a lower index.
    ++s.strikes[static_cast<std::size_t>(s.strikeCount - 1)].pieceCount;
    return true;
}

// Appends an empty strike (dropping the oldest when 8 are alive).
void beginStrike(StormState& s) {
    while (s.strikeCount >= kMaxStrikes) dropOldest(s);
    Strike& strike = s.strikes[static_cast<std::size_t>(s.strikeCount++)];
    strike = Strike{};
    strike.firstPiece = s.pieceCount;
    strike.pieceCount = 0;
}

// Midpoint displacement: 2^rounds + 1 points into `out`; returns their count.
int boltPath(RandomSource& random, Vec start, Vec end, int rounds, double jag, std::array<Vec, kMaxPathPoints>& out) {
    // Keeps the path within its arrays: five rounds grow 2 points to 3, 5, 9, 17 and finally 33.
    rounds = std::clamp(rounds, 0, kMaxRounds);
    std::array<Vec, kMaxPathPoints> next{};
    out[0] = start;
    out[1] = end;
    int count = 2;
    // Largest sideways shift, in proportion to the bolt's length. For length 1 and jag 0.07 the
    // rounds shift by up to 0.07, 0.0385, 0.0212 and so on, so early rounds set the shape and
    // later ones add fine detail.
    double v = std::hypot(end.x - start.x, end.y - start.y) * jag;
    for (int round = 0; round < rounds; ++round) {
        int n = 0;
        for (int k = 0; k + 1 < count; ++k) {
            const Vec a = out[static_cast<std::size_t>(k)];
            const Vec b = out[static_cast<std::size_t>(k + 1)];
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double len = std::hypot(dx, dy);
            // Two points that coincide have no normal; zero avoids dividing by zero and leaves the
            // midpoint in place.
            const double px = len > 0.0 ? -dy / len : 0.0;
            const double py = len > 0.0 ? dx / len : 0.0;
            const double shift = random.uniform(-1.0, 1.0) * v;
            next[static_cast<std::size_t>(n++)] = a;
            next[static_cast<std::size_t>(n++)] = {(a.x + b.x) * 0.5 + px * shift, (a.y + b.y) * 0.5 + py * shift};
        }
        // Each pair above adds its start and its midpoint, so the end of the path has to be added
        // separately.
        next[static_cast<std::size_t>(n++)] = out[static_cast<std::size_t>(count - 1)];
        std::copy(next.begin(), next.begin() + n, out.begin());
        count = n;
        v *= 0.55;
    }
    return count;
}

// Adds one path as tapering pieces, then calls itself for side branches. The path is a local copy,
// so it stays usable when a branch fills the pool and older strikes shift out.
void bolt(StormState& s, Vec start, Vec end, int rounds, double jag, double w, double delay, double branching,
          int depth) {
    std::array<Vec, kMaxPathPoints> path{};
    const int points = boltPath(s.random, start, end, rounds, jag, path);
    const int m = points - 1;
    const double run = depth == 0 ? kBoltRun : kBranchRun;
    for (int j = 0; j < m; ++j) {
        BoltPiece piece;
        piece.ax = path[static_cast<std::size_t>(j)].x;
        piece.ay = path[static_cast<std::size_t>(j)].y;
        piece.bx = path[static_cast<std::size_t>(j + 1)].x;
        piece.by = path[static_cast<std::size_t>(j + 1)].y;
        // Tapers from w to 0.45 w over the path. One piece's widthB equals the next one's widthA,
        // so the joints show no step.
        piece.widthA = w * (1.0 - 0.55 * j / m);
        piece.widthB = w * (1.0 - 0.55 * (j + 1) / m);
        // Staggered delays make the bolt run from start to end: piece 16 of 32 in a main bolt
        // lights after 0.03.
        piece.delay = delay + run * j / m;
        if (!addPiece(s, piece)) break;
    }
    // Ends the recursion: bolts exist at depths 0, 1 and 2, and those at depth 2 do not branch.
    if (depth >= kMaxBoltDepth || branching <= 0.0) return;
    const double direction = std::atan2(end.y - start.y, end.x - start.x);
    for (int j = 2; j <= m - 2; ++j) {
        // The chance is drawn per inner joint and falls with depth. With branching 0.5, a main
        // bolt's 29 joints each have a chance of 0.1, about three branches on average.
        if (s.random.next() >= branching * 0.2 / (1 + depth)) continue;
        const double side = s.random.next() < 0.5 ? -1.0 : 1.0;
        const double angle = direction + side * s.random.uniform(0.3, 1.0);
        const double length = s.random.uniform(0.08, 0.26) / (1 + depth);
        const Vec from = path[static_cast<std::size_t>(j)];
        // The floor on the sine keeps branches heading down even when the angle points up. A
        // branch's delay below is the moment the parent reaches this joint.
        const Vec to{from.x + std::cos(angle) * length, from.y + std::max(0.01, std::sin(angle)) * length};
        bolt(s, from, to, 3, jag * 0.9, w * 0.55, delay + run * j / m, branching, depth + 1);
    }
}

void strike(StormState& s, double strength, const StormParams& params, const ObstacleList& obstacles) {
    // Target: the top of a zone (7 times in 10 when there is one) or the bottom edge.
    const auto facingUp = [](const ObstacleSegment& seg) { return seg.isZone() && seg.ny < -0.4 && seg.len > 0.01; };
    int tops = 0;
    for (const auto& seg : obstacles.segments) tops += facingUp(seg) ? 1 : 0;
    Vec target;
    if (tops > 0 && s.random.next() < 0.7) {
        // Picks evenly among the counted tops; the min keeps the index in range if the product
        // rounds up to tops. The loop below must use the same facingUp test as the count, or the
        // pick could go unfound.
        const int pick = std::min(tops - 1, static_cast<int>(s.random.next() * tops));
        int seen = 0;
        for (const auto& seg : obstacles.segments) {
            if (!facingUp(seg)) continue;
            if (seen++ != pick) continue;
            const double along = s.random.uniform(0.1, 0.9) * seg.len;
            // Lifts the impact point slightly off the outline along the segment's normal.
            target = {seg.ax + seg.tx * along + seg.nx * 0.002, seg.ay + seg.ty * along + seg.ny * 0.002};
            break;
        }
    } else {
        target = {s.random.uniform(0.05, 0.95), 1.0};
    }
    const Vec start{std::clamp(target.x + s.random.uniform(-0.25, 0.25), 0.0, 1.0), -0.03};
    const double w = 0.0042 * std::clamp(params.thickness, 0.5, 3.0);
    // Jaggedness 5 gives 0.07; the clamped range gives 0.028 to 0.112.
    const double jag = 0.07 * std::clamp(params.jaggedness, 2.0, 8.0) / 5.0;

    beginStrike(s);
    bolt(s, start, target, 5, jag, w, 0.0, params.branching, 0);
    for (int k = 0; k < kImpactSparks; ++k) {
        // These angles have a negative sine, which is upwards with y down, so sparks fly away from
        // the surface.
        const double angle = s.random.uniform(1.05 * kPi, 1.95 * kPi);
        const double length = s.random.uniform(0.015, 0.05);
        BoltPiece piece;
        piece.ax = target.x;
        piece.ay = target.y;
        piece.bx = target.x + std::cos(angle) * length;
        piece.by = target.y + std::sin(angle) * length;
        piece.widthA = w * 0.5;
        piece.widthB = w * 0.15;
        piece.delay = kSparkDelay;
        if (!addPiece(s, piece)) break;
    }
    // The pool may have shifted while building: the new strike is the last.
    Strike& made = s.strikes[static_cast<std::size_t>(s.strikeCount - 1)];
    made.birth = s.t;
    made.strength = strength;
    made.hue = s.random.uniform(0.55, 0.7);
    made.startX = start.x;
    made.startY = start.y;
    made.targetX = target.x;
    made.targetY = target.y;
    made.spark = false;
}

void spark(StormState& s, const StormParams& params) {
    const Vec from{s.random.uniform(0.05, 0.95), s.random.uniform(0.05, 0.85)};
    const double across = s.random.uniform(-0.06, 0.06);
    const double below = s.random.uniform(0.04, 0.1);
    const Vec to{from.x + across, from.y + below};
    beginStrike(s);
    // Depth 1 selects the shorter branch run time, and zero branching leaves a single path of 8
    // pieces.
    bolt(s, from, to, 3, 0.09, 0.0028 * std::max(0.5, params.thickness), 0.0, 0.0, 1);
    Strike& made = s.strikes[static_cast<std::size_t>(s.strikeCount - 1)];
    made.birth = s.t;
    made.strength = 0.75;
    made.hue = s.random.uniform(0.55, 0.7);
    made.startX = from.x;
    made.startY = from.y;
    made.targetX = to.x;
    made.targetY = to.y;
    made.spark = true;
}

} // namespace

StormState::StormState(std::uint64_t seed) : random(seed) {}

// Brightness at age a: a quick rise, a full flash, a dip to 0.28, a second flash, then a decay
// that falls to about 0.37 at a = 0.34. Ages of zero or less give 0, which hides pieces whose
// delay has not passed.
double flashEnvelope(double a) {
    if (a <= 0.0) return 0.0;
    if (a < 0.03) return a / 0.03;
    if (a < 0.09) return 1.0;
    if (a < 0.14) return 0.28;
    if (a < 0.2) return 0.9;
    return std::exp(-(a - 0.2) / 0.14);
}

void stormStep(StormState& s, double dt, const StormParams& params, const ObstacleList& obstacles,
               const StormAudio& audio) {
    s.t += dt;

    // Frequency 5 without bass drains 0.6 per unit of time, so a timer reset to 1 lasts about
    // 1.67; bass at 1 drains it four times as fast. The timer is reset rather than topped up, so a
    // long dt yields one idle strike at most.
    s.idleTimer -= dt * std::max(0.0, params.frequency) * 0.12 * (1.0 + 3.0 * audio.bass);
    if (s.idleTimer <= 0.0) {
        strike(s, s.random.uniform(0.75, 1.0), params, obstacles);
        s.idleTimer = s.random.uniform(0.6, 1.4);
    }
    // Fires on the crossing alone: a kick held at 0.8 starts one strike and must fall to 0.45 or
    // below before the next. The previous levels are therefore stored after all three tests.
    if (audio.kick > 0.45 && s.prevKick <= 0.45) strike(s, 0.85 + 0.15 * audio.kick, params, obstacles);
    if (audio.snare > 0.5 && s.prevSnare <= 0.5) strike(s, 0.6, params, obstacles);
    if (audio.hat > 0.5 && s.prevHat <= 0.5) spark(s, params);
    s.prevKick = audio.kick;
    s.prevSnare = audio.snare;
    s.prevHat = audio.hat;

    while (s.strikeCount > 0 && s.t - s.strikes[0].birth > kStrikeLifetime) dropOldest(s);
}

void stormPack(const StormState& s, std::span<float> buffer) {
    CapsuleWriter out(buffer);
    const auto add = [&out](const CapsuleElement& e) {
        if (out.count() < kMaxStormElements) out.add(e);
    };
    for (int k = 0; k < s.strikeCount; ++k) {
        const Strike& strike = s.strikes[static_cast<std::size_t>(k)];
        const double age = s.t - strike.birth;
        for (int j = 0; j < strike.pieceCount; ++j) {
            const BoltPiece& p = s.pieces[static_cast<std::size_t>(strike.firstPiece + j)];
            const double opacity = flashEnvelope(age - p.delay) * strike.strength;
            if (opacity < kMinOpacity) continue;
            add({p.ax, p.ay, p.bx, p.by, p.widthA, p.widthB, opacity, strike.hue, 0.0});
        }
        // Small sparks get no glow; the two wide elements below are for full strikes.
        if (strike.spark) continue;
        const double glow = flashEnvelope(age - kGlowDelay) * strike.strength;
        if (glow < kMinOpacity) continue;
        add({strike.startX, strike.startY, strike.targetX, strike.targetY, 0.035, 0.035, 0.45 * glow, strike.hue, 1.0});
        // A very wide, faint capsule down the middle, running past the top and bottom edges,
        // brightens the whole picture with the flash.
        add({0.5, -0.5, 0.5, 1.5, 1.4, 1.4, 0.07 * glow, strike.hue, 1.0});
    }
}

} // namespace velmora
