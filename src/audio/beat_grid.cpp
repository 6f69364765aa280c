#include "audio/beat_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora {

namespace {

constexpr double kMinBpm = 70.0;
constexpr double kMaxBpm = 180.0;
constexpr double kBpmStep = 0.5;

// Linear reading between frames; 0 outside the curve and on its last frame.
double readAt(std::span<const double> c, double x) {
    const double base = std::floor(x);
    const auto n = static_cast<double>(c.size());
    if (base < 0.0 || base >= n - 1.0) return 0.0;
    const auto i = static_cast<std::size_t>(base);
    const double f = x - base;
    return c[i] + (c[i + 1] - c[i]) * f;
}

// Sum over whole w, while w + lag < n - 1, of c[w] times the reading of c at
// w + lag. The reading's fraction is the lag's own for every w, so the loop
// runs on plain indices.
double autocorrelation(std::span<const double> c, double lag) {
    const auto n = static_cast<double>(c.size());
    const double whole = std::floor(lag);
    const double f = lag - whole;
    std::size_t end = 0;
    while (static_cast<double>(end) + lag < n - 1.0) {
        // Jump close to the bound, then settle on it exactly.
        const double jump = std::floor(n - 1.0 - lag - static_cast<double>(end)) - 1.0;
        end += jump >= 1.0 ? static_cast<std::size_t>(jump) : 1;
    }
    const auto shift = static_cast<std::size_t>(whole);
    double sum = 0.0;
    for (std::size_t w = 0; w < end; ++w) sum += c[w] * (c[w + shift] * (1.0 - f) + c[w + shift + 1] * f);
    return sum;
}

} // namespace

std::optional<BeatGrid> computeBeatGrid(std::span<const double> kick, double frameRate) {
    const auto n = static_cast<double>(kick.size());
    if (n < 6.0 * frameRate) return std::nullopt;
    double mean = 0.0;
    for (double v : kick) mean += v;
    mean /= n;
    if (mean <= 0.0001) return std::nullopt;

    std::vector<double> centred(kick.size());
    for (std::size_t i = 0; i < kick.size(); ++i) centred[i] = kick[i] - mean;

    double bestScore = -std::numeric_limits<double>::infinity();
    double bestBpm = 0.0;
    const int steps = static_cast<int>(std::lround((kMaxBpm - kMinBpm) / kBpmStep));
    for (int s = 0; s <= steps; ++s) {
        const double bpm = kMinBpm + kBpmStep * s;
        const double lag = 60.0 * frameRate / bpm;
        double score = autocorrelation(centred, lag) + 0.5 * autocorrelation(centred, 2.0 * lag) +
                       0.25 * autocorrelation(centred, 4.0 * lag);
        const double z = std::log2(bpm / 120.0) / 0.6;
        score *= 0.7 + 0.3 * std::exp(-0.5 * z * z);
        if (score > bestScore) {
            bestScore = score;
            bestBpm = bpm;
        }
    }
    if (!(bestScore > 0.0)) return std::nullopt;

    const double period = 60.0 * frameRate / bestBpm;
    const int candidates = std::max(8, static_cast<int>(std::ceil(2.0 * period)));
    double bestOffset = 0.0;
    double bestPhaseScore = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < candidates; ++j) {
        const double offset = static_cast<double>(j) / candidates * period;
        double score = 0.0;
        for (int k = 0;; ++k) {
            const double x = offset + k * period;
            if (!(x < n - 1.0)) break;
            score += readAt(kick, x);
        }
        if (score > bestPhaseScore) {
            bestPhaseScore = score;
            bestOffset = offset;
        }
    }
    return BeatGrid{bestBpm, period, bestOffset, frameRate};
}

BeatPosition BeatGrid::positionAt(double t) const {
    const double q = (t * frameRate - offsetFrames) / periodFrames;
    if (!std::isfinite(q)) return {0.0, 0};
    double count = std::floor(q);
    double phase = q - count;
    if (phase >= 1.0) {  // a tiny negative quotient rounds up to a whole beat
        phase = 0.0;
        count += 1.0;
    }
    return {phase, static_cast<std::int64_t>(count)};
}

} // namespace velmora
