// The five generators that draw the sound itself (bars, sound-lines,
// rosette, cymatics, water): what they show in silence and how they answer
// an injected spectrum or spectrum history, checked against geometry
// computed here. Needs an X display.

#include "engine_test_support.hpp"
#include "fractal/engine/generator_shaders.hpp"
#include "fractal/palette.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

const std::vector<std::string> kSpectrumGenerators = {"bars", "sound-lines", "rosette", "cymatics", "water"};

// A history as the analysis hands it over: everything 0 but the two counts.
std::unique_ptr<AudioFeatures> emptyHistory() {
    auto f = std::make_unique<AudioFeatures>();
    f->spectrumHistory[kHistoryLinesIndex] = static_cast<float>(kHistoryLines);
    f->spectrumHistory[kHistoryBinsIndex] = static_cast<float>(kHistoryBins);
    return f;
}

float& historyValue(AudioFeatures& f, std::size_t line, std::size_t bin) {
    return f.spectrumHistory[kHistoryValuesIndex + line * kHistoryBins + bin];
}

void setScroll(AudioFeatures& f, double scroll, double step) {
    f.spectrumHistory[kHistoryScrollIndex] = static_cast<float>(scroll);
    f.spectrumHistory[kHistoryStepIndex] = static_cast<float>(step);
}

class SpectrumGeneratorTest : public EngineTest {
protected:
    QImage draw(const std::string& id, const FractalParams& p, double t, const AudioFeatures* features,
                const std::function<void(UniformValues&)>& tweak = {}) {
        engine.setTargetSize(static_cast<int>(p.renderWidth), static_cast<int>(p.renderHeight));
        EngineFrame frame = frameOf(id, p, t);
        if (tweak) tweak(frame.layerA.uniforms);
        frame.features = features;
        engine.render(frame);
        return readTarget(gl(), engine);
    }
};

double luminance(Rgba p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; }

// A bar or its reflection in the Grayscale palette at brightness 0.9: gray and
// never saturated (a bolt's core is).
bool isBarPixel(Rgba p) { return std::abs(p.r - p.b) <= 1 && std::abs(p.g - p.b) <= 1 && p.r < 245; }

// y counted from the top of the image; uv.y grows upwards.
double pixelV(int y, int height) { return 1.0 - (y + 0.5) / height; }
double pixelU(int x, int width) { return (x + 0.5) / width; }

} // namespace

TEST_F(SpectrumGeneratorTest, EachDrawsAPictureInSilenceThatMovesWithTheClock) {
    for (const auto& id : kSpectrumGenerators) {
        ASSERT_TRUE(isAnimatedShader(id).value_or(false)) << id;
        const FractalParams p = paramsOfSize(96, 54);
        QImage first, second;
        ASSERT_NO_THROW(first = draw(id, p, 0.0, nullptr)) << id;
        ASSERT_NO_THROW(second = draw(id, p, 1.0, nullptr)) << id;
        int lit = 0;
        for (int y = 0; y < 54; ++y) {
            for (int x = 0; x < 96; ++x) {
                const Rgba px = pixel(first, x, y);
                ASSERT_EQ(px.a, 255) << id;
                if (std::max({px.r, px.g, px.b}) > 12) ++lit;
            }
        }
        EXPECT_GT(lit, 96 * 54 / 50) << id << ": not black";
        EXPECT_GT(meanDifference(first, second), 0.2) << id << ": t = 0 and t = 1 differ";
    }
}

// With the Grayscale palette the bars (and their reflections) are pure gray,
// while the backdrop is always bluer than red or saturated by a bolt; at
// brightness 0.9 no bar reaches saturation.
TEST_F(SpectrumGeneratorTest, BarsCountFollowsTheBarsParameterBetweenEightAndForty) {
    struct Case {
        double iterations;
        int bars;
    };
    const Case cases[] = {{10.0, 8}, {100.0, 8}, {110.0, 9}, {300.0, 24}, {500.0, 40}, {2000.0, 40}};
    auto loud = std::make_unique<AudioFeatures>();
    loud->spectrum.fill(1.0f);
    const int width = 800, height = 200;
    for (const Case& c : cases) {
        FractalParams p = paramsOfSize(width, height);
        p.paletteId = 5;
        p.values = {{"iterations", c.iterations}};
        const QImage picture = draw("bars", p, 2.0, loud.get(), [](UniformValues& u) { u.brightness = 0.9; });
        // 0.15 above the horizon: inside every bar (at least 0.43 × 0.65 tall), below its tip.
        const int y = static_cast<int>((1.0 - (0.55 + 0.15)) * height);
        int barPixels = 0, gapPixels = 0;
        for (int x = 0; x < width; ++x) {
            const double u = pixelU(x, width);
            const double f = u * c.bars - std::floor(u * c.bars);
            const Rgba got = pixel(picture, x, y);
            if (f > 0.15 && f < 0.85) {
                const double bar = std::floor(u * c.bars);
                const PaletteRgb want = paletteColor(bar / c.bars, 5.0, 1.0);
                const int level = static_cast<int>(std::lround(std::clamp(want.r * 0.9, 0.0, 1.0) * 255.0));
                ASSERT_LE(maxChannelDifference(got, {level, level, level, 255}), 2)
                    << c.iterations << ": bar colour at x " << x;
                ++barPixels;
            } else if (f < 0.05 || f > 0.95) {
                ASSERT_TRUE(got.b - got.r >= 3 || got.r >= 250) << c.iterations << ": gap at x " << x;
                ++gapPixels;
            }
        }
        EXPECT_GT(barPixels, width / 2) << c.iterations;
        EXPECT_GT(gapPixels, c.bars) << c.iterations;
    }
}

// Each bar stands (and is reflected) (0.4 e + 0.03) × edge scale from the
// horizon, the edge scale following "Curve"; without audio e = 0.
TEST_F(SpectrumGeneratorTest, BarsStandAtTheirSpectrumHeightAndAtTheMinimumInSilence) {
    struct Case {
        float energy; // < 0: no audio at all
        double curve;
    };
    const Case cases[] = {{-1.0f, 2.0}, {0.0f, 8.0}, {0.5f, 2.0}, {0.25f, 8.0}};
    const int width = 400, height = 400, bars = 8;
    for (const Case& c : cases) {
        auto features = std::make_unique<AudioFeatures>();
        features->spectrum.fill(std::max(c.energy, 0.0f));
        FractalParams p = paramsOfSize(width, height);
        p.paletteId = 5;
        p.values = {{"iterations", 100.0}, {"power", c.curve}};
        const QImage picture =
            draw("bars", p, 0.5, c.energy < 0.0f ? nullptr : features.get(), [](UniformValues& u) { u.brightness = 0.9; });
        const double curve = std::clamp(c.curve - 2.0, 0.0, 6.0) / 6.0;
        for (int bar = 0; bar < bars; ++bar) {
            const int x = static_cast<int>((bar + 0.5) / bars * width);
            const double u = pixelU(x, width);
            const double edge = 1.0 - std::abs(u - 0.5) * 2.0 * (0.35 + 0.4 * curve);
            const double barHeight = (0.4 * std::max(c.energy, 0.0f) + 0.03) * edge;
            // Gray runs up and down from the horizon, in pixels.
            const int horizonRow = static_cast<int>((1.0 - 0.55) * height); // first row above the horizon is this - 1
            int up = 0, down = 0;
            while (horizonRow - 1 - up >= 0 && isBarPixel(pixel(picture, x, horizonRow - 1 - up))) ++up;
            while (horizonRow + down < height && isBarPixel(pixel(picture, x, horizonRow + down))) ++down;
            const double expected = barHeight * height;
            EXPECT_NEAR(up, expected, 1.5) << "energy " << c.energy << " curve " << c.curve << " bar " << bar;
            EXPECT_NEAR(down, expected, 1.5) << "reflection, energy " << c.energy << " curve " << c.curve << " bar " << bar;
        }
    }
}

namespace {

// The only water drop the sound can make here: group 0 on the history line
// whose absolute index is 0, so both hashes of its position are hash(0) = 0.
struct WaterDrop {
    double cx, cy, radius, width;
};

WaterDrop groupZeroDrop(double aspect, double line, double scroll, double waves) {
    const double speed = 0.12 + 0.012 * waves;
    const double size = 1.6;
    const double age = (line + scroll) * 0.08;
    const double radius = age * speed * size;
    return {((0.5 / 8.0) - 0.06 - 0.5) * aspect, -0.4, radius, 0.03 * size + 0.08 * radius};
}

// The shader's hash in single precision, as the GPU computes it: its
// argument must be formed exactly as there (products of small constants),
// since sin × 43758.5453 magnifies any rounding difference.
double gpuHash(float x) {
    const float h = static_cast<float>(std::sin(static_cast<double>(x * 12.9898f))) * 43758.5453f;
    return h - std::floor(h);
}

struct Ripple {
    double cx, cy, age, radius, width;
};

// The five idle drops at clock 0, where every drop is in its first cycle.
std::vector<Ripple> idleDropsAtClockZero(double aspect, double speed) {
    std::vector<Ripple> drops;
    for (int k = 0; k < 5; ++k) {
        const float fk = static_cast<float>(k);
        const double period = 1.9 + 1.2 * gpuHash(3.3f * fk);
        const double age = gpuHash(7.1f * fk) * period;
        const double radius = age * speed;
        drops.push_back({(gpuHash(1.3f * fk) - 0.5) * aspect * 0.9, (gpuHash(2.1f * fk) - 0.5) * 0.85, age, radius,
                         0.03 + 0.08 * radius});
    }
    return drops;
}

// Still water at clock 0 (no slope, no height), neutral grading.
Rgba flatWater(double px, double py, const FractalParams& p, double power) {
    const auto positive = [](PaletteRgb c) { return PaletteRgb{std::max(c.r, 0.0), std::max(c.g, 0.0), std::max(c.b, 0.0)}; };
    const PaletteRgb deep = positive(paletteColor(0.05 + 0.15 * py + p.paletteOffset, p.paletteId, p.paletteSeed));
    const PaletteRgb shallow = positive(paletteColor(0.35 + p.paletteOffset, p.paletteId, p.paletteSeed));
    const double caustic = std::pow(0.5 + 0.5 * std::sin(7.0 * px) * std::sin(9.0 * py), 3.0);
    const double lx = -0.45, ly = 0.55, lz = 0.7, ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double hx = lx / ll, hy = ly / ll, hz = lz / ll + 1.0;
    const double halfwayZ = hz / std::sqrt(hx * hx + hy * hy + hz * hz);
    const double specular = std::pow(halfwayZ, 60.0) * std::clamp(power, 2.0, 8.0) / 5.0;
    const auto channel = [&](double d, double s) {
        const double c = 0.18 * d + 0.22 * s * caustic + specular;
        return static_cast<int>(std::lround(std::clamp(c / (1.0 + 0.5 * c), 0.0, 1.0) * 255.0));
    };
    return {channel(deep.r, shallow.r), channel(deep.g, shallow.g), channel(deep.b, shallow.b), 255};
}

} // namespace

// In silence the surface is still water but for the rings of the five idle
// drops, each where and as large as its own timing puts it.
TEST_F(SpectrumGeneratorTest, WaterInSilenceShowsOnlyTheFiveIdleDrops) {
    const int width = 240, height = 135;
    const double zoom = 0.5, aspect = static_cast<double>(width) / height;
    FractalParams p = paramsOfSize(width, height);
    p.zoom = zoom;
    p.paletteId = 2;
    const QImage picture = draw("water", p, 0.0, nullptr);
    const std::vector<Ripple> drops = idleDropsAtClockZero(aspect, 0.12 + 0.012 * 12.0);
    // The CPU hash may stray from the GPU's by a little: a margin around each ring.
    const double margin = 0.06;
    std::vector<int> crestPixels(drops.size(), 0), crestDisturbed(drops.size(), 0);
    int still = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double px = (pixelU(x, width) - 0.5) * aspect / zoom, py = (pixelV(y, height) - 0.5) / zoom;
            const int change = maxChannelDifference(pixel(picture, x, y), flatWater(px, py, p, 5.0));
            bool nearRing = false;
            for (std::size_t k = 0; k < drops.size(); ++k) {
                const double off = std::hypot(px - drops[k].cx, py - drops[k].cy) - drops[k].radius;
                if (std::abs(off) < 3.5 * drops[k].width + margin) nearRing = true;
                if (std::abs(off) < 0.5 * drops[k].width) {
                    ++crestPixels[k];
                    if (change > 3) ++crestDisturbed[k];
                }
            }
            if (!nearRing) {
                ++still;
                ASSERT_LE(change, 2) << "still water at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(still, width * height / 4);
    for (std::size_t k = 0; k < drops.size(); ++k) {
        // A young, strong ring shows along its crest.
        if (drops[k].age < 1.2 && crestPixels[k] > 20) {
            EXPECT_GT(crestDisturbed[k], crestPixels[k] / 4) << "idle drop " << k << " of age " << drops[k].age;
        }
    }
}

// Silence, a note held through the whole history and an empty history at
// another step all show the same five idle drops; an attack adds one drop,
// at its computed place and radius, and the note held after it adds none.
TEST_F(SpectrumGeneratorTest, WaterDropsOnlyAtAttacksAboveTheDensityThreshold) {
    const int width = 200, height = 120;
    const double zoom = 0.5, aspect = static_cast<double>(width) / height, t = 1.3;
    FractalParams base = paramsOfSize(width, height);
    base.zoom = zoom;
    const QImage silence = draw("water", base, t, nullptr);

    auto held = emptyHistory();
    setScroll(*held, 0.4, 37.0);
    for (std::size_t line = 0; line < kHistoryLines; ++line) {
        for (std::size_t bin = 0; bin < kHistoryBins; ++bin) historyValue(*held, line, bin) = 1.0f;
    }
    EXPECT_EQ(draw("water", base, t, held.get()), silence) << "a held note never drops";
    auto quiet = emptyHistory();
    setScroll(*quiet, 0.7, 1000.0);
    EXPECT_EQ(draw("water", base, t, quiet.get()), silence) << "scroll and step alone move nothing";

    struct Case {
        float level;
        double density;
        bool drops;
    };
    const Case cases[] = {{1.0f, 35.0, true}, {0.3f, 35.0, false}, {0.3f, 100.0, true}, {0.5f, 10.0, false}};
    const std::size_t attackLine = 5;
    const double scroll = 0.5;
    for (const Case& c : cases) {
        FractalParams p = base;
        p.values = {{"iterations", c.density}};
        const QImage still = draw("water", p, t, nullptr);
        // A bass note rising at `attackLine` and held until now.
        auto attack = emptyHistory();
        setScroll(*attack, scroll, static_cast<double>(attackLine));
        for (std::size_t line = 0; line <= attackLine; ++line) {
            for (std::size_t bin = 0; bin < 4; ++bin) historyValue(*attack, line, bin) = c.level;
        }
        const QImage heard = draw("water", p, t, attack.get());
        if (!c.drops) {
            EXPECT_EQ(heard, still) << c.level << " at density " << c.density;
            continue;
        }
        const WaterDrop drop = groupZeroDrop(aspect, static_cast<double>(attackLine), scroll, 12.0);
        int onCrest = 0, crestChanged = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double px = (pixelU(x, width) - 0.5) * aspect / zoom, py = (pixelV(y, height) - 0.5) / zoom;
                const double off = std::hypot(px - drop.cx, py - drop.cy) - drop.radius;
                const int change = maxChannelDifference(pixel(heard, x, y), pixel(still, x, y));
                if (std::abs(off) > 3.5 * drop.width) {
                    ASSERT_LE(change, 1) << c.level << " at density " << c.density << ": only one drop, at " << x << ","
                                         << y;
                } else if (std::abs(off) < 0.5 * drop.width) {
                    ++onCrest;
                    if (change > 4) ++crestChanged;
                }
            }
        }
        EXPECT_GT(onCrest, 20);
        EXPECT_GT(crestChanged, onCrest / 3) << c.level << " at density " << c.density;
    }
}

namespace {

// Mean brightness added by `heard` over `still`, per one-pixel ring around
// the picture's centre; the index of the brightest ring.
int brightestRing(const QImage& heard, const QImage& still) {
    const int w = heard.width(), h = heard.height();
    std::vector<double> sum(static_cast<std::size_t>(std::hypot(w, h)) + 2, 0.0);
    std::vector<int> count(sum.size(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto ring = static_cast<std::size_t>(std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0));
            sum[ring] += luminance(pixel(heard, x, y)) - luminance(pixel(still, x, y));
            ++count[ring];
        }
    }
    int best = 0;
    double bestMean = -1.0;
    for (std::size_t r = 0; r < sum.size(); ++r) {
        if (count[r] < 8) continue;
        const double mean = sum[r] / count[r];
        if (mean > bestMean) {
            bestMean = mean;
            best = static_cast<int>(r);
        }
    }
    return best;
}

} // namespace

// One layer reads lines 0 to 5 only, so older bass attacks show as shock
// rings alone: radius 0.2 + 0.9 × age, age = (line + scroll) × 0.08. (The
// Grayscale palette keeps every ring's tint bright.)
TEST_F(SpectrumGeneratorTest, RosetteShowsAShockRingPerBassAttack) {
    const int width = 200, height = 120;
    FractalParams p = paramsOfSize(width, height);
    p.paletteId = 5;
    p.values = {{"iterations", 1.0}};
    const double t = 0.7;
    const QImage still = draw("rosette", p, t, nullptr);

    struct Case {
        std::size_t line;
        double scroll;
    };
    const Case cases[] = {{8, 0.0}, {6, 0.25}, {12, 0.0}};
    for (const Case& c : cases) {
        auto burst = emptyHistory();
        setScroll(*burst, c.scroll, 100.0);
        for (std::size_t bin = 0; bin <= 4; ++bin) historyValue(*burst, c.line, bin) = 1.0f;
        const QImage heard = draw("rosette", p, t, burst.get());
        const double age = (c.line + c.scroll) * 0.08;
        const double ringPixels = (0.2 + 0.9 * age) * height / 2.0; // p spans 2 units over the height
        EXPECT_NEAR(brightestRing(heard, still), ringPixels, 1.5) << "attack on line " << c.line;
    }

    // A bass that rises by less than 0.15 per line has no attack.
    auto ramp = emptyHistory();
    setScroll(*ramp, 0.3, 100.0);
    for (std::size_t line = 8; line < 16; ++line) {
        for (std::size_t bin = 0; bin <= 4; ++bin) historyValue(*ramp, line, bin) = 0.1f * static_cast<float>(15 - line);
    }
    EXPECT_EQ(draw("rosette", p, t, ramp.get()), still);
}

// With one layer the spin only turns the picture: silence turns it by
// 0.05 × t, a known beat by a quarter sector per beat, eased over the first
// 0.35 of the beat. Each must look like the still rosette turned by hand.
TEST_F(SpectrumGeneratorTest, RosetteTurnsSlowlyInSilenceAndAQuarterSectorPerBeat) {
    const int width = 96, height = 96;
    FractalParams p = paramsOfSize(width, height);
    p.values = {{"iterations", 1.0}, {"power", 8.0}};
    const double wedge = 2.0 * M_PI / 8.0;
    struct Case {
        double t;
        std::optional<double> beatIndex;
        double beatPhase;
        double spin;
    };
    const Case cases[] = {
        {2.0, std::nullopt, 0.0, 0.1},
        {40.0, std::nullopt, 0.0, 2.0},
        {3.0, 2.0, 0.5, 3.0 * wedge * 0.25},
        {3.0, 2.0, 0.0, 2.0 * wedge * 0.25},
        {3.0, 5.0, 0.175, 5.5 * wedge * 0.25},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AudioFeatures> beat;
        if (c.beatIndex) {
            beat = emptyHistory();
            beat->spectrumHistory[kHistoryBeatPhaseIndex] = static_cast<float>(c.beatPhase);
            beat->spectrumHistory[kHistoryBeatIndexIndex] = static_cast<float>(*c.beatIndex);
            beat->spectrumHistory[kHistoryBeatKnownIndex] = 1.0f;
        }
        const QImage turned = draw("rosette", p, c.t, beat.get());
        // The same pattern at rest with the rotation undoing the spin.
        const QImage byHand = draw("rosette", p, 0.0, nullptr, [&](UniformValues& u) {
            u.rotation = -c.spin;
            u.time = 0.0;
        });
        EXPECT_LT(meanDifference(turned, byHand), 0.3) << "t " << c.t;
        const QImage unturned = draw("rosette", p, 0.0, nullptr);
        EXPECT_GT(meanDifference(turned, unturned), 1.0) << "t " << c.t;
    }
}

// A loud bass lifts the left of every line; the right, fed by silent treble
// bins, stays exactly as in silence.
TEST_F(SpectrumGeneratorTest, SoundLinesRiseWhereTheirBinsAreLoud) {
    const int width = 160, height = 90;
    const FractalParams p = paramsOfSize(width, height);
    const QImage silence = draw("sound-lines", p, 1.0, nullptr);
    auto bass = emptyHistory();
    setScroll(*bass, 0.5, 200.0);
    for (std::size_t line = 0; line < kHistoryLines; ++line) {
        for (std::size_t bin = 0; bin < 6; ++bin) historyValue(*bass, line, bin) = 1.0f;
    }
    auto quiet = emptyHistory();
    setScroll(*quiet, 0.5, 200.0);
    const QImage heard = draw("sound-lines", p, 1.0, bass.get());
    const QImage still = draw("sound-lines", p, 1.0, quiet.get());
    const auto region = [&](const QImage& a, const QImage& b, int x0, int x1) {
        double sum = 0.0;
        for (int y = 0; y < height; ++y) {
            for (int x = x0; x < x1; ++x) sum += maxChannelDifference(pixel(a, x, y), pixel(b, x, y));
        }
        return sum / ((x1 - x0) * height);
    };
    EXPECT_GT(region(heard, still, 0, width / 4), 5.0) << "the bass side moves";
    EXPECT_EQ(region(heard, still, width * 3 / 4, width), 0.0) << "the treble side stays";
    EXPECT_GT(meanDifference(still, silence), 0.5) << "the scroll slides the lines back";
}

// "Modes" 2 draws the two lowest plate modes (large cells), 6 a fine lace:
// many more sand lines cross the picture.
TEST_F(SpectrumGeneratorTest, CymaticsModesRefineTheFigure) {
    const int width = 160, height = 90;
    const auto crossings = [&](double modes) {
        FractalParams p = paramsOfSize(width, height);
        p.paletteId = 5;
        p.values = {{"iterations", modes}};
        const QImage picture = draw("cymatics", p, 0.0, nullptr);
        // Bright sand lines met along every fifth row.
        int lines = 0;
        for (int y = 2; y < height; y += 5) {
            bool inLine = false;
            for (int x = 0; x < width; ++x) {
                const bool bright = luminance(pixel(picture, x, y)) > 60.0;
                if (bright && !inLine) ++lines;
                inLine = bright;
            }
        }
        return lines;
    };
    const int coarse = crossings(2.0), fine = crossings(6.0);
    EXPECT_GT(coarse, 0);
    EXPECT_GT(fine, 2 * coarse);

    // A bass attack throws the sand off its lines.
    FractalParams p = paramsOfSize(width, height);
    const QImage calm = draw("cymatics", p, 0.0, nullptr);
    auto hit = emptyHistory();
    for (std::size_t bin = 0; bin <= 4; ++bin) historyValue(*hit, 0, bin) = 1.0f;
    const QImage shaken = draw("cymatics", p, 0.0, hit.get());
    EXPECT_GT(meanDifference(calm, shaken), 2.0);
}
