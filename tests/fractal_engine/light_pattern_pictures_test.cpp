// The tunnel and kaleidoscope patterns: each program builds and moves with
// the clock, and their pictures carry the structure their settings ask for,
// counted on the picture (wedges, polygon corners, wall lines, the trace).
// Needs an X display.

#include "engine_test_support.hpp"
#include "fractal/engine/generator_shaders.hpp"
#include "fractal/palette.hpp"

#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr double kPi = 3.14159265358979323846;

class LightPatternTest : public EngineTest {};

double luminance(Rgba p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; }

// The pixel under a point of the picture given in pattern units around the
// centre pixel, `pixelsPerUnit` apart, y upwards.
Rgba at(const QImage& image, double x, double y, double pixelsPerUnit) {
    const int cx = image.width() / 2, cy = image.height() / 2;
    const int px = std::clamp(cx + static_cast<int>(std::lround(x * pixelsPerUnit)), 0, image.width() - 1);
    const int py = std::clamp(cy - static_cast<int>(std::lround(y * pixelsPerUnit)), 0, image.height() - 1);
    return pixel(image, px, py);
}

// Bilinear between the four pixels around the point.
Rgba smooth(const QImage& image, double x, double y, double pixelsPerUnit) {
    const double fx = image.width() / 2 + x * pixelsPerUnit, fy = image.height() / 2 - y * pixelsPerUnit;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double wx = fx - x0, wy = fy - y0;
    const auto get = [&](int px, int py) {
        return pixel(image, std::clamp(px, 0, image.width() - 1), std::clamp(py, 0, image.height() - 1));
    };
    const Rgba a = get(x0, y0), b = get(x0 + 1, y0), c = get(x0, y0 + 1), d = get(x0 + 1, y0 + 1);
    const auto mixed = [&](int Rgba::*channel) {
        const double top = (1 - wx) * a.*channel + wx * b.*channel;
        const double bottom = (1 - wx) * c.*channel + wx * d.*channel;
        return static_cast<int>(std::lround((1 - wy) * top + wy * bottom));
    };
    return {mixed(&Rgba::r), mixed(&Rgba::g), mixed(&Rgba::b), 255};
}

// Runs of a closed loop above `high`, two runs being apart only where the
// loop falls below `low` between them (so that noise at one level does not
// split a run).
int runsAbove(const std::vector<double>& loop, double high, double low) {
    // Start from a low point, so that no run is cut by the loop's seam.
    std::size_t start = 0;
    while (start < loop.size() && loop[start] >= low) ++start;
    if (start == loop.size()) return 0;
    int runs = 0;
    bool above = false;
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const double v = loop[(start + k) % loop.size()];
        if (!above && v > high) {
            above = true;
            ++runs;
        } else if (above && v < low) {
            above = false;
        }
    }
    return runs;
}

// The level `fraction` of the way from the loop's lowest to its highest value.
double levelOf(const std::vector<double>& loop, double fraction = 0.5) {
    const auto [lo, hi] = std::minmax_element(loop.begin(), loop.end());
    return *lo + (*hi - *lo) * fraction;
}

int litPixels(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) lit += luminance(pixel(image, x, y)) > 12.0 ? 1 : 0;
    }
    return lit;
}

// Pattern units to pixels at zoom z: the picture is 1 / z units high.
double pixelsPerUnit(const QImage& image, double zoom) { return image.height() * zoom; }

// The uniform block's time is t × speed: the catalogue's speed is 1 here.
FractalParams oddSquare(int side) { return paramsOfSize(side, side); }

} // namespace

TEST_F(LightPatternTest, EachPatternBuildsDrawsAndMovesWithTheClock) {
    for (const std::string id : {"feast", "vortex", "orbalis", "tunnel", "lightning-tunnel"}) {
        ASSERT_TRUE(hasGeneratorShader(id)) << id;
        const FractalParams p = paramsOfSize(96, 54);
        QImage still, moved;
        ASSERT_NO_THROW(still = renderPicture(gl(), engine, id, p, 0.0)) << id;
        ASSERT_NO_THROW(moved = renderPicture(gl(), engine, id, p, 1.0)) << id;
        EXPECT_GT(litPixels(still), 96 * 54 / 20) << id << " draws a picture at t = 0";
        EXPECT_GT(meanDifference(still, moved), 1.0) << id << " moves between t = 0 and t = 1";
        EXPECT_EQ(renderPicture(gl(), engine, id, p, 0.0), still) << id << " is a function of the clock";
    }
}

// The fold repeats the picture every 2 pi / N around the centre and at no
// finer step: the largest N' for which a circle's colours come back after
// 2 pi / N' is the number of wedges. "Segments" × 0.02 rounded, from 3 to 24.
TEST_F(LightPatternTest, VortexFoldsIntoTheAskedNumberOfWedges) {
    const struct {
        double segments;
        int wedges;
    } cases[] = {{10.0, 3}, {150.0, 3}, {300.0, 6}, {1200.0, 24}, {2000.0, 24}};
    constexpr int kSamples = 2880;
    for (const auto& c : cases) {
        FractalParams p = oddSquare(241);
        p.values = {{"iterations", c.segments}};
        const QImage picture = renderPicture(gl(), engine, "vortex", p, 0.0);
        std::vector<double> loop;
        for (int i = 0; i < kSamples; ++i) {
            const double a = 2.0 * kPi * i / kSamples;
            const Rgba q = smooth(picture, 0.3 * std::cos(a), 0.3 * std::sin(a), pixelsPerUnit(picture, 1.0));
            loop.push_back(q.r + q.g + q.b);
        }
        std::vector<double> mismatch(41, 0.0);
        for (int n = 2; n <= 40; ++n) {
            for (int i = 0; i < kSamples; ++i) {
                const double shifted = i + static_cast<double>(kSamples) / n;
                const int i0 = static_cast<int>(std::floor(shifted));
                const double f = shifted - i0;
                const double back = (1.0 - f) * loop[i0 % kSamples] + f * loop[(i0 + 1) % kSamples];
                mismatch[n] += std::abs(back - loop[i]) / kSamples;
            }
        }
        const double worst = *std::max_element(mismatch.begin(), mismatch.end());
        int order = 0;
        for (int n = 2; n <= 40; ++n) {
            if (mismatch[n] < 0.15 * worst) order = n;
        }
        EXPECT_EQ(order, c.wedges) << "Segments " << c.segments;
        EXPECT_GT(worst, 30.0) << "the circle crosses the pattern";
    }
}

// The ring of g = 0.6 at t = 0 is the only one between 0.07 and 0.3 units
// from the centre (circumradius 1.6 × 0.6^4). The brightest point on each ray
// traces its outline: a polygon of k corners, whose radius swings between
// the apothem and the circumradius.
TEST_F(LightPatternTest, OrbalisRingsArePolygonsOfTheAskedSides) {
    const struct {
        double sides;
        int corners;
    } cases[] = {{2.0, 3}, {3.0, 3}, {4.0, 4}, {5.0, 5}};
    for (const auto& c : cases) {
        FractalParams p = oddSquare(241);
        p.values = {{"iterations", 10.0}, {"power", c.sides}};
        const QImage picture = renderPicture(gl(), engine, "orbalis", p, 0.0);
        const double scale = pixelsPerUnit(picture, 1.0);
        std::vector<double> outline;
        for (int i = 0; i < 720; ++i) {
            const double a = 2.0 * kPi * i / 720.0;
            double best = -1.0, first = 0.0, last = 0.0;
            for (double r = 0.07; r <= 0.3; r += 0.001) {
                const double l = luminance(at(picture, r * std::cos(a), r * std::sin(a), scale));
                if (l > best + 1.0) {
                    best = l;
                    first = last = r;
                } else if (l >= best - 1.0) {
                    last = r;
                }
            }
            outline.push_back((first + last) / 2.0);
        }
        EXPECT_EQ(runsAbove(outline, levelOf(outline, 0.65), levelOf(outline, 0.35)), c.corners) << "Sides " << c.sides;
        const auto [near, far] = std::minmax_element(outline.begin(), outline.end());
        const double expectedRatio = 1.0 / std::cos(kPi / c.corners);
        EXPECT_NEAR(*far / *near, expectedRatio, 0.08 * expectedRatio) << "Sides " << c.sides;
    }
}

// With the pan cancelling the sway of t = 0, the vanishing point is the
// centre pixel. Along the outline of constant polygonal radius 0.7 (half-way
// between two rings) only the wall lines and corners light up; the sides are
// chosen so that the corners fall on wall lines.
TEST_F(LightPatternTest, TunnelDrawsTheAskedNumberOfWallLines) {
    const struct {
        double segments, sides;
        int lines;
    } cases[] = {{10.0, 3.0, 3}, {600.0, 6.0, 12}, {2000.0, 4.0, 40}};
    for (const auto& c : cases) {
        FractalParams p = oddSquare(201);
        p.zoom = 0.5;
        p.centerY = -0.4;
        p.values = {{"iterations", c.segments}, {"power", c.sides}};
        const QImage picture = renderPicture(gl(), engine, "tunnel", p, 0.0);
        const double k = c.sides, wedge = 2.0 * kPi / k;
        std::vector<double> loop;
        for (int i = 0; i < 4000; ++i) {
            const double a = -kPi + 2.0 * kPi * i / 4000.0;
            const double folded = a - wedge * std::floor(a / wedge + 0.5);
            const double radius = 0.7 * std::cos(kPi / k) / std::cos(folded);
            loop.push_back(luminance(at(picture, radius * std::cos(a), radius * std::sin(a), pixelsPerUnit(picture, 0.5))));
        }
        // Wall lines alone are about a third as bright as where a corner falls on them.
        EXPECT_EQ(runsAbove(loop, levelOf(loop, 0.15), levelOf(loop, 0.05)), c.lines) << "Segments " << c.segments;
    }
}

// At the exact vanishing point the radius is held at 0.002: only the light
// at the end of the corridor remains (the lines fade out near the centre),
// and nothing there is undefined.
TEST_F(LightPatternTest, TunnelCentreIsTheFiniteLightAtTheEnd) {
    FractalParams p = oddSquare(41);
    p.centerY = -0.4;
    p.paletteId = 2;
    const QImage picture = renderPicture(gl(), engine, "tunnel", p, 0.0);
    const Rgba centre = pixel(picture, 20, 20);
    // 0.35 / 0.002 lands on ring 175, or on 174 after float rounding.
    int best = 255;
    for (double ring : {174.0, 175.0}) {
        const PaletteRgb k = velmora::palette(0.07 * ring, p.paletteId, p.paletteSeed);
        const double luma = 0.299 * k.r + 0.587 * k.g + 0.114 * k.b;
        const auto channel = [&](double v) {
            const double tint = std::max(luma + (v - luma) * 1.5, 0.0);
            const double light = tint * 0.012 / (0.002 + 0.03) * 0.6;
            return static_cast<int>(std::lround(std::clamp(light / (1.0 + 0.6 * light), 0.0, 1.0) * 255.0));
        };
        best = std::min(best, maxChannelDifference(centre, {channel(k.r), channel(k.g), channel(k.b), 255}));
    }
    EXPECT_LE(best, 2) << centre.r << "," << centre.g << "," << centre.b;
}

// Bolts only add light to the end light there, so the centre is at least as
// bright as that light alone, and the same on every draw.
TEST_F(LightPatternTest, LightningTunnelCentreIsFinite) {
    for (double t : {0.0, 0.5}) {
        FractalParams p = oddSquare(41);
        // The pan that brings the swaying, rolling vanishing point back to the centre pixel.
        const double roll = 0.08 * t + 0.15 * std::sin(0.21 * t);
        const double sx = std::sin(0.37 * t) * 0.06, sy = std::cos(0.29 * t) * 0.06;
        p.centerX = -(sx * std::cos(roll) + sy * std::sin(roll)) / 0.15;
        p.centerY = -(-sx * std::sin(roll) + sy * std::cos(roll)) / 0.15;
        const QImage picture = renderPicture(gl(), engine, "lightning-tunnel", p, t);
        const Rgba centre = pixel(picture, 20, 20);
        EXPECT_GT(centre.r + centre.g + centre.b, 3 * 20) << "t " << t;
        EXPECT_EQ(renderPicture(gl(), engine, "lightning-tunnel", p, t), picture);
    }
}

// Without sound the waveform is all zeros: a flat trace across the middle.
// A waveform held at 0.5 lifts it by 0.5 × (0.22 + 0.035 × Distortion).
TEST_F(LightPatternTest, FeastTraceIsFlatAtMidHeightInSilenceAndFollowsTheWaveform) {
    FractalParams p = paramsOfSize(64, 41);
    p.values = {{"power", 2.0}};
    const auto whiteRow = [](const QImage& image, int y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgba q = pixel(image, x, y);
            if (std::min({q.r, q.g, q.b}) < 250) return false;
        }
        return true;
    };
    const QImage silent = renderPicture(gl(), engine, "feast", p, 3.0);
    EXPECT_TRUE(whiteRow(silent, 20)) << "the trace through the middle row";
    for (int y : {13, 14, 26, 27}) EXPECT_FALSE(whiteRow(silent, y)) << y;

    AudioFeatures sound;
    sound.waveform.fill(0.5f);
    EngineFrame frame = frameOf("feast", p, 3.0);
    frame.features = &sound;
    engine.render(frame);
    const QImage lifted = readTarget(gl(), engine);
    // Trace at 0.645 of the height from the bottom: row 14 from the top.
    EXPECT_TRUE(whiteRow(lifted, 14));
    EXPECT_FALSE(whiteRow(lifted, 20));
}

// The Random palette's seed places the blobs: another seed moves them even
// where the palette does not depend on it.
TEST_F(LightPatternTest, FeastBlobsMoveWithThePaletteSeed) {
    FractalParams p = paramsOfSize(96, 54);
    p.paletteId = 1;
    p.paletteSeed = 1.0;
    const QImage first = renderPicture(gl(), engine, "feast", p, 2.0);
    p.paletteSeed = 2.0;
    EXPECT_GT(meanDifference(first, renderPicture(gl(), engine, "feast", p, 2.0)), 1.0);
}
