#pragma once

// Which drops and splashes can light each 16 x 16-pixel tile of the rain's
// picture. The rain's fragment stage adds up every streak that reaches a
// pixel; looping over all 1120 slots at every pixel costs seconds a frame
// without a GPU. With these lists each pixel visits only the streaks whose
// reach overlaps its tile, in the same order as the full loop, so the sums,
// and the picture, are the same.
//
// The reach of a streak is bounded from above (its longest possible tail
// and twice its radius, plus a pixel of margin), never from below: a list
// may hold a streak that lights nothing in its tile, never miss one that
// does.
//
// Layout (32-bit integers): tilesX, tilesY, tile size, 0; then per tile
// (first entry, entry count), row-major from the picture's top row; then the
// entries: item numbers in the order of the full loop (drop k is k, splash j
// is dropCount + j).
//
// Storage grows to the largest lists seen and is then reused. Not shared
// between threads.

#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

inline constexpr int kRainTileSize = 16;

class RainTiles {
public:
    // `packed`: a rain state (rainPack layout); `zoom` and `pulse` the
    // uniform block's zoom and c.y of the frame that draws it.
    void build(std::span<const float> packed, int width, int height, double zoom, double pulse);

    std::span<const std::int32_t> data() const { return {data_.data(), used_}; }

private:
    struct Box {
        int tx0, ty0, tx1, ty1; // tile range, inclusive; tx0 > tx1 when off the picture
    };
    std::vector<Box> boxes_;
    std::vector<std::int32_t> data_;
    std::size_t used_ = 0;
};

} // namespace velmora
