#include "fractal/local/rain_simulation.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kMaxClingSize = 2.3;
// Overhang: a segment whose normal points this much downwards is the
// underside of a zone; drops hang there instead of sliding.
constexpr double kOverhangNormalY = 0.6;
constexpr double kFlatTopSlope = 0.22;
// A trickle at or below this never lets drops cling.
constexpr double kNoTrickle = 0.03;

double roundHalfUp(double x) { return std::floor(x + 0.5); }

double newSize(RandomSource& random) {
    const double r = random.next();
    return 0.55 + 1.15 * r * r;
}

struct Tuning {
    double b;         // base speed
    double gravity;   // G
    double restitution;
    double trickle;   // g
    double wind;      // W
};

void throwSplashes(RainState& state, int count, double x, double y, double nx, double ny, double speed,
                   double size) {
    RandomSource& random = state.random;
    const double facing = std::atan2(ny, nx);
    for (int c = 0; c < count; ++c) {
        RainSplash& s = state.splashes[static_cast<std::size_t>(state.nextSplash)];
        state.nextSplash = (state.nextSplash + 1) % kMaxSplashes;
        const double angle = facing + (random.next() - 0.5) * 2.2;
        const double f = speed * (0.4 + 0.9 * random.next());
        s.sx = x;
        s.sy = y;
        s.svx = std::cos(angle) * f;
        s.svy = std::sin(angle) * f;
        s.slife = 0.35 + 0.5 * random.next();
        s.smax = s.slife;
        s.ssize = size * (0.35 + 0.4 * random.next());
    }
}

bool isOverhang(const ObstacleSegment& s) { return s.ny > kOverhangNormalY; }

void letGo(RainDrop& d, const ObstacleSegment& seg) {
    if (isOverhang(seg)) {
        d.vx = 0.0;
        d.vy = 0.03;
    } else {
        d.vx = seg.tx * d.wallV;
        d.vy = seg.ty * d.wallV;
    }
    d.wall = -1;
}

// Runs a clinging drop along its outline. Returns true while it still
// clings (it is then done for this step); false once it has let go and
// must fall for the rest of the step, `leftFrom` then being the segment it
// let go of (-1 when that is gone).
bool slideClinging(RainState& state, RainDrop& d, double dt, const Tuning& k, const ObstacleList& obstacles,
                   int& leftFrom) {
    leftFrom = -1;
    const auto& segments = obstacles.segments;
    if (d.wall >= static_cast<int>(segments.size())) {
        // The zones changed under it: it falls with the speed it had.
        d.wall = -1;
        return false;
    }
    if (k.trickle <= kNoTrickle) {
        leftFrom = d.wall;
        letGo(d, segments[static_cast<std::size_t>(d.wall)]);
        return false;
    }
    RandomSource& random = state.random;
    int wall = d.wall;
    const ObstacleSegment* seg = &segments[static_cast<std::size_t>(wall)];
    double speed = d.wallV;
    bool release = false;

    if (d.stickPause > 0.0) {
        d.stickPause = std::max(0.0, d.stickPause - dt);
        speed = 0.0;
    } else if (isOverhang(*seg)) {
        speed = 0.0;
        d.size = std::min(kMaxClingSize, d.size + 0.5 * dt);
        if (d.size >= kMaxClingSize) {
            release = true;
        } else if (d.size > 1.5 && random.next() < 1.2 * dt) {
            release = true;
        }
    } else {
        if (std::abs(seg->ty) < kFlatTopSlope) {
            const double target = d.wallDir * (0.14 + 0.16 * k.trickle) * (0.6 + d.size);
            speed += (target - speed) * std::min(1.0, 4.0 * dt);
        } else {
            const double pull = 1.6 * k.gravity * seg->ty * (0.5 + d.size);
            const double friction = 3.4 - 1.9 * k.trickle;
            speed += (pull - speed * friction) * dt;
        }
        if (std::abs(speed) > 0.05 && random.next() < 1.6 * dt) {
            d.stickPause = 0.05 + 0.3 * random.next();
            speed *= 0.25;
        }
    }

    // A fast drop on a finely cut outline (a circle is 64 short segments)
    // can pass several segments in one step: it keeps moving on with its
    // overshoot as long as the outline leads downwards.
    double s = d.wallS + speed * dt;
    const double direction = speed > 0.0 ? 1.0 : (speed < 0.0 ? -1.0 : 0.0);
    const auto linked = [&](int index) -> const ObstacleSegment* {
        return index >= 0 && index < static_cast<int>(segments.size()) ? &segments[static_cast<std::size_t>(index)]
                                                                        : nullptr;
    };
    for (std::size_t hops = 0; hops <= segments.size(); ++hops) {
        if (s > seg->len) {
            const ObstacleSegment* next = linked(seg->next);
            if (next && (next->ty * direction > 0.2 || isOverhang(*next))) {
                s -= seg->len;
                wall = seg->next;
                seg = next;
                continue;
            }
            s = seg->len;
            release = true;
        } else if (s < 0.0) {
            const ObstacleSegment* prev = linked(seg->prev);
            if (prev && (-prev->ty > 0.2 || isOverhang(*prev))) {
                s += prev->len;
                wall = seg->prev;
                seg = prev;
                continue;
            }
            s = 0.0;
            release = true;
        }
        break;
    }
    s = std::clamp(s, 0.0, seg->len);

    const double o = 0.006 * d.size;
    d.x = seg->ax + seg->tx * s + seg->nx * o;
    d.y = seg->ay + seg->ty * s + seg->ny * o;
    d.wall = wall;
    d.wallS = s;
    d.wallV = speed;
    if (release) {
        leftFrom = wall;
        letGo(d, *seg);
        return false;
    }
    d.vx = seg->tx * speed;
    d.vy = seg->ty * speed;
    return true;
}

void restartAtTop(RainDrop& d, RandomSource& random, double b) {
    d.y = -0.05 - 0.3 * random.next();
    d.x = random.next();
    d.vx = (random.next() - 0.5) * 0.15;
    d.vy = b * (0.5 + 0.3 * random.next());
    d.size = newSize(random);
    d.wall = -1;
    d.stickPause = 0.0;
}

// Index of the first segment in list order the moving drop runs into, -1
// for none. Only contacts from the free side count: the drop must have been
// clear of the segment's line one step back and be moving against its normal.
// `skip` is the segment the drop has just let go of: it leaves it at exactly
// its radius, so the slightest push back (the wind at the foot of a side
// edge, gravity in a valley) would catch it again at once, and a drop run
// off the bottom of a side edge would hang below the surface for ever.
int firstHit(const RainDrop& d, double px, double py, double radius, const ObstacleList& obstacles, int skip) {
    const auto& segments = obstacles.segments;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (static_cast<int>(i) == skip) continue;
        const ObstacleSegment& s = segments[i];
        const double dx = d.x - s.ax;
        const double dy = d.y - s.ay;
        if (s.len < 0.5 && (std::abs(dx) > s.len + 0.08 || std::abs(dy) > s.len + 0.08)) continue;
        const double along = dx * s.tx + dy * s.ty;
        if (along < -radius || along > s.len + radius) continue;
        const double dist = dx * s.nx + dy * s.ny;
        if (!(dist < radius)) continue;
        const double prevDist = (px - s.ax) * s.nx + (py - s.ay) * s.ny;
        if (!(prevDist >= 0.2 * radius)) continue;
        if (!(d.vx * s.nx + d.vy * s.ny < 0.0)) continue;
        return static_cast<int>(i);
    }
    return -1;
}

void stepDrop(RainState& state, RainDrop& d, int index, double dt, const Tuning& k, const RainAudio& audio,
              const ObstacleList& obstacles) {
    RandomSource& random = state.random;

    int leftFrom = -1;
    if (d.wall >= 0 && slideClinging(state, d, dt, k, obstacles, leftFrom)) return;

    // Falling.
    d.vy += k.gravity * (0.6 + 0.5 * d.size) * dt;
    const double terminal = k.b * (2.4 + 2.2 * d.size);
    if (d.vy > terminal) d.vy += (terminal - d.vy) * std::min(1.0, 6.0 * dt);
    const double q = std::sin(0.8 * state.t + 4.5 * d.y + 0.37 * index) +
                     0.6 * std::sin(2.1 * state.t + 7.0 * d.x + index);
    d.vx += (q * k.wind * 1.6 / (0.6 + d.size) - 0.9 * d.vx) * dt;

    if (audio.burst > 0.02) {
        d.vy += audio.burst * k.b * 14.0 * dt;
        if (d.y > 0.15 && random.next() < audio.burst * 0.05) {
            d.y = -0.02 - 0.1 * random.next();
            d.x = random.next();
            d.vx = (random.next() - 0.5) * 0.1;
            d.vy = k.b * (1.2 + 0.8 * random.next());
            d.size = newSize(random);
            d.wall = -1;
            d.stickPause = 0.0;
            return;
        }
    }

    // The previous position is taken one step back from where the drop is
    // now, before it moves: a drop held against a side edge then counts as
    // having come from outside once the wind pushes it inwards by a fifth of
    // its radius in one step, and the edge catches it.
    const double px = d.x - d.vx * dt;
    const double py = d.y - d.vy * dt;
    d.x += d.vx * dt;
    d.y += d.vy * dt;
    const double radius = 0.006 * d.size;
    const int hit = firstHit(d, px, py, radius, obstacles, leftFrom);
    if (hit >= 0) {
        const ObstacleSegment& s = obstacles.segments[static_cast<std::size_t>(hit)];
        const double vn = d.vx * s.nx + d.vy * s.ny;
        const bool hard = -vn > 0.8 * k.b;
        const double dx = d.x - s.ax;
        const double dy = d.y - s.ay;
        const double along = dx * s.tx + dy * s.ty;
        const double dist = dx * s.nx + dy * s.ny;
        // Splashes start from the contact point on the outline, not from
        // inside the zone where the drop may already be.
        const double cx = d.x - s.nx * dist;
        const double cy = d.y - s.ny * dist;
        if (k.trickle > kNoTrickle && random.next() < std::min(1.0, 1.4 * k.trickle)) {
            d.wall = hit;
            d.wallS = std::clamp(along, 0.0, s.len);
            d.wallV = (d.vx * s.tx + d.vy * s.ty) * 0.5;
            d.wallDir = random.next() < 0.5 ? -1.0 : 1.0;
            d.stickPause = 0.0;
            if (hard) throwSplashes(state, 2, cx, cy, s.nx, s.ny, -vn * 0.5, d.size);
            d.vx = s.tx * d.wallV;
            d.vy = s.ty * d.wallV;
            return;
        }
        if (hard) {
            const int count = 2 + static_cast<int>(roundHalfUp(2.0 * d.size));
            throwSplashes(state, count, cx, cy, s.nx, s.ny, -vn * 0.6, d.size);
        }
        d.vx -= (1.0 + k.restitution) * vn * s.nx;
        d.vy -= (1.0 + k.restitution) * vn * s.ny;
        d.x += (radius - dist) * s.nx;
        d.y += (radius - dist) * s.ny;
    }

    if (d.x < 0.0) {
        d.x = 0.0;
        d.vx = 0.0;
    } else if (d.x > 1.0) {
        d.x = 1.0;
        d.vx = 0.0;
    }
    if (d.y >= 1.0) {
        const int count = 3 + static_cast<int>(roundHalfUp(3.0 * d.size));
        throwSplashes(state, count, d.x, 1.0, 0.0, -1.0, d.vy * 0.45, d.size);
        restartAtTop(d, random, k.b);
    }
}

} // namespace

RainState::RainState(std::uint64_t seed) : random(seed) {
    for (RainDrop& d : drops) {
        d.x = random.next();
        d.y = random.next();
        d.vx = 0.0;
        d.vy = 0.2;
        d.size = newSize(random);
    }
}

void rainStep(RainState& state, double dt, const RainParams& params, const ObstacleList& obstacles,
              const RainAudio& audio) {
    Tuning k;
    k.b = params.speed * 0.03 * audio.strength;
    k.gravity = 2.2 * k.b;
    k.restitution = std::clamp(0.3 + (params.bounce - 2.0) / 6.0 * 0.65, 0.3, 0.95);
    k.trickle = std::clamp(params.trickle, 0.0, 1.0);
    k.wind = 0.06 + std::min(0.5, (audio.strength - 1.0) * 0.06);
    state.t += dt;
    // A new list (a zone or a corner moved) renumbers the segments: a
    // clinging drop, active or resting, follows its segment to its new place,
    // or lets go with the speed it had when that segment changed or went.
    if (state.anchors.differs(obstacles)) {
        for (RainDrop& d : state.drops) d.wall = state.anchors.carry(d.wall, obstacles);
        state.anchors.adopt(obstacles);
    }

    const int count = std::clamp(params.drops, 0, kMaxDrops);
    for (int i = 0; i < count; ++i) {
        stepDrop(state, state.drops[static_cast<std::size_t>(i)], i, dt, k, audio, obstacles);
    }

    const double splashGravity = 1.6 * k.gravity;
    for (RainSplash& s : state.splashes) {
        if (s.slife <= 0.0) continue;
        s.slife -= dt;
        s.svy += splashGravity * dt;
        s.sx += s.svx * dt;
        s.sy += s.svy * dt;
        if (s.sy > 1.02 || s.sx < -0.02 || s.sx > 1.02) s.slife = 0.0;
        if (s.slife < 0.0) s.slife = 0.0;
    }
}

void rainPack(const RainState& state, int dropCount, std::span<float> buffer, double length) {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    if (buffer.size() < kRainBufferFloats) return;
    const int n = std::clamp(dropCount, 0, kMaxDrops);
    buffer[0] = static_cast<float>(n);
    buffer[1] = 0.0f; // zones are not drawn by the shader
    buffer[3] = static_cast<float>(length);
    for (int k = 0; k < n; ++k) {
        const RainDrop& d = state.drops[static_cast<std::size_t>(k)];
        float* out = &buffer[kRainDropsOffset + 8 * static_cast<std::size_t>(k)];
        out[0] = static_cast<float>(d.x);
        out[1] = static_cast<float>(d.y);
        out[2] = static_cast<float>(d.vx);
        out[3] = static_cast<float>(d.vy);
        out[4] = static_cast<float>(d.size);
        out[5] = d.wall >= 0 ? 2.0f : 0.0f;
        out[6] = 1.0f;
    }
    std::size_t live = 0;
    for (const RainSplash& s : state.splashes) {
        if (s.slife <= 0.0) continue;
        float* out = &buffer[kRainSplashesOffset + 8 * live];
        out[0] = static_cast<float>(s.sx);
        out[1] = static_cast<float>(s.sy);
        out[2] = static_cast<float>(s.svx);
        out[3] = static_cast<float>(s.svy);
        out[4] = static_cast<float>(s.ssize);
        out[5] = 1.0f;
        out[6] = s.smax > 0.0 ? static_cast<float>(s.slife / s.smax) : 0.0f;
        ++live;
    }
    buffer[2] = static_cast<float>(live);
}

} // namespace velmora
