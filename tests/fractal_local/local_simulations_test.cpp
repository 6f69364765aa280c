// What each simulated family receives from the surface's settings and the
// shaped sound, and how a loop's states live on.

#include "fractal/local/local_simulations.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The five scalar features all differ, so an input function that reads the wrong one yields a
// different number and fails the checks below.
AudioFeatures loud() {
    AudioFeatures f;
    f.bass = 0.5;
    f.treble = 0.3;
    f.kick = 0.4;
    f.snare = 0.9;
    f.hat = 0.6;
    f.spectrum.fill(0.25f);
    return f;
}

TEST(SimulationInputs, SettingsComeFromTheCatalogueWithFallbacks) {
    const RainParams rain = rainParamsFrom({});
    EXPECT_EQ(rain.drops, 150);
    EXPECT_EQ(rain.speed, 12.0);
    EXPECT_EQ(rain.bounce, 5.0);
    EXPECT_EQ(rain.trickle, 0.35);
    // The stored keys are shared between families: "iterations" becomes rain's drops, ivy's
    // maxDepth and fire's flames, while "power" becomes rain's bounce and ripple's damping.
    EXPECT_EQ(rainLengthFrom({}), 1.0);
    // Drops are rounded and clamped; bounce and trickle are handed over as stored.
    const RainParams stored = rainParamsFrom({{"iterations", 244.5}, {"power", 9.0}, {"cImag", -1.0}});
    // 244.5 sits exactly between two counts, so this pins the half case to rounding up.
    EXPECT_EQ(stored.drops, 245);
    EXPECT_EQ(stored.bounce, 9.0);
    EXPECT_EQ(stored.trickle, -1.0);
    EXPECT_EQ(rainParamsFrom({{"iterations", 5000.0}}).drops, 480);

    // 12 is above ivy's limit and comes back as 10; the two fields without a stored value take
    // their fallbacks.
    const IvyParams ivy = ivyParamsFrom({{"iterations", 12.0}});
    EXPECT_EQ(ivy.maxDepth, 10.0);
    EXPECT_EQ(ivy.growthSpeed, 14.0);
    EXPECT_EQ(ivy.leaves, 0.5);
    const RippleParams ripple = rippleParamsFrom({{"power", 8.0}}, 2.5);
    EXPECT_EQ(ripple.damping, 8.0);
    EXPECT_EQ(ripple.dripRate, 4.0);
    // Zoom comes from the second argument, not from the stored values.
    EXPECT_EQ(ripple.zoom, 2.5);
    EXPECT_EQ(stormParamsFrom({}).thickness, 1.0);
    EXPECT_EQ(fireParamsFrom({}).height, 0.6);
    // The lower bound counts too: one flame is raised to two.
    EXPECT_EQ(fireParamsFrom({{"iterations", 1.0}}).flames, 2.0);
}

TEST(SimulationInputs, WithoutSoundEveryAudioTermIsZero) {
    const RainAudio rain = rainAudioFrom(nullptr, 1.0);
    // Strength is a factor rather than an added term, so its neutral value is 1.
    EXPECT_EQ(rain.strength, 1.0);
    EXPECT_EQ(rain.burst, 0.0);
    EXPECT_EQ(ivyAudioFrom(nullptr, 1.0).kick, 0.0);
    EXPECT_TRUE(rippleAudioFrom(nullptr, 1.0).bands.empty());
    EXPECT_TRUE(fireAudioFrom(nullptr, 1.0).bands.empty());
    EXPECT_EQ(stormAudioFrom(nullptr, 1.0).hat, 0.0);
}

// At amount 0.5, A = 0.5 scales the steady terms and A2 = 1 the hits.
TEST(SimulationInputs, SoundIsScaledByTheReactionAmount) {
    const AudioFeatures f = loud();
    const RainAudio rain = rainAudioFrom(&f, 0.5);
    // Here the kick is scaled by A along with the bass: 1 + (1.5 + 1.6) x 0.5 = 2.55. The burst
    // below takes the snare with A2 = 1, giving 0.72.
    EXPECT_DOUBLE_EQ(rain.strength, 1.0 + (0.5 * 3 + 0.4 * 4) * 0.5);
    EXPECT_DOUBLE_EQ(rain.burst, 0.9 * 0.8);

    const IvyAudio ivy = ivyAudioFrom(&f, 0.5);
    EXPECT_DOUBLE_EQ(ivy.bass, 0.25);
    // The expected 0.63 is 0.7 of the snare's 0.9, not the weaker kick of 0.4, so a strong snare
    // also drives ivy's kick.
    EXPECT_DOUBLE_EQ(ivy.kick, 0.9 * 0.7);
    EXPECT_DOUBLE_EQ(ivy.treble, 0.3);

    const RippleAudio ripple = rippleAudioFrom(&f, 0.5);
    EXPECT_DOUBLE_EQ(ripple.treble, 0.15);
    EXPECT_DOUBLE_EQ(ripple.snare, 0.9);
    EXPECT_EQ(ripple.bands.size(), kSpectrumBands);
    // The amount travels beside the bands as a gain.
    EXPECT_DOUBLE_EQ(ripple.bandGain, 0.5);

    const StormAudio storm = stormAudioFrom(&f, 0.5);
    EXPECT_DOUBLE_EQ(storm.bass, 0.25);
    EXPECT_DOUBLE_EQ(storm.kick, 0.4);
    const FireAudio fire = fireAudioFrom(&f, 0.0);
    EXPECT_EQ(fire.bass, 0.0);
    EXPECT_EQ(fire.bandGain, 0.0); // at 0 the spectrum has no say
    // An amount of 3 leaves the hat at its raw 0.6: the scale for hits stops at 1.
    EXPECT_DOUBLE_EQ(fireAudioFrom(&f, 3.0).hat, 0.6);
}

TEST(LocalSimulations, OnlyTheFiveFamiliesAreSteppedEachInItsBufferSize) {
    LocalSimulations sims(7);
    const SimulationSurroundings around;
    const FractalParams params;
    const std::pair<const char*, std::size_t> families[] = {
        {"rain", kRainBufferFloats},   {"ivy", kIvyBufferFloats},   {"ripple", kRippleBufferFloats},
        {"storm", kStormBufferFloats}, {"fire", kFireBufferFloats},
    };
    for (const auto& [id, floats] : families) {
        EXPECT_EQ(sims.stepAndPack(id, SimulationLayer::A, 1.0 / 60, params, nullptr, around).size(), floats) << id;
    }
    // An unknown family is answered with an empty result, so callers can test for that.
    EXPECT_TRUE(sims.stepAndPack("tunnel", SimulationLayer::A, 1.0 / 60, params, nullptr, around).empty());
}

// A meshed surface's simulations meet a zone where the bent picture shows
// it: the zone over the output's (0.65, 0.6) sits at the middle of the
// picture whose mesh pushed its centre there.
TEST(LocalSimulations, ZonesAreMetThroughTheSurfacesMesh) {
    LocalSimulations sims(7);
    const std::vector<ZonePtr> zones{
        std::make_shared<const ExclusionZone>(ExclusionZone{"z", "Zone", RectShape{0.65, 0.6, 0.1, 0.1, 0.0}, true, false})};
    SimulationSurroundings around;
    around.zones = &zones;
    // The corners are the plain unit square, which leaves the mesh as the only distortion.
    around.corners = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    const auto zoneMiddle = [&] {
        const ObstacleList& list = sims.obstacles(around);
        // Zone segments come before the surface's edges, so the first four are the rectangle's
        // sides, and the mean of their start points is its centre.
        Point m;
        for (int i = 0; i < 4; ++i) {
            m.x += list.segments[static_cast<std::size_t>(i)].ax / 4;
            m.y += list.segments[static_cast<std::size_t>(i)].ay / 4;
        }
        return m;
    };
    EXPECT_NEAR(zoneMiddle().x, 0.65, 1e-9);
    WarpMesh pushed = evenWarpMesh(3, 3);
    // Point 4 is the middle of the 3 x 3 grid, at (0.5, 0.5) until it is moved.
    pushed.points[4] = {0.65, 0.6};
    around.warp = std::make_shared<const WarpMesh>(pushed);
    const FractalParams params;
    for (const char* id : {"rain", "fire"}) sims.stepAndPack(id, SimulationLayer::A, 1.0 / 60, params, nullptr, around);
    const Point m = zoneMiddle();
    // The tolerance is wider than before because the zone's corners fall in different mesh cells,
    // each stretched differently, so their mean lands only near the middle.
    EXPECT_NEAR(m.x, 0.5, 0.02);
    EXPECT_NEAR(m.y, 0.5, 0.02);
}

// Layers A and B of a family are separate states: stepping B leaves A where it was.
TEST(LocalSimulations, EachLayerKeepsItsOwnState) {
    LocalSimulations sims(3);
    const SimulationSurroundings around;
    const FractalParams params;
    std::vector<float> a;
    for (int i = 0; i < 30; ++i) {
        const auto packed = sims.stepAndPack("rain", SimulationLayer::A, 1.0 / 60, params, nullptr, around);
        // Each pass overwrites the copy, leaving the 30th frame of layer A.
        a.assign(packed.begin(), packed.end());
    }
    for (int i = 0; i < 30; ++i) sims.stepAndPack("rain", SimulationLayer::B, 1.0 / 60, params, nullptr, around);

    LocalSimulations twin(3);
    std::vector<float> again;
    for (int i = 0; i < 30; ++i) {
        const auto packed = twin.stepAndPack("rain", SimulationLayer::A, 1.0 / 60, params, nullptr, around);
        again.assign(packed.begin(), packed.end());
    }
    EXPECT_EQ(a, again); // same seed, same steps
    // The copy in a was taken before B ran, so the comparison above shows only that the seed
    // decides. The 31st step of A is what would differ from the twin, which never stepped B, if
    // the layers shared state.
    const auto next = sims.stepAndPack("rain", SimulationLayer::A, 1.0 / 60, params, nullptr, around);
    const auto twinNext = twin.stepAndPack("rain", SimulationLayer::A, 1.0 / 60, params, nullptr, around);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), twinNext.begin()));
}

TEST(LocalSimulations, SeedsAreStablePerSurface) {
    EXPECT_EQ(simulationSeed(1, "surface-a"), simulationSeed(1, "surface-a"));
    EXPECT_NE(simulationSeed(1, "surface-a"), simulationSeed(1, "surface-b"));
    // Both the base number and the surface's id must influence the seed.
    EXPECT_NE(simulationSeed(1, "surface-a"), simulationSeed(2, "surface-a"));
}

} // namespace
} // namespace velmora
