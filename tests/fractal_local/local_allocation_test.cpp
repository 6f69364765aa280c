// Stepping and packing the simulations allocates nothing once a loop runs:
// every operator new of this test program is counted while they step.

#include "fractal/local/local_simulations.hpp"

#include "allocation_counter.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

using velmora::testing::allocationsOf;

// Eight zones across the surface, a shape mask and sound with hits: every
// branch of the steps (clinging, bouncing, blocked cells, strikes on zones,
// flames sliding) gets its turn.
struct Busy {
    std::vector<ZonePtr> zones;
    SimulationSurroundings around;
    FractalParams params;
    AudioFeatures sound;

    Busy() {
        for (int i = 0; i < 8; ++i) {
            const double x = 0.1 + 0.11 * i;
            MaskShape shape = i % 2 ? MaskShape(CircleShape{x, 0.5 + 0.05 * (i % 3), 0.05})
                                    : MaskShape(RectShape{x, 0.6, 0.07, 0.1, 0.3 * i});
            zones.push_back(std::make_shared<const ExclusionZone>(ExclusionZone{"z", "Zone", shape, true, false}));
        }
        around.zones = &zones;
        around.mask = std::make_shared<const SurfaceMask>(
            SurfaceMask{MaskKind::Shape, "", "", CircleShape{0.5, 0.5, 0.45}, 0.0, false});
        params.values = {{"iterations", 480.0}, {"cImag", 0.6}};
        sound.spectrum.fill(0.3f);
    }

    // A beat every half second: hits rise and fall.
    const AudioFeatures& at(int frame) {
        const bool hit = frame % 30 < 3;
        sound.kick = hit ? 0.95 : 0.0;
        sound.snare = frame % 45 < 2 ? 0.9 : 0.0;
        sound.hat = frame % 20 < 2 ? 0.8 : 0.0;
        sound.bass = 0.4 + 0.4 * std::sin(frame * 0.1);
        sound.treble = 0.3;
        for (std::size_t b = 0; b < sound.spectrum.size(); ++b)
            sound.spectrum[b] = static_cast<float>(0.2 + 0.6 * (hit && b < 8));
        return sound;
    }
};

class NoAllocation : public ::testing::TestWithParam<const char*> {};

TEST_P(NoAllocation, StepAndPackOfBothLayersAfterTheFirstFrame) {
    const std::string_view family = GetParam();
    Busy busy;
    LocalSimulations sims(11);
    sims.stepAndPack(family, SimulationLayer::A, 1.0 / 60, busy.params, &busy.at(0), busy.around);
    sims.stepAndPack(family, SimulationLayer::B, 1.0 / 60, busy.params, &busy.at(0), busy.around);
    const long count = allocationsOf([&] {
        for (int i = 1; i < 600; ++i) {
            const AudioFeatures* sound = i % 200 < 150 ? &busy.at(i) : nullptr;
            sims.stepAndPack(family, SimulationLayer::A, i % 97 ? 1.0 / 60 : 0.05, busy.params, sound, busy.around);
            sims.stepAndPack(family, SimulationLayer::B, 1.0 / 60, busy.params, sound, busy.around);
        }
    });
    EXPECT_EQ(count, 0) << family;
}

// Branching far beyond the panel's range overflows the lightning's piece
// pool on every kick: dropping and shifting old strikes must not allocate
// either.
TEST(NoAllocationWhenFull, StormPoolOverflow) {
    auto zone = std::make_shared<const ExclusionZone>(
        ExclusionZone{"z", "Zone", RectShape{0.5, 0.7, 0.4, 0.2, 0.0}, true, false});
    const ObstacleList obstacles = buildObstacleList({zone}, SurfacePoints{});
    auto storm = std::make_unique<StormState>(2);
    std::vector<float> buffer(kStormBufferFloats);
    StormParams wild;
    wild.branching = 5.0;
    const long count = allocationsOf([&] {
        for (int frame = 0; frame < 600; ++frame) {
            const double kick = frame % 3 == 0 ? 1.0 : 0.0;
            const double hat = frame % 5 == 0 ? 1.0 : 0.0;
            stormStep(*storm, 1.0 / 60, wild, obstacles, StormAudio{0.3, kick, hat, hat});
            stormPack(*storm, buffer);
        }
    });
    EXPECT_EQ(count, 0);
    EXPECT_GT(buffer[0], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Families, NoAllocation, ::testing::Values("rain", "ivy", "ripple", "storm", "fire"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace velmora
