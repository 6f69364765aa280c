// What each generator draws, checked against expectations computed here
// independently of the shaders: escape-time pictures against a double
// precision iteration on the CPU with the CPU palette, and the moving
// generators against properties of their pictures. Needs an X display.

#include "engine_test_support.hpp"
#include "fractal/mandel_dive.hpp"
#include "fractal/palette.hpp"

#include <complex>
#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

using Complex = std::complex<double>;

// The complex point at the centre of pixel (x, y), y counted from the top.
Complex pixelPoint(const FractalParams& p, int x, int y) {
    const double w = p.renderWidth, h = p.renderHeight;
    const double u = (x + 0.5) / w, v = 1.0 - (y + 0.5) / h;
    const double scale = 4.0 / p.zoom;
    const double px = (u - 0.5) * (w / h) * scale, py = (v - 0.5) * scale;
    const double c = std::cos(p.rotation), s = std::sin(p.rotation);
    return {p.centerX + px * c - py * s, p.centerY + px * s + py * c};
}

struct Colour {
    double r, g, b;
};

Rgba toPixel(Colour c) {
    const auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {byte(c.r), byte(c.g), byte(c.b), 255};
}

Colour paletteAt(double t, const FractalParams& p) {
    const velmora::PaletteRgb c = velmora::palette(t, p.paletteId, p.paletteSeed);
    return {c.r, c.g, c.b};
}

// The escape-time colouring with neutral grading.
Colour escapeColour(bool escaped, double value, const FractalParams& p) {
    if (!escaped) {
        const double t = value * 0.15 + p.paletteOffset * 0.5;
        const Colour k = paletteAt(t - std::floor(t), p);
        return {0.03 + std::max(k.r, 0.0) * 0.25, 0.03 + std::max(k.g, 0.0) * 0.25, 0.05 + std::max(k.b, 0.0) * 0.25};
    }
    return paletteAt(value * 0.02 + p.paletteOffset, p);
}

// z -> z^2 + k with z0 and k chosen by the caller.
Colour quadraticColour(Complex z, Complex k, int maxIter, double bailout, const FractalParams& p) {
    for (int i = 0; i < maxIter; ++i) {
        z = z * z + k;
        const double m2 = std::norm(z);
        if (m2 > bailout * bailout) {
            const double l = std::log(m2) / 2.0;
            const double nu = std::log(l / std::log(2.0)) / std::log(2.0);
            return escapeColour(true, i + 1.0 - nu, p);
        }
    }
    return escapeColour(false, std::norm(z), p);
}

class PictureTest : public EngineTest {};

} // namespace

TEST_F(PictureTest, MandelbrotAtZoomOneIsInteriorAtItsCentreAndEscapesAtTheCorners) {
    FractalParams p = paramsOfSize(64, 40);
    p.centerX = -0.5;
    p.paletteId = 3;
    const QImage picture = renderPicture(gl(), engine, "mandelbrot", p);
    const auto expected = [&](int x, int y) { return toPixel(quadraticColour(0.0, pixelPoint(p, x, y), 300, 4.0, p)); };
    // The four pixels around (-0.5, 0) are inside the set.
    for (const auto& [x, y] : {std::pair{31, 19}, {32, 19}, {31, 20}, {32, 20}}) {
        const Complex c = pixelPoint(p, x, y);
        ASSERT_LT(std::abs(c - Complex(-0.5, 0.0)), 0.1);
        EXPECT_LE(maxChannelDifference(pixel(picture, x, y), expected(x, y)), 3) << x << "," << y;
        EXPECT_LT(pixel(picture, x, y).r + pixel(picture, x, y).g + pixel(picture, x, y).b, 3 * 90) << "dim interior";
    }
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 39}, {63, 39}}) {
        EXPECT_LE(maxChannelDifference(pixel(picture, x, y), expected(x, y)), 3) << x << "," << y;
    }
}

TEST_F(PictureTest, MandelbrotWithPowerThreeIsSymmetricUnderAHalfTurn) {
    FractalParams p = paramsOfSize(48, 30);
    p.values = {{"power", 3.0}};
    const QImage picture = renderPicture(gl(), engine, "mandelbrot", p);
    double difference = 0.0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 48; ++x) difference += maxChannelDifference(pixel(picture, x, y), pixel(picture, 47 - x, 29 - y));
    }
    EXPECT_LT(difference / (48 * 30), 2.0);
}

// The picture is not symmetric top to bottom here, so an upside-down
// target shows.
TEST_F(PictureTest, TopRowOfTheTargetIsTheTopOfThePicture) {
    FractalParams p = paramsOfSize(40, 24);
    p.centerX = -0.5;
    p.centerY = 1.2;
    const QImage picture = renderPicture(gl(), engine, "mandelbrot", p);
    for (int y : {0, 23}) {
        for (int x = 0; x < 40; x += 3) {
            const Rgba want = toPixel(quadraticColour(0.0, pixelPoint(p, x, y), 300, 4.0, p));
            EXPECT_LE(maxChannelDifference(pixel(picture, x, y), want), 3) << x << "," << y;
        }
    }
}

TEST_F(PictureTest, JuliaWithZeroConstantIsTheUnitDisc) {
    FractalParams p = paramsOfSize(64, 40);
    p.values = {{"cReal", 0.0}, {"cImag", 0.0}};
    p.paletteId = 4;
    const QImage picture = renderPicture(gl(), engine, "julia", p);
    const Rgba interior = toPixel(escapeColour(false, 0.0, p));
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Complex z = pixelPoint(p, x, y);
            const Rgba got = pixel(picture, x, y);
            if (std::abs(z) < 0.9) {
                ++inside;
                ASSERT_LE(maxChannelDifference(got, interior), 2) << x << "," << y;
            } else if (std::abs(z) > 1.1) {
                ++outside;
                ASSERT_LE(maxChannelDifference(got, toPixel(quadraticColour(z, 0.0, 300, 4.0, p))), 3) << x << "," << y;
                ASSERT_GT(maxChannelDifference(got, interior), 10) << "escape colours outside " << x << "," << y;
            }
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 1000);
}

TEST_F(PictureTest, BurningShipFoldsBeforeEachPower) {
    FractalParams p = paramsOfSize(48, 30);
    p.centerX = -0.4;
    p.centerY = -0.5;
    const QImage picture = renderPicture(gl(), engine, "burning-ship", p);
    int checked = 0;
    for (int y = 0; y < 30; y += 2) {
        for (int x = 0; x < 48; x += 2) {
            const Complex c = pixelPoint(p, x, y);
            Complex z = 0.0;
            int i = 0;
            double value = 0.0;
            bool escaped = false;
            for (; i < 300; ++i) {
                const Complex folded(std::abs(z.real()), std::abs(z.imag()));
                z = folded * folded + c;
                if (std::norm(z) > 16.0) {
                    escaped = true;
                    value = i + 1.0 - std::log(std::log(std::norm(z)) / 2.0 / std::log(2.0)) / std::log(2.0);
                    break;
                }
            }
            // Only points far from the boundary: escaping within a few steps.
            if (!escaped || i > 4) continue;
            ++checked;
            EXPECT_LE(maxChannelDifference(pixel(picture, x, y), toPixel(escapeColour(true, value, p))), 3) << x << "," << y;
        }
    }
    EXPECT_GT(checked, 50);
}

TEST_F(PictureTest, NewtonGivesThePureBasinColourOnEachRoot) {
    struct Root {
        double x, y, value;
    };
    const Root roots[] = {{1.0, 0.0, 0.0}, {-0.5, std::sqrt(3.0) / 2.0, 8.0}, {-0.5, -std::sqrt(3.0) / 2.0, 16.0}};
    for (const Root& root : roots) {
        // Odd sizes put a pixel centre exactly on the view's centre.
        FractalParams p = paramsOfSize(63, 41);
        p.centerX = root.x;
        p.centerY = root.y;
        p.paletteId = 1;
        const QImage picture = renderPicture(gl(), engine, "newton", p);
        EXPECT_LE(maxChannelDifference(pixel(picture, 31, 20), toPixel(paletteAt(root.value * 0.02, p))), 2)
            << "root with value " << root.value;
    }
}

TEST_F(PictureTest, NewtonShowsThreeBasinsAroundTheOrigin) {
    FractalParams p = paramsOfSize(63, 41);
    p.paletteId = 1;
    const QImage picture = renderPicture(gl(), engine, "newton", p);
    // Along each root's direction, half-way out, the pixel lies in that root's basin.
    for (int k = 0; k < 3; ++k) {
        const double a = k * 2.0 * M_PI / 3.0;
        const int x = 31 + static_cast<int>(std::lround(std::cos(a) * 0.6 / 4.0 * 41.0));
        const int y = 20 - static_cast<int>(std::lround(std::sin(a) * 0.6 / 4.0 * 41.0));
        const Rgba got = pixel(picture, x, y);
        double best = 1e9;
        int nearest = -1;
        for (int root = 0; root < 3; ++root) {
            for (int steps = 0; steps < 10; ++steps) {
                const double d = maxChannelDifference(got, toPixel(paletteAt((root * 8.0 + steps * 0.15) * 0.02, p)));
                if (d < best) {
                    best = d;
                    nearest = root;
                }
            }
        }
        EXPECT_EQ(nearest, k);
        EXPECT_LE(best, 2.0);
    }
}

namespace {

// Phase of the dive loop (spot 1, default dive speed 6) -> clock.
double diveClock(double phase) { return phase * diveTables().rho[0].logAbs / (6.0 * 0.06); }

double luminance(const QImage& image, int x, int y) {
    const Rgba p = pixel(image, x, y);
    return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
}

// Energy of the brightness gradient across the direction from the picture's
// centre, over the energy along it: streaks pointing at the centre make it large.
double radialStreakRatio(const QImage& image) {
    const double cx = image.width() / 2.0, cy = image.height() / 2.0;
    double across = 0.0, along = 0.0;
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            const double rx = x + 0.5 - cx, ry = y + 0.5 - cy;
            const double r = std::hypot(rx, ry);
            if (r < 6.0) continue;
            const double gx = (luminance(image, x + 1, y) - luminance(image, x - 1, y)) / 2.0;
            const double gy = (luminance(image, x, y + 1) - luminance(image, x, y - 1)) / 2.0;
            const double gr = (gx * rx + gy * ry) / r, gt = (-gx * ry + gy * rx) / r;
            along += gr * gr;
            across += gt * gt;
        }
    }
    return across / std::max(along, 1e-9);
}

// Curtains met going up one column: each curtain's lit bottom edge is a
// bright band that rises above what lies just below it.
int risingEdges(const QImage& image, int x, int below, double prominence) {
    int edges = 0;
    const int h = image.height();
    for (int y = h - 2; y >= 1; --y) {
        const double here = luminance(image, x, y);
        // A local maximum going up...
        if (here < luminance(image, x, y + 1) || here <= luminance(image, x, y - 1)) continue;
        // ...standing out from the stretch just below it.
        double floor = here;
        for (int k = 1; k <= below && y + k < h; ++k) floor = std::min(floor, luminance(image, x, y + k));
        if (here - floor >= prominence) ++edges;
    }
    return edges;
}

} // namespace

TEST_F(PictureTest, DiveWrapsWithoutASeam) {
    FractalParams p = paramsOfSize(96, 54);
    p.values = {{"iterations", 400.0}};
    const auto at = [&](double phase) { return renderPicture(gl(), engine, "mandel-dive", p, diveClock(phase)); };
    const QImage before = at(0.9975);
    const QImage end = at(0.999);
    const QImage start = at(1.0005);
    const QImage middle = at(1.5);
    // The same small step of the clock, inside the loop and across its wrap.
    const double inside = meanDifference(before, end);
    const double acrossWrap = meanDifference(end, start);
    const double halfLoop = meanDifference(end, middle);
    EXPECT_LT(acrossWrap, 1.5 * inside + 1.0) << "no seam: the wrap looks like any other step";
    EXPECT_LT(acrossWrap, 0.4 * halfLoop);
}

TEST_F(PictureTest, StarsStretchIntoStreaksOnlyAboveZoomOne) {
    FractalParams p = paramsOfSize(160, 90);
    p.values = {{"iterations", 2000.0}, {"power", 2.0}};
    const QImage calm = renderPicture(gl(), engine, "stars", p, 7.0);
    p.zoom = 5.0;
    const QImage warp = renderPicture(gl(), engine, "stars", p, 7.0);
    EXPECT_LT(radialStreakRatio(calm), 1.5) << "round stars";
    EXPECT_GT(radialStreakRatio(warp), 3.0) << "streaks towards the vanishing point";
}

// 10..2000 "Layers" map to 2..8 curtains; the default 750 draws 4. Curtains
// can cross and hide one another in places, so the count asked of each
// column is "at most", and "exactly" for most columns where they are few.
TEST_F(PictureTest, AuroraDrawsFourCurtainsAtTheDefaultLayers) {
    struct Case {
        double layers;
        int curtains;
        int leastInMostColumns;
    };
    const Case cases[] = {{10.0, 2, 2}, {750.0, 4, 4}, {2000.0, 8, 6}};
    for (const Case& c : cases) {
        for (double t : {0.0, 11.0}) {
            FractalParams p = paramsOfSize(64, 240);
            p.values = {{"iterations", c.layers}, {"power", 8.0}};
            p.paletteId = 5;
            const QImage picture = renderPicture(gl(), engine, "aurora", p, t);
            int most = 0, reaching = 0;
            for (int x = 0; x < 64; ++x) {
                const int edges = risingEdges(picture, x, 4, 2.0);
                most = std::max(most, edges);
                if (edges >= c.leastInMostColumns) ++reaching;
            }
            EXPECT_LE(most, c.curtains) << c.layers << " at t " << t;
            EXPECT_GT(reaching, 48) << c.layers << " at t " << t;
        }
    }
}

TEST_F(PictureTest, LiveJuliaMorphsWithTheClockInSilenceAndHearsTheHistory) {
    FractalParams p = paramsOfSize(48, 30);
    p.values = {{"iterations", 120.0}};
    const QImage now = renderPicture(gl(), engine, "live-julia", p, 2.0);
    const QImage later = renderPicture(gl(), engine, "live-julia", p, 30.0);
    EXPECT_GT(meanDifference(now, later), 5.0);

    // Loud high bins in the newest lines move the constant (pitch and energy).
    AudioFeatures loud;
    loud.spectrumHistory[kHistoryLinesIndex] = 48.0f;
    loud.spectrumHistory[kHistoryBinsIndex] = 32.0f;
    for (std::size_t line = 0; line < 8; ++line) {
        for (std::size_t bin = 20; bin < 32; ++bin) loud.spectrumHistory[kHistoryValuesIndex + line * 32 + bin] = 1.0f;
    }
    EngineFrame frame = frameOf("live-julia", p, 2.0);
    frame.features = &loud;
    engine.render(frame);
    EXPECT_GT(meanDifference(now, readTarget(gl(), engine)), 5.0);
    // Back to silence: the engine's own empty history again.
    EXPECT_EQ(renderPicture(gl(), engine, "live-julia", p, 2.0), now);
}
