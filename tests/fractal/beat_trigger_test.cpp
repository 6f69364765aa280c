/*
 * Checks how a beat index changes the generator and parameters that are drawn. The beat is divided
 * by the trigger period and floored to a group number, and that number moves the palette, the
 * generator or the second layer. The expected results follow from the arguments alone, with no
 * memory of earlier beats, so the tests jump freely between beats, negative ones included.
 */
#include "fractal/beat_trigger.hpp"

#include "fractal/fractal_registry.hpp"
#include "fractal/palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

namespace velmora {
namespace {

// Passes the real palette count and animated list, so adding a palette or an animated generator
// shifts the expected values below.
TriggeredGenerator trigger(std::string_view id, const FractalParams& p, std::optional<double> beat)
{
    return applyBeatTrigger(id, p, beat, kPaletteCount, animatedGeneratorIds());
}

TEST(BeatTrigger, ReturnsItsInputUnchangedWhenOffOrWithoutABeat)
{
    struct Case {
        const char* name;
        int every;
        std::string action;
        std::optional<double> beat;
    };
    // The last row uses beat 4 with period 4, which is group 1, an odd group where a second layer
    // would be hidden. With no layer set there is nothing to hide, so the input must come back as
    // it was.
    const Case cases[] = {
        {"trigger off", 0, "palette", 12.0},
        {"negative period", -4, "family", 12.0},
        {"no beat index", 4, "palette", std::nullopt},
        {"NaN beat index", 4, "family", std::numeric_limits<double>::quiet_NaN()},
        {"infinite beat index", 4, "palette", std::numeric_limits<double>::infinity()},
        {"layerB without a second layer", 4, "layerB", 4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FractalParams p;
        p.paletteId = 2;
        p.values = {{"power", 3}};
        p.triggerEvery = c.every;
        p.triggerAction = c.action;
        EXPECT_EQ(trigger("tunnel", p, c.beat), (TriggeredGenerator{"tunnel", p}));
    }
}

TEST(BeatTrigger, PaletteAdvancesOncePerGroupOfBeats)
{
    FractalParams p;
    p.triggerEvery = 8;
    p.triggerAction = "palette";
    p.paletteId = 6;
    struct Case {
        double beat;
        double palette;
    };
    // There are 7 palettes: beat 56 is group 7, and 6 + 7 = 13 wraps to 6. Negative beats are
    // floored, not truncated, so -1 is group -1 and gives 5, while -9 is group -2 and gives 4.
    const Case cases[] = {{0, 6},  {7, 6},  {7.9, 6}, {8, 0},   {15, 0}, {16, 1},
                          {23, 1}, {24, 2}, {56, 6},  {-1, 5}, {-8, 5}, {-9, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beat);
        const TriggeredGenerator r = trigger("mandelbrot", p, c.beat);
        EXPECT_EQ(r.generatorId, "mandelbrot");
        EXPECT_EQ(r.params.paletteId, c.palette);
    }
    // A blended palette index starts from its rounded value (halves up).
    p.paletteId = 2.5;
    EXPECT_EQ(trigger("mandelbrot", p, 8.0).params.paletteId, 4);
    // An action the scene would not have stored acts as "palette".
    p.paletteId = 0;
    p.triggerAction = "bogus";
    EXPECT_EQ(trigger("mandelbrot", p, 8.0).params.paletteId, 1);
}

TEST(BeatTrigger, FamilyCyclesThroughTheAnimatedGeneratorsButNeverLayerB)
{
    FractalParams p;
    p.triggerEvery = 4;
    p.triggerAction = "family";
    p.layerB = "stars";
    p.values = {{"bailout", 20}};
    p.layerBValues = {{"power", 7}};

    const auto& animated = animatedGeneratorIds();
    const std::size_t cycle = animated.size() - 1; // tunnel and stars are both animated: 1 + (17 - 2)
    std::vector<std::string> seen;
    // Runs 32 groups, two turns of the 16 candidates, so the wrap back to the start is covered as
    // well.
    for (int beat = 0; beat < static_cast<int>(cycle) * 4 * 2; beat += 4) {
        const TriggeredGenerator r = trigger("tunnel", p, beat);
        seen.push_back(r.generatorId);
        EXPECT_NE(r.generatorId, "stars");
        EXPECT_EQ(r.params.layerB, p.layerB);
        EXPECT_EQ(r.params.layerBValues, p.layerBValues);
        if (r.generatorId == "tunnel") {
            EXPECT_EQ(r.params.values, p.values); // stored values come back with the cycle
        } else {
            // Stored values belong to the tunnel's own parameters and must not leak into another
            // generator.
            EXPECT_TRUE(r.params.values.empty()) << r.generatorId;
        }
    }
    EXPECT_EQ(seen.front(), "tunnel");
    EXPECT_EQ(seen[1], "feast"); // the first animated generator
    EXPECT_EQ(seen[cycle], "tunnel");
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), cycle);
    // The group of beats, not the beat, moves the cycle.
    EXPECT_EQ(trigger("tunnel", p, 7.0).generatorId, "feast");
}

TEST(BeatTrigger, FamilyFromAStillGenerator)
{
    FractalParams p;
    p.triggerEvery = 16;
    p.triggerAction = "family";
    const auto& animated = animatedGeneratorIds();
    // mandelbrot is not animated: it leads a cycle of 1 + 17 candidates.
    EXPECT_EQ(trigger("mandelbrot", p, 0.0).generatorId, "mandelbrot");
    EXPECT_EQ(trigger("mandelbrot", p, 16.0).generatorId, animated[0]);
    // Of the 18 candidates, beat 16 * 17 = 272 is group 17, the last one, and 16 * 18 = 288 wraps
    // to the first. Beat -16 is group -1, which wraps backwards to the last.
    EXPECT_EQ(trigger("mandelbrot", p, 16.0 * static_cast<double>(animated.size())).generatorId, animated.back());
    EXPECT_EQ(trigger("mandelbrot", p, 16.0 * static_cast<double>(animated.size() + 1)).generatorId, "mandelbrot");
    EXPECT_EQ(trigger("mandelbrot", p, -16.0).generatorId, animated.back());
}

TEST(BeatTrigger, LayerBIsOffDuringOddGroups)
{
    FractalParams p;
    p.triggerEvery = 4;
    p.triggerAction = "layerB";
    p.layerB = "aurora";
    struct Case {
        double beat;
        bool shown;
    };
    // Beat -5 floors to group -2, which is even, so the layer shows. Truncating towards zero would
    // give -1 and hide it.
    const Case cases[] = {{0, true}, {3, true}, {4, false}, {7, false}, {8, true}, {12, false}, {-1, false}, {-5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beat);
        const TriggeredGenerator r = trigger("tunnel", p, c.beat);
        EXPECT_EQ(r.generatorId, "tunnel");
        EXPECT_EQ(r.params.layerB.has_value(), c.shown);
        EXPECT_EQ(r.params.layerBValues, p.layerBValues);
    }
}

} // namespace
} // namespace velmora
