/*
 * Turns a packed rain buffer into per-tile item lists with a two-pass counting sort. The first
 * loop bounds each item's head and tail with a box of tiles and counts the item in those tiles. A
 * running sum turns the counts into start positions, and a last loop writes the item numbers. The
 * boxes are kept between the loops, so both visit the same tiles and the entries exactly fill
 * their space.
 */
#include "fractal/local/rain_tiles.hpp"

#include "fractal/local/rain_simulation.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr std::size_t kHeader = 4;
// Largest factor the tail's random length can take.
constexpr double kLongestTailFactor = 0.45 + 1.3;

} // namespace

void RainTiles::build(std::span<const float> packed, int width, int height, double zoom, double pulse) {
    const int tilesX = (std::max(width, 1) + kRainTileSize - 1) / kRainTileSize;
    const int tilesY = (std::max(height, 1) + kRainTileSize - 1) / kRainTileSize;
    const std::size_t tiles = static_cast<std::size_t>(tilesX) * static_cast<std::size_t>(tilesY);
    const std::size_t listStart = kHeader + 2 * tiles;
    if (data_.size() < listStart) data_.resize(listStart);
    // Clears the counts of the previous build; old entries further on can stay, since used_ hides
    // them until they are overwritten.
    std::fill(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(listStart), 0);
    data_[0] = tilesX;
    data_[1] = tilesY;
    data_[2] = kRainTileSize;
    used_ = listStart;
    // A buffer that is too short still leaves a valid grid, with zero entries in each tile.
    if (packed.size() < kRainBufferFloats) return;

    const auto header = [&](std::size_t i) { return static_cast<double>(packed[i]); };
    const int drops = std::clamp(static_cast<int>(header(0)), 0, kMaxDrops);
    const int splashes = std::clamp(static_cast<int>(header(2)), 0, kMaxSplashes);
    const double w = width, h = height;
    const double aspect = w / h;
    const double z = std::pow(std::clamp(zoom, 0.25, 8.0), 0.75);
    const double length = header(3) <= 0.0 ? 1.0 : std::clamp(header(3), 0.2, 6.0);
    const double p = std::max(pulse, 0.0);
    const double radius = 0.0048 * (1.0 + 0.9 * p) * z;
    const double marginX = 1.5 / w, marginY = 1.5 / h;

    boxes_.resize(static_cast<std::size_t>(kMaxDrops + kMaxSplashes));
    const int items = drops + splashes;
    for (int n = 0; n < items; ++n) {
        const bool splash = n >= drops;
        // Splash slots begin after all 480 drop slots, however few drops are active. With 150
        // drops, item 152 is splash 2 in slot 482, at float 36 + 8 * 482 = 3892.
        const std::size_t slot = static_cast<std::size_t>(splash ? kMaxDrops + (n - drops) : n);
        const float* item = packed.data() + kRainDropsOffset + 8 * slot;
        const double x = item[0], y = item[1], vx = item[2], vy = item[3];
        const double size = item[4];
        const double kind = splash ? 1.0 : item[5];
        const double speed = std::hypot(vx, vy);
        double dx = vx / std::max(speed, 0.0001), dy = vy / std::max(speed, 0.0001);
        double tail;
        if (kind > 1.5) {
            tail = std::clamp(0.03 + 0.5 * speed, 0.03, 0.16) * (0.7 + 0.5 * size) * z * length;
            // A nearly still item has no usable direction, so its tail is laid straight up from
            // the head.
            if (speed < 0.02) dx = 0.0, dy = 1.0;
        } else if (kind > 0.5) {
            tail = std::max(radius * size, std::min(0.05 * speed, 0.03 * z));
        } else {
            const double longest = speed * 0.1 * kLongestTailFactor * (0.7 + 0.6 * size) * (1.0 + 0.8 * p) * z * length;
            tail = std::max(radius * size, std::min(longest, 0.16 * z * length));
        }
        // Radii are fractions of the height, hence the division by aspect for x: at 1600 x 900 a
        // reach of 0.0106 is about 9.5 pixels both ways.
        const double reach = 2.0 * std::abs(radius * size) + 0.001;
        const double tx = x - dx * tail, ty = y - dy * tail;
        const double x0 = std::min(x, tx) - reach / aspect - marginX, x1 = std::max(x, tx) + reach / aspect + marginX;
        const double y0 = std::min(y, ty) - reach - marginY, y1 = std::max(y, ty) + reach + marginY;
        Box& box = boxes_[static_cast<std::size_t>(n)];
        if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) {
            // A value the shader cannot bound: let every tile look at it.
            box = {0, 0, tilesX - 1, tilesY - 1};
        } else {
            // Clamping before the cast keeps huge values from overflowing int, while -1 and count
            // still mark positions off the picture. With 10 columns, an item past the right edge
            // gets tx0 = 10 and tx1 = 9, so the loops skip it.
            const auto tileOf = [](double unit, double pixels, int count) {
                return static_cast<int>(std::clamp(std::floor(unit * pixels / kRainTileSize), -1.0, double(count)));
            };
            box = {std::max(tileOf(x0, w, tilesX), 0), std::max(tileOf(y0, h, tilesY), 0),
                   std::min(tileOf(x1, w, tilesX), tilesX - 1), std::min(tileOf(y1, h, tilesY), tilesY - 1)};
        }
        for (int ty = box.ty0; ty <= box.ty1; ++ty) {
            for (int tx = box.tx0; tx <= box.tx1; ++tx) ++data_[kHeader + 2 * (static_cast<std::size_t>(ty) * tilesX + tx) + 1];
        }
    }

    // Each tile's first entry, then the entries in item order.
    std::size_t next = listStart;
    // Counts of 2, 0 and 3 from position 10 give starts 10, 12, 12 and an end of 15. Each count
    // returns to zero to serve as the write cursor below.
    for (std::size_t t = 0; t < tiles; ++t) {
        data_[kHeader + 2 * t] = static_cast<std::int32_t>(next);
        next += static_cast<std::size_t>(data_[kHeader + 2 * t + 1]);
        data_[kHeader + 2 * t + 1] = 0;
    }
    if (data_.size() < next) data_.resize(next);
    used_ = next;
    for (int n = 0; n < items; ++n) {
        const Box& box = boxes_[static_cast<std::size_t>(n)];
        for (int ty = box.ty0; ty <= box.ty1; ++ty) {
            for (int tx = box.tx0; tx <= box.tx1; ++tx) {
                const std::size_t t = kHeader + 2 * (static_cast<std::size_t>(ty) * tilesX + tx);
                // The increments bring the tile's count back to its full value by the end of the
                // pass.
                data_[static_cast<std::size_t>(data_[t] + data_[t + 1]++)] = n;
            }
        }
    }
}

} // namespace velmora
