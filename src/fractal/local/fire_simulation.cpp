/*
 * Advances a fixed ring of particles and turns the living ones into capsules. fireStep first
 * spawns flames, a burst on a kick, and embers, then ages, moves and collides the living particles
 * in the same call, so a new particle already moves in its first step. The state carries the
 * clock, the random source, the fractional spawn backlogs and the previous kick and hat levels
 * from step to step. firePack only reads that state, so drawing changes nothing.
 */
#include "fractal/local/fire_simulation.hpp"

#include "fractal/local/capsule_elements.hpp"
#include "fractal/local/zone_index.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace velmora {

namespace {

constexpr double kGroundY = 1.005;
// A zone drawn down to the bottom edge ends at 1.0 or a hair above it, so
// the probe just below the edge misses it: one just inside the edge counts
// such a zone as lying on the bottom.
constexpr double kFloorProbeY = 0.99;
constexpr double kScanStartY = 0.985;
// From 0.985 down to the limit of 0.02 this gives at most 49 probes, the last at 0.025.
constexpr double kScanStepY = 0.02;
constexpr double kScanEndY = 0.02;
constexpr double kSpawnLift = 0.006;
constexpr int kMaxFlamesPerStep = 60;
constexpr int kKickFlames = 60;
constexpr int kMaxEmbersPerStep = 20;
constexpr int kHatEmbers = 8;
constexpr double kEdgeReach = 0.06;
constexpr double kEdgeHold = 0.004;
constexpr double kTopDeath = -0.1;
constexpr double kDeepInside = 0.05;
constexpr double kContactBand = 0.008;
constexpr double kPushOut = 0.004;
constexpr double kStreak = 0.035;

// Where fire starts at x: the bottom, or just above the forbidden region
// that covers the bottom there; none when the whole column is forbidden.
std::optional<double> spawnHeight(const ZoneIndex& zones, double x) {
    // Both probes must miss the zones before the bottom counts as open; a hit on either one sends
    // the search up the column.
    if (!zones.hasZones() || (!zones.inside(x, kGroundY) && !zones.inside(x, kFloorProbeY))) return kGroundY;
    for (int k = 0;; ++k) {
        const double y = kScanStartY - kScanStepY * k;
        if (!(y > kScanEndY)) break;
        // With a zone from 0.7 to the bottom, 0.705 is still inside and 0.685 is the first free
        // probe, so fire starts at 0.691, just above the zone's top.
        if (!zones.inside(x, y)) return y + kSpawnLift;
    }
    return std::nullopt;
}

// Takes the slot at next without looking at alive, so once the ring has gone round, the oldest
// written particle is replaced even if it still burns. life must be above zero, because later
// steps divide by initialLife.
void emit(FireState& s, double x, double y, double vx, double vy, double life, double size, bool ember) {
    FireParticle& p = s.particles[static_cast<std::size_t>(s.next)];
    p.x = x;
    p.y = y;
    p.vx = vx;
    p.vy = vy;
    p.life = life;
    p.initialLife = life;
    p.size = size;
    p.ember = ember;
    p.alive = true;
    s.next = (s.next + 1) % kMaxFireParticles;
}

double sign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

} // namespace

FireState::FireState(std::uint64_t seed) : random(seed) {}

void fireStep(FireState& s, double dt, const FireParams& params, const ObstacleList& obstacles,
              const FireAudio& audio) {
    const int tongues = static_cast<int>(std::clamp(std::round(params.flames), 2.0, 12.0));
    const double H = std::clamp(params.height, 0.2, 1.0) * (1.0 + 0.5 * audio.bass);
    const double V = std::clamp(params.turbulence, 2.0, 8.0);
    const ZoneIndex zones(obstacles);
    const bool spectrum = audio.bands.size() >= 8;
    s.t += dt;
    const double t = s.t;
    RandomSource& r = s.random;

    // 1. Flames, one tongue at a time.
    s.flameAccumulator += dt * (260.0 + 220.0 * audio.bass);
    // Clamped as a double first: a huge backlog must not overflow the int.
    const int flames = static_cast<int>(std::clamp(std::floor(s.flameAccumulator), 0.0, double(kMaxFlamesPerStep)));
    // Only the whole flames are taken off, so the fraction carries over: without bass a step of
    // 1/60 s adds 4.33, spawns 4 and keeps 0.33. A backlog beyond the cap stays for later steps.
    s.flameAccumulator -= flames;
    for (int k = 0; k < flames; ++k) {
        const int z = std::min(tongues - 1, static_cast<int>(std::floor(r.next() * tongues)));
        // The product of the sines lies within -1 and 1, which keeps F between 0.25 and 1 before
        // the spectrum acts on it. The z terms give the tongues different rhythms.
        double F = 0.625 + 0.375 * std::sin(t * (0.9 + (z % 5) * 0.37) + 2.1 * z) * std::sin(0.53 * t + 1.3 * z);
        if (spectrum) {
            const std::size_t n = audio.bands.size();
            const std::size_t index =
                std::min(n - 1, static_cast<std::size_t>(std::floor((z + 0.5) / tongues * static_cast<double>(n))));
            const double A = audio.bandGain;
            // At a bandGain of 0 the factor is 0.2 + 0.8 = 1 and F is unchanged; at 1 a silent
            // band leaves a fifth of F.
            F *= 0.2 + audio.bands[index] * 1.6 * A + (1.0 - A) * 0.8;
        }
        // F is the chance to spawn and also scales the upward speed below, so a weak tongue is
        // both thinner and lower.
        if (r.next() > F) continue;
        const double x = (z + 0.5) / tongues + r.uniform(-0.4, 0.4) / tongues;
        const auto y = spawnHeight(zones, x);
        if (!y) continue;
        const double vx = r.uniform(-0.02, 0.02);
        const double vy = -r.uniform(0.55, 0.95) * H * F;
        const double life = r.uniform(0.9, 1.5) * (0.6 + 0.6 * H);
        const double size = r.uniform(0.012, 0.026);
        emit(s, x, *y, vx, vy, life, size, false);
    }

    // 2. A burst on the kick.
    if (audio.kick > 0.45 && s.prevKick <= 0.45) {
        // Runs only on the step where the kick rises past 0.45; a kick that stays high does not
        // fire again until it has dropped back.
        for (int k = 0; k < kKickFlames; ++k) {
            const double x = r.uniform(0.02, 0.98);
            const auto y = spawnHeight(zones, x);
            if (!y) continue;
            const double vx = r.uniform(-0.05, 0.05);
            const double vy = -r.uniform(0.9, 1.5) * H;
            const double life = r.uniform(0.9, 1.4);
            const double size = r.uniform(0.016, 0.03);
            emit(s, x, *y, vx, vy, life, size, false);
        }
    }

    // 3. Embers.
    s.emberAccumulator += dt * (14.0 * std::max(0.0, params.embers) + 40.0 * audio.hat * std::max(0.0, params.embers));
    int embers = static_cast<int>(std::clamp(std::floor(s.emberAccumulator), 0.0, double(kMaxEmbersPerStep)));
    s.emberAccumulator -= embers;
    // Added after the cap, so a hat onset can bring one step to 28 embers.
    if (audio.hat > 0.5 && s.prevHat <= 0.5) embers += kHatEmbers;
    for (int k = 0; k < embers; ++k) {
        const double x = r.uniform(0.05, 0.95);
        const auto ground = spawnHeight(zones, x);
        if (!ground) continue; // no place for fire in this column
        // The smaller y is the higher one, so an ember never starts below the free spot of its
        // column: over a zone with ground at 0.691 it starts there, over open floor between 0.9
        // and 1.0.
        const double y = std::min(*ground, r.uniform(0.9, 1.0));
        const double vx = r.uniform(-0.12, 0.12);
        const double vy = -r.uniform(0.3, 0.7);
        const double life = r.uniform(1.2, 2.2);
        const double size = r.uniform(0.004, 0.008);
        emit(s, x, y, vx, vy, life, size, true);
    }
    s.prevKick = audio.kick;
    s.prevHat = audio.hat;

    for (auto& p : s.particles) {
        if (!p.alive) continue;
        // 4. Motion.
        p.life -= dt;
        if (p.life <= 0.0) {
            p.alive = false;
            continue;
        }
        const double age = 1.0 - p.life / p.initialLife;
        const double q = std::sin(11.0 * p.y + 2.6 * t + 7.0 * p.x) + 0.6 * std::sin(23.0 * p.y - 4.1 * t + 3.0 * p.x);
        p.vx += q * V * 0.018 * (p.ember ? 1.6 : 1.0) * dt * 6.0;
        p.vx *= std::exp(-0.8 * dt);
        if (!p.ember) {
            // Drag grows with age while the lift on the next line fades, so flames speed up when
            // young and stall when old. Embers skip both.
            p.vy *= 1.0 - 0.55 * age * dt * 3.0;
            p.vy -= 0.2 * (1.0 - age) * dt;
        }
        p.x += p.vx * dt;
        p.y += p.vy * dt;

        // 5. Side edges: a pull towards the nearer one (a change of
        // velocity), then held just inside it, climbing.
        const bool left = p.x <= 1.0 - p.x;
        const double d = left ? p.x : 1.0 - p.x;
        if (d < kEdgeReach) {
            // The pull grows linearly towards the edge: at d = 0.03 it is half of 0.6 per second.
            // The max keeps it from growing further once a particle is past the edge.
            const double pull = (1.0 - std::max(d, 0.0) / kEdgeReach) * 0.6 * dt;
            p.vx += left ? -pull : pull;
            if (d < kEdgeHold) {
                if (left) {
                    p.x = kEdgeHold;
                    p.vx = std::max(p.vx, 0.0);
                } else {
                    p.x = 1.0 - kEdgeHold;
                    p.vx = std::min(p.vx, 0.0);
                }
                p.vy -= 0.35 * dt;
            }
        }

        // 6. The top, the zones and the mask.
        if (p.y < kTopDeath) {
            p.alive = false;
            continue;
        }
        if (!zones.hasZones()) continue;
        const ZoneIndex::Contact c = zones.contact(p.x, p.y);
        // Deeper than 0.05 the particle is dropped, since pushing it out would show as a jump;
        // shallower ones are moved to the outline below.
        if (c.inside && c.distance > kDeepInside) {
            p.alive = false;
            continue;
        }
        if (!c.inside && c.distance > kContactBand) continue;
        const ObstacleSegment& seg = *c.segment;
        if (c.inside) {
            // Signed distance from the segment's line along its normal. At off = -0.01 the
            // particle moves 0.014 along the normal and ends 0.004 outside.
            const double off = (p.x - seg.ax) * seg.nx + (p.y - seg.ay) * seg.ny;
            p.x += seg.nx * (kPushOut - off);
            p.y += seg.ny * (kPushOut - off);
        }
        const double drift = sign(p.vx);
        const double vn = p.vx * seg.nx + p.vy * seg.ny;
        // Only motion into the outline is turned: the normal part is cancelled and 80 % of it goes
        // along the tangent, so vn = -0.5 becomes 0.4 of sliding speed.
        if (vn < 0.0) {
            double tx = seg.tx;
            double ty = seg.ty;
            // Picks the tangent direction that climbs (negative y). On a level segment the climb
            // term is zero and the sideways drift decides.
            if (-ty + 0.3 * tx * drift < 0.0) {
                tx = -tx;
                ty = -ty;
            }
            p.vx += -vn * seg.nx + 0.8 * -vn * tx;
            p.vy += -vn * seg.ny + 0.8 * -vn * ty;
        }
        // Contact burns an extra 60 % of the initial life per second. This can take life below
        // zero; the particle is then removed at the start of the next step.
        p.life -= dt * p.initialLife * 0.6;
    }
}

void firePack(const FireState& s, std::span<float> buffer) {
    CapsuleWriter out(buffer);
    for (const auto& p : s.particles) {
        if (!p.alive) continue;
        // Clamped because contact may have left life below zero, and the square root below needs a
        // value that is not negative.
        const double c = std::max(0.0, p.life / p.initialLife);
        CapsuleElement e;
        e.ax = p.x;
        e.ay = p.y;
        // The tail lies where the particle would have been 0.035 s earlier at its present
        // velocity, so faster particles draw longer streaks.
        e.bx = p.x - kStreak * p.vx;
        e.by = p.y - kStreak * p.vy;
        e.widthA = p.size * (0.5 + c);
        e.widthB = 0.6 * e.widthA;
        // Embers hold full opacity until half their life is gone and then fade; flames dim from
        // the start.
        e.opacity = p.ember ? 0.9 * std::min(1.0, 2.0 * c) : 0.5 * std::sqrt(c);
        e.hue = c;
        e.kind = p.ember ? 1.0 : 0.0;
        out.add(e);
    }
}

} // namespace velmora
