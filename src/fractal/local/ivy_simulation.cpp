/*
 * Grows stems from moving tips and keeps what they leave behind as ageing pieces and leaves.
 * ivyStep first carries clinging tips over to a changed obstacle list, then starts roots, moves
 * the tips that were alive at that point, and drops what is too old. A tip is either free,
 * steering by its heading, or bound to a segment by wall, wallS and wallDir. Both modes share the
 * code that measures length, records pieces and ends the tip. ivyPack only reads the two rings and
 * draws them by age.
 */
#include "fractal/local/ivy_simulation.hpp"

#include "fractal/local/capsule_elements.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kUp = -kPi / 2.0; // heading straight up (y down)

constexpr double kRootY = 1.02;
constexpr double kRootWidth = 0.0052;
constexpr double kMaxAliveShare = 0.6; // roots only while fewer than 60 % of the tips are alive
constexpr double kClingOffset = 0.004;
constexpr double kCatchDistance = 0.018;
// Distance a tip travels before a piece is recorded; leaf chances are drawn once per piece, so
// changing this also changes how dense the leaves are.
constexpr double kPieceLength = 0.014;
constexpr double kMinWidth = 0.0011;
constexpr double kMaxAge = 22.0;
constexpr double kFadeStart = 18.0;
// Bound on the segments a clinging tip passes in one step (a step is far
// shorter than a segment; this only guards against degenerate outlines).
constexpr int kMaxSegmentHops = 16;

struct Derived {
    double growth = 0.0; // g
    double curl = 0.0;   // c
    int depthLimit = 1;  // D
    double leaves = 0.0; // L
};

// Brings a difference of headings into -pi to pi, so that a tip turns back the short way round.
double wrapAngle(double a) { return std::remainder(a, 2.0 * kPi); }

// Reaches zero exactly at kMaxAge, where ivyStep removes the entry, so nothing vanishes while
// visible. At age 20 the result is 0.5.
double fade(double age) {
    if (age <= kFadeStart) return 1.0;
    return std::max(0.0, (kMaxAge - age) / (kMaxAge - kFadeStart));
}

// Depth 0 is a root; "Branches" D allows depths 0 ... D - 1, so that 1 gives
// single stems (the catalogue: "1 = tiges simples").
bool mayBranch(const IvyTip& tip, int depthLimit) { return tip.depth + 1 < depthLimit; }

// A fresh tip in the first free slot; nullptr when all are alive.
IvyTip* newTip(IvyState& s, double x, double y, double heading, double width, int depth, double maxLength,
               double hue) {
    // The slots live in a fixed array, so a reference to the parent tip stays valid while its
    // branch is created. The full reset clears the wall, length and distance left by the slot's
    // last user.
    for (auto& tip : s.tips) {
        if (tip.alive) continue;
        tip = IvyTip{};
        tip.x = x;
        tip.y = y;
        tip.heading = heading;
        tip.width = width;
        tip.depth = depth;
        tip.alive = true;
        tip.wall = -1;
        tip.maxLength = maxLength;
        tip.lastX = x;
        tip.lastY = y;
        tip.hue = hue;
        return &tip;
    }
    return nullptr;
}

// When the ring is full the oldest piece is overwritten and the count stays at its limit, so the
// oldest entry can still be found at head minus count.
void addPiece(IvyState& s, const IvyPiece& piece) {
    s.pieces[static_cast<std::size_t>(s.pieceHead)] = piece;
    s.pieceHead = (s.pieceHead + 1) % kMaxIvyPieces;
    s.pieceCount = std::min(s.pieceCount + 1, kMaxIvyPieces);
}

void addLeaf(IvyState& s, const IvyTip& tip, double L) {
    const double side = s.random.next() < 0.5 ? -1.0 : 1.0;
    IvyLeaf leaf;
    leaf.x = tip.x;
    leaf.y = tip.y;
    // With L = 0.5 and a stem at least 0.004 wide both factors are 1 and the leaf measures 0.02 to
    // 0.046; thinner stems bear smaller leaves.
    leaf.size = (0.02 + 0.026 * s.random.next()) * (0.6 + 0.4 * std::min(1.0, tip.width / 0.004)) * (0.7 + 0.6 * L);
    const double angle = tip.heading + side * (0.7 + 0.7 * s.random.next());
    leaf.dx = std::cos(angle);
    leaf.dy = std::sin(angle);
    leaf.hue = tip.hue + 0.1 + 0.06 * s.random.next();
    leaf.birth = s.t;
    s.leaves[static_cast<std::size_t>(s.leafHead)] = leaf;
    s.leafHead = (s.leafHead + 1) % kMaxIvyLeaves;
    s.leafCount = std::min(s.leafCount + 1, kMaxIvyLeaves);
}

// Starts just below the visible square, heading at most 0.25 rad off vertical, and sets the next
// root 1.1 to 1.9 s ahead. The caller has checked the share of living tips, so a slot is free and
// the result of newTip is not needed.
void growRoot(IvyState& s) {
    const double x = 0.04 + 0.92 * s.random.next();
    const double heading = kUp + (s.random.next() - 0.5) * 0.5;
    const double maxLength = 0.7 + 0.6 * s.random.next();
    const double hue = 0.28 + 0.06 * s.random.next();
    newTip(s, x, kRootY, heading, kRootWidth, 0, maxLength, hue);
    s.rootTimer = 1.1 + 0.8 * s.random.next();
}

// Derives position and heading from wall state alone. wallS must already lie on the segment, and
// the tip ends up kClingOffset out along the normal.
void placeOnWall(IvyTip& tip, const ObstacleSegment& seg) {
    tip.x = seg.ax + seg.tx * tip.wallS + seg.nx * kClingOffset;
    tip.y = seg.ay + seg.ty * tip.wallS + seg.ny * kClingOffset;
    tip.heading = std::atan2(seg.ty * tip.wallDir, seg.tx * tip.wallDir);
}

// Advances a clinging tip by `step` along its outline. Returns false when it
// has let go (at the end of an unlinked segment).
bool creep(IvyTip& tip, double step, const ObstacleList& obstacles) {
    const auto& segs = obstacles.segments;
    // wallDir gives the sign, so one position along the segment serves both directions and may
    // leave it at either end.
    tip.wallS += step * tip.wallDir;
    for (int hop = 0; hop < kMaxSegmentHops; ++hop) {
        const ObstacleSegment& seg = segs[static_cast<std::size_t>(tip.wall)];
        if (tip.wallS > seg.len) {
            // What is left over continues on the neighbour: reaching 0.105 on a segment of length
            // 0.1 enters the next one at 0.005.
            const double over = tip.wallS - seg.len;
            if (seg.next < 0 || seg.next >= static_cast<int>(segs.size())) {
                tip.wallS = seg.len;
                placeOnWall(tip, seg);
                return false;
            }
            tip.wall = seg.next;
            tip.wallS = over;
        } else if (tip.wallS < 0.0) {
            const double over = -tip.wallS;
            if (seg.prev < 0 || seg.prev >= static_cast<int>(segs.size())) {
                tip.wallS = 0.0;
                placeOnWall(tip, seg);
                return false;
            }
            tip.wall = seg.prev;
            // Going backwards, the neighbour is entered from its far end, so the remainder is
            // taken off its length.
            tip.wallS = segs[static_cast<std::size_t>(tip.wall)].len - over;
        } else {
            break;
        }
    }
    const ObstacleSegment& seg = segs[static_cast<std::size_t>(tip.wall)];
    // Needed when the hop limit ends the loop with some distance still left over.
    tip.wallS = std::clamp(tip.wallS, 0.0, seg.len);
    placeOnWall(tip, seg);
    return true;
}

// The first segment that a free tip heading for (cx, cy) catches, with the
// candidate's position along it; -1 for none.
int catchSegment(const IvyTip& tip, double cx, double cy, const ObstacleList& obstacles, double& along) {
    const double hx = std::cos(tip.heading);
    const double hy = std::sin(tip.heading);
    const auto& segs = obstacles.segments;
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const ObstacleSegment& seg = segs[k];
        const double rx = cx - seg.ax;
        const double ry = cy - seg.ay;
        // Cheap rejection for short segments: a point within catching reach cannot be further from
        // the start, on either axis, than the length plus the catch distance.
        if (seg.len < 0.5 && (std::abs(rx) > seg.len + kCatchDistance || std::abs(ry) > seg.len + kCatchDistance))
            continue;
        const double s = rx * seg.tx + ry * seg.ty;
        if (s < 0.0 || s > seg.len) continue;
        // Measured along the normal, so a negative value means behind the outline; a tip there is
        // not caught.
        const double off = rx * seg.nx + ry * seg.ny;
        if (off < 0.0 || off > kCatchDistance) continue;
        if (hx * seg.nx + hy * seg.ny >= 0.0) continue; // must head against the normal
        along = s;
        // The first match in list order wins, not the nearest.
        return static_cast<int>(k);
    }
    return -1;
}

// Moves one tip by one step, free or clinging, then handles branching, recording and death for
// both modes. Its index i also offsets the wander, so that tips do not sway in unison.
void stepTip(IvyState& s, int i, double dt, const Derived& d, const ObstacleList& obstacles,
             const IvyAudio& audio, bool lostOutline) {
    IvyTip& tip = s.tips[static_cast<std::size_t>(i)];
    const auto& segs = obstacles.segments;
    const double step = d.growth * dt * (1.0 - 0.45 * tip.depth / d.depthLimit);
    // The mode the tip moves in this step (a tip that lets go or catches a
    // segment on the way keeps it for the branching below).
    const bool movedFree = tip.wall < 0 && !lostOutline;

    if (!movedFree) {
        if (lostOutline || tip.wall >= static_cast<int>(segs.size())) {
            tip.wall = -1; // its outline is gone: free, and still this step
            return;
        }
        // At an open end creep has already put the tip on the last point, so it only needs to be
        // released; from the next step it wanders on from there.
        if (!creep(tip, step, obstacles)) {
            tip.wall = -1;
        } else if (s.random.next() < 0.9 * dt) {
            const ObstacleSegment& seg = segs[static_cast<std::size_t>(tip.wall)];
            const double normal = std::atan2(seg.ny, seg.nx);
            bool branched = false;
            if (mayBranch(tip, d.depthLimit)) {
                const double side = s.random.next() < 0.5 ? -1.0 : 1.0;
                // Leaves within 0.35 rad of the normal, so the branch heads away from the outline
                // and catchSegment will not take it straight back.
                branched = newTip(s, tip.x, tip.y, normal + side * 0.35, tip.width * 0.75, tip.depth + 1,
                                  tip.maxLength * 0.5, tip.hue + 0.02) != nullptr;
            }
            // If no branch was made, because of the depth limit or a lack of slots, the tip itself
            // leaves the outline. After a successful branch it leaves as well in 30 % of cases.
            if (!branched || s.random.next() < 0.3) {
                const double side = s.random.next() < 0.5 ? -1.0 : 1.0;
                tip.wall = -1;
                tip.heading = normal + side * 0.25;
            }
        }
    } else {
        const double t = s.t;
        const double wander = (std::sin(1.7 * t + 3.1 * i) + 0.6 * std::sin(3.9 * t + 1.3 * i)) * 0.5;
        // Signed turn towards straight up. Roots follow it about twice as strongly as branches,
        // which may stray further.
        const double toUp = wrapAngle(kUp - tip.heading);
        const double pullUp = tip.depth == 0 ? 0.55 : 0.28;
        tip.heading += (wander * d.curl * 1.6 + 1.3 * audio.bass * std::sin(6.0 * t + i) + toUp * pullUp) * dt;
        const double cx = tip.x + std::cos(tip.heading) * step;
        const double cy = tip.y + std::sin(tip.heading) * step;
        double along = 0.0;
        // Tested at the candidate position with the new heading. A caught tip still moves to that
        // point; the next creep sets it onto the outline and turns its heading along it.
        const int caught = catchSegment(tip, cx, cy, obstacles, along);
        if (caught >= 0) {
            const ObstacleSegment& seg = segs[static_cast<std::size_t>(caught)];
            tip.wall = caught;
            tip.wallS = along;
            if (std::abs(seg.ty) > 0.2) {
                // On a segment that is not nearly level the direction is the one with falling y.
                // With seg.ty = 0.9 that is -1, against the tangent.
                tip.wallDir = seg.ty > 0.0 ? -1.0 : 1.0; // upwards
            } else {
                // On a nearly level segment neither way climbs much, so the tip keeps the side it
                // was already heading for.
                tip.wallDir = std::cos(tip.heading) * seg.tx + std::sin(tip.heading) * seg.ty >= 0.0 ? 1.0 : -1.0;
            }
        }
        tip.x = cx;
        tip.y = cy;
    }

    tip.length += step;
    tip.travelled += step;
    tip.width = std::max(kMinWidth, tip.width - 0.0016 * step);

    // The chance follows the distance grown, not time: without a kick a root branches on average
    // once per 0.2 units. Only tips that began the step free come here, so clinging ones do not
    // branch twice in a step.
    if (movedFree && mayBranch(tip, d.depthLimit) &&
        s.random.next() < step * (5.0 * (1.0 - 0.5 * tip.depth / d.depthLimit) + 40.0 * audio.kick)) {
        const double side = s.random.next() < 0.5 ? -1.0 : 1.0;
        const double turn = 0.5 + 0.6 * s.random.next();
        const double share = 0.35 + 0.3 * s.random.next();
        newTip(s, tip.x, tip.y, tip.heading + side * turn, tip.width * 0.72, tip.depth + 1, tip.maxLength * share,
               tip.hue + 0.015);
    }

    // The piece runs from the end of the last one to the present position, so consecutive pieces
    // join. The whole distance is covered, which is why travelled restarts at zero.
    if (tip.travelled >= kPieceLength) {
        IvyPiece piece;
        piece.ax = tip.lastX;
        piece.ay = tip.lastY;
        piece.bx = tip.x;
        piece.by = tip.y;
        piece.widthA = tip.width;
        // The far end narrows as the tip uses up its length, down to half its width at maxLength.
        piece.widthB = tip.width * (1.0 - 0.5 * std::min(1.0, tip.length / tip.maxLength));
        piece.birth = s.t;
        piece.hue = tip.hue;
        addPiece(s, piece);
        tip.lastX = tip.x;
        tip.lastY = tip.y;
        tip.travelled = 0.0;
        if (d.leaves > 0.0 && s.random.next() < d.leaves * (0.07 + 0.5 * audio.treble)) addLeaf(s, tip, d.leaves);
    }

    // There is no limit at the bottom because roots start at 1.02, below the edge. The pieces
    // already recorded outlive the tip and fade on their own.
    if (tip.length >= tip.maxLength || tip.x < -0.02 || tip.x > 1.02 || tip.y < -0.03) {
        if (d.leaves > 0.0) addLeaf(s, tip, d.leaves);
        tip.alive = false;
        tip.wall = -1;
    }
}

} // namespace

IvyState::IvyState(std::uint64_t seed) : random(seed) {}

// The anchors must be brought up to date before any tip moves, because creep uses wall directly as
// an index into the given list.
void ivyStep(IvyState& s, double dt, const IvyParams& params, const ObstacleList& obstacles,
             const IvyAudio& audio) {
    Derived d;
    // The default speed of 14 gives 0.168 units per second in silence, so a root needs about six
    // seconds to cross the square.
    d.growth = params.growthSpeed * 0.012 * (1.0 + 1.6 * audio.bass + 1.2 * audio.kick);
    d.curl = 0.25 + (params.curl - 2.0) * 0.28;
    d.depthLimit = static_cast<int>(std::clamp(std::round(params.maxDepth), 1.0, 10.0));
    d.leaves = std::clamp(params.leaves, 0.0, 1.0);
    const double excitement = std::min(1.0, 0.6 * audio.bass + 0.8 * audio.kick + 0.3 * audio.treble);
    s.t += dt;
    // A new list (a zone or a corner moved) renumbers the segments: a tip
    // clinging to one follows it to its new place, or has lost its outline
    // when that segment changed or went.
    std::array<bool, kMaxIvyTips> lostOutline{};
    if (s.anchors.differs(obstacles)) {
        for (int i = 0; i < kMaxIvyTips; ++i) {
            IvyTip& tip = s.tips[static_cast<std::size_t>(i)];
            if (tip.wall < 0) continue;
            // These lookups must finish before adopt below, which replaces the old list that the
            // indices still refer to.
            tip.wall = s.anchors.carry(tip.wall, obstacles);
            lostOutline[static_cast<std::size_t>(i)] = tip.wall < 0;
        }
        s.anchors.adopt(obstacles);
    }

    // 1. Roots.
    s.rootTimer -= dt * (1.0 + 2.5 * excitement);
    // Past 0.6 a kick can bring a root early, with a 35 % chance on each step it stays there.
    const bool due = s.rootTimer <= 0.0 || (audio.kick > 0.6 && s.random.next() < 0.35);
    if (due) {
        int alive = 0;
        for (const auto& tip : s.tips) alive += tip.alive ? 1 : 0;
        // With 72 slots the limit is 43.2, so a root still starts at 43 living tips. When it is
        // refused the timer stays expired, and the root follows as soon as there is room.
        if (alive < kMaxAliveShare * kMaxIvyTips) growRoot(s);
    }

    // 2. Tips: those alive now; branches made on the way start next step.
    std::array<bool, kMaxIvyTips> moving{};
    for (int i = 0; i < kMaxIvyTips; ++i) moving[static_cast<std::size_t>(i)] = s.tips[static_cast<std::size_t>(i)].alive;
    for (int i = 0; i < kMaxIvyTips; ++i) {
        // lostOutline was noted per slot before any movement. A slot that was empty then has no
        // wall, so a branch placed in it later cannot inherit the flag.
        if (moving[static_cast<std::size_t>(i)]) stepTip(s, i, dt, d, obstacles, audio, lostOutline[static_cast<std::size_t>(i)]);
    }

    // 3. Old pieces and leaves.
    while (s.pieceCount > 0) {
        // Adding the capacity keeps the index positive after the head has wrapped: head 3 with 5
        // pieces gives 1498. Entries are stored in order of birth, so the first one young enough
        // ends the search.
        const int oldest = (s.pieceHead - s.pieceCount + kMaxIvyPieces) % kMaxIvyPieces;
        if (s.t - s.pieces[static_cast<std::size_t>(oldest)].birth <= kMaxAge) break;
        --s.pieceCount;
    }
    while (s.leafCount > 0) {
        const int oldest = (s.leafHead - s.leafCount + kMaxIvyLeaves) % kMaxIvyLeaves;
        if (s.t - s.leaves[static_cast<std::size_t>(oldest)].birth <= kMaxAge) break;
        --s.leafCount;
    }
}

void ivyPack(const IvyState& s, std::span<float> buffer) {
    CapsuleWriter out(buffer);
    for (int k = 0; k < s.pieceCount; ++k) {
        const IvyPiece& p =
            s.pieces[static_cast<std::size_t>((s.pieceHead - s.pieceCount + k + kMaxIvyPieces) % kMaxIvyPieces)];
        const double a = s.t - p.birth;
        CapsuleElement e;
        e.ax = p.ax;
        e.ay = p.ay;
        e.bx = p.bx;
        e.by = p.by;
        e.widthA = p.widthA;
        e.widthB = p.widthB;
        // A fresh piece starts at 1.75 and settles to 0.55 within 0.7 s, which makes the growing
        // ends stand out.
        e.opacity = fade(a) * (0.55 + 1.2 * std::max(0.0, 1.0 - a / 0.7));
        e.hue = p.hue;
        e.kind = 0.0;
        out.add(e);
    }
    for (int k = 0; k < s.leafCount; ++k) {
        const IvyLeaf& l =
            s.leaves[static_cast<std::size_t>((s.leafHead - s.leafCount + k + kMaxIvyLeaves) % kMaxIvyLeaves)];
        const double a = s.t - l.birth;
        const double young = 1.0 - std::min(1.0, a / 0.5);
        // Leaves unfold in half a second, fast at first: after 0.25 s they have 75 % of their
        // size. Length and width both follow this value.
        const double grown = l.size * (1.0 - young * young);
        CapsuleElement e;
        e.ax = l.x;
        e.ay = l.y;
        e.bx = l.x + l.dx * grown;
        e.by = l.y + l.dy * grown;
        e.widthA = 0.34 * grown;
        e.widthB = 0.34 * grown;
        e.opacity = fade(a) * (0.7 + std::max(0.0, 1.0 - a / 0.8));
        e.hue = l.hue;
        e.kind = 1.0;
        out.add(e);
    }
}

} // namespace velmora
