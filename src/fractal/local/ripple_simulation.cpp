#include "fractal/local/ripple_simulation.hpp"

#include "fractal/local/zone_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;
constexpr float kHeightLimit = 3.0f;
constexpr float kCoupling = 0.32f;
constexpr double kSubStepsPerSpeed = 6.0;
constexpr int kMaxSubSteps = 12;
constexpr int kMaxTimedDrips = 8;

std::size_t cellIndex(int i, int j) {
    return static_cast<std::size_t>(j) * kRippleGridW + static_cast<std::size_t>(i);
}

// Blocks the cells whose centre lies inside a zone: on the inner side of
// the nearest zone segment. The surface edges never block anything.
void rebuildBlocked(RippleState& state, const ObstacleList& obstacles) {
    state.blocked.fill(0);
    state.obstacleGeneration = obstacles.generation;
    if (!obstacles.hasZoneSegments()) return;
    const ZoneIndex zones(obstacles);
    for (int j = 0; j < kRippleGridH; ++j) {
        const double cy = (j + 0.5) / kRippleGridH;
        for (int i = 0; i < kRippleGridW; ++i) {
            const double cx = (i + 0.5) / kRippleGridW;
            if (zones.inside(cx, cy)) {
                const std::size_t c = cellIndex(i, j);
                state.blocked[c] = 1;
                state.h[c] = 0.0f;
                state.v[c] = 0.0f;
            }
        }
    }
}

bool isFree(const RippleState& state, double x, double y) {
    const int i = std::clamp(static_cast<int>(std::floor(x * kRippleGridW)), 0, kRippleGridW - 1);
    const int j = std::clamp(static_cast<int>(std::floor(y * kRippleGridH)), 0, kRippleGridH - 1);
    return state.blocked[cellIndex(i, j)] == 0;
}

// Up to ten tries at a point over open water; the last one stands anyway.
void dripAtRandomFreePoint(RippleState& state, double amount, double radius) {
    double x = 0.0, y = 0.0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        x = state.random.next();
        y = state.random.next();
        if (isFree(state, x, y)) break;
    }
    rippleImpulse(state, x, y, amount, radius);
}

// Heights at blocked cells and beyond the grid mirror the cell's own, so
// waves meet a wall there and come back.
void subStep(RippleState& state, float w) {
    auto& h = state.h;
    auto& v = state.v;
    const auto& blocked = state.blocked;
    for (int j = 0; j < kRippleGridH; ++j) {
        for (int i = 0; i < kRippleGridW; ++i) {
            const std::size_t c = cellIndex(i, j);
            if (blocked[c]) continue;
            const float own = h[c];
            const float left = (i > 0 && !blocked[c - 1]) ? h[c - 1] : own;
            const float right = (i < kRippleGridW - 1 && !blocked[c + 1]) ? h[c + 1] : own;
            const float up = (j > 0 && !blocked[c - kRippleGridW]) ? h[c - kRippleGridW] : own;
            const float down = (j < kRippleGridH - 1 && !blocked[c + kRippleGridW]) ? h[c + kRippleGridW] : own;
            v[c] = (v[c] + kCoupling * (left + right + up + down - 4.0f * own)) * w;
        }
    }
    for (std::size_t c = 0; c < kRippleCells; ++c) {
        if (blocked[c]) continue;
        h[c] = std::clamp(h[c] + v[c], -kHeightLimit, kHeightLimit);
    }
}

bool rose(double now, double before, double threshold) { return now > threshold && before <= threshold; }

} // namespace

RippleState::RippleState(std::uint64_t seed) : random(seed) {}

void rippleImpulse(RippleState& state, double x, double y, double amount, double radius) {
    const double cx = x * kRippleGridW - 0.5;
    const double cy = y * kRippleGridH - 0.5;
    const double rho = std::max(0.8, radius);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(amount) || !std::isfinite(rho)) return;
    const double reach = std::ceil(2.5 * rho);
    // Clamped in double first so that far-away points cannot overflow int.
    const int i0 = static_cast<int>(std::clamp(std::floor(cx) - reach, 0.0, double(kRippleGridW)));
    const int i1 = static_cast<int>(std::clamp(std::ceil(cx) + reach, -1.0, double(kRippleGridW - 1)));
    const int j0 = static_cast<int>(std::clamp(std::floor(cy) - reach, 0.0, double(kRippleGridH)));
    const int j1 = static_cast<int>(std::clamp(std::ceil(cy) + reach, -1.0, double(kRippleGridH - 1)));
    const double inv = 1.0 / (rho * rho);
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const std::size_t c = cellIndex(i, j);
            if (state.blocked[c]) continue;
            const double dx = i - cx;
            const double dy = j - cy;
            const double bump = amount * std::exp(-(dx * dx + dy * dy) * inv);
            state.h[c] = static_cast<float>(std::clamp(state.h[c] + bump, -3.0, 3.0));
        }
    }
}

void rippleStep(RippleState& state, double dt, const RippleParams& params, const ObstacleList& obstacles,
                const RippleAudio& audio) {
    const double amp = 0.35 + 1.3 * params.swell;
    const double grain = std::pow(std::clamp(params.zoom, 0.25, 8.0), 0.6);
    RandomSource& random = state.random;

    if (obstacles.generation != state.obstacleGeneration) rebuildBlocked(state, obstacles);
    state.t += dt;
    const double t = state.t;

    // Timed drips.
    state.dripTimer += dt * std::max(0.0, params.dripRate) * 0.5;
    for (int n = 0; n < kMaxTimedDrips && state.dripTimer >= 1.0; ++n) {
        state.dripTimer -= 1.0;
        const double amount = amp * (0.5 + 0.6 * random.next());
        const double radius = (1.6 + 1.2 * random.next()) * grain;
        dripAtRandomFreePoint(state, amount, radius);
    }
    // A backlog (a long stall, a huge rate) is dropped rather than flooding
    // the next frames.
    if (state.dripTimer > 1.0) state.dripTimer = 0.0;

    // Beats.
    if (rose(audio.kick, state.prevKick, 0.45)) {
        const int count = audio.kick > 0.85 ? 2 : 1;
        for (int n = 0; n < count; ++n) {
            const double radius = (2.4 + 1.4 * random.next()) * grain;
            dripAtRandomFreePoint(state, amp * (1.2 + audio.kick), radius);
        }
    }
    state.prevKick = audio.kick;
    if (rose(audio.snare, state.prevSnare, 0.5)) {
        const double radius = (1.8 + random.next()) * grain;
        dripAtRandomFreePoint(state, amp * (0.8 + 0.8 * audio.snare), radius);
    }
    state.prevSnare = audio.snare;
    if (rose(audio.hat, state.prevHat, 0.5)) {
        for (int n = 0; n < 3; ++n) {
            const double radius = (1.0 + 0.4 * random.next()) * grain;
            dripAtRandomFreePoint(state, amp * (0.3 * audio.hat), radius);
        }
    }
    state.prevHat = audio.hat;

    // The spectrum: one source per band group on an ellipse around the
    // middle, humming with its level and dropping on a sudden rise.
    if (audio.bands.size() >= static_cast<std::size_t>(kRippleBands)) {
        const std::size_t group = audio.bands.size() / kRippleBands;
        for (int z = 0; z < kRippleBands; ++z) {
            double sum = 0.0;
            for (std::size_t k = 0; k < group; ++k) sum += audio.bands[static_cast<std::size_t>(z) * group + k];
            const double level = sum / static_cast<double>(group) * audio.bandGain;
            const double angle = z / 8.0 * kTwoPi + 0.4;
            const double radius = 0.08 + z / 7.0 * 0.36;
            const double sx = 0.5 + std::cos(angle) * radius * 1.25;
            const double sy = 0.5 + std::sin(angle) * radius;
            double& before = state.prevBands[static_cast<std::size_t>(z)];
            if (level > 0.04) {
                rippleImpulse(state, sx, sy, std::sin(t * (5.0 + 1.6 * z)) * level * amp * 0.28, 1.6 * grain);
                if (level - before > 0.28) rippleImpulse(state, sx, sy, amp * (0.5 + 0.9 * level), 2.0 * grain);
            }
            before = level;
        }
    } else {
        // Without a spectrum the bands are silent: a spectrum that comes
        // back rises from nothing.
        state.prevBands.fill(0.0);
        if (audio.bass > 0.05) {
            const double sx = 0.5 + 0.38 * std::sin(0.31 * t);
            const double sy = 0.5 + 0.34 * std::sin(0.47 * t + 1.3);
            rippleImpulse(state, sx, sy, std::sin(9.0 * t) * audio.bass * amp * 0.35, 1.8 * grain);
        }
    }

    if (audio.treble > 0.12 && random.next() < std::min(1.0, audio.treble * dt * 40.0)) {
        dripAtRandomFreePoint(state, amp * (0.3 * audio.treble), 1.1 * grain);
    }

    // The wave equation, in whole sub-steps at a rate set by the speed. A
    // frame that took no time moves no water, even with a whole sub-step
    // left over from a frame that hit the cap.
    if (!(dt > 0.0)) return;
    state.accumulator += dt * std::max(0.0, params.speed) * kSubStepsPerSpeed;
    const int n = static_cast<int>(std::min<double>(kMaxSubSteps, std::floor(state.accumulator)));
    state.accumulator = std::min(state.accumulator - n, 1.0);
    if (n > 0) {
        const double c = (9.0 - std::clamp(params.damping, 2.0, 8.0)) * 0.12;
        const float w = static_cast<float>(std::exp(-c * dt / n));
        for (int k = 0; k < n; ++k) subStep(state, w);
    }
}

void ripplePack(const RippleState& state, std::span<float> buffer) {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    if (buffer.size() < kRippleBufferFloats) return;
    buffer[0] = static_cast<float>(kRippleGridW);
    buffer[1] = static_cast<float>(kRippleGridH);
    std::copy(state.h.begin(), state.h.end(), buffer.begin() + 4);
}

} // namespace velmora
