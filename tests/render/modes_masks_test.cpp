#include "compositor_fixture.hpp"

#include "geometry/homography.hpp"

using namespace velmora;
using namespace velmora::testing;

namespace {

bool isBlack(Pixel p) { return p.r == 0 && p.g == 0 && p.b == 0; }

SurfaceUpdate withMask(SurfaceUpdate u, ShapeMaskSpec spec) {
    u.mask = RenderMask::ofShape(std::move(spec));
    return u;
}

// The output pixel where source point (u, v) of a surface lands.
std::pair<int, int> pixelOf(const SurfacePoints& corners, Point uv, int w, int h) {
    const auto H = computeHomography(corners);
    const auto p = applyHomography(*H, uv);
    return {static_cast<int>(p->x * w), static_cast<int>(p->y * h)};
}

} // namespace

TEST_F(CompositorTest, ColourSurfacesAndOutlineOnly) {
    SurfaceUpdate colour = fullFrame("c", RenderSource::color({0.0f, 1.0f, 0.0f}));
    colour.points = {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}};
    SurfaceUpdate empty = fullFrame("e", RenderSource::none());
    empty.points = {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}};
    QImage image = renderScene({colour, empty});
    EXPECT_EQ(pixelAt(image, 10, 20).g, 255);
    EXPECT_TRUE(isBlack(pixelAt(image, 50, 20)));
    EXPECT_EQ(compositor.getStats().surfacesDrawn, 1) << "an empty surface without outline is not drawn";
    EXPECT_EQ(compositor.getStats().bySourceType.color, 1);

    empty.effects.outline = 1;
    empty.effects.outlineWidth = 2;
    empty.effects.outlineColor = "#0000FF";
    image = renderScene({colour, empty});
    EXPECT_EQ(compositor.getStats().surfacesDrawn, 2) << "outline only counts in the total";
    EXPECT_EQ(compositor.getStats().bySourceType.color, 1);
    EXPECT_GT(pixelAt(image, 63, 20).b, 200) << "border lit";
    EXPECT_LT(pixelAt(image, 48, 20).b, 8) << "inside transparent but for the halo";
}

TEST_F(CompositorTest, CalibrationGrid) {
    SurfaceUpdate active = fullFrame("a", RenderSource::color({1, 0, 0}));
    active.points = {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}};
    active.active = true;
    SurfaceUpdate other = fullFrame("b", RenderSource::color({1, 0, 0}));
    other.points = {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}};
    compositor.setCalibrationGrid(true);
    const QImage image = renderScene({active, other});
    EXPECT_EQ(compositor.getStats().surfacesDrawn, 2);
    // No picture or colour shows; lines in the accent on the active surface and grey on the other.
    int accent = 0, grey = 0, red = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Pixel p = pixelAt(image, x, y);
            // Lines blend over black by their coverage: compare hues, not values.
            if (p.g > 40 && p.b < p.g / 2 && std::abs(p.r * 227 - p.g * 215) < 227 * 4) ++accent;
            if (p.g > 40 && std::abs(p.r - p.g) <= 2 && std::abs(p.b - p.g) <= 2) ++grey;
            if (p.r > 200 && p.g < 50) ++red;
        }
    }
    EXPECT_GT(accent, 0);
    EXPECT_GT(grey, 0);
    EXPECT_EQ(red, 0);
    // About one pixel wide: along a row in the middle of a cell, the lines of
    // one surface (11 of them across 32 pixels) take a handful of pixels.
    int lit = 0;
    for (int x = 0; x < 32; ++x) lit += pixelAt(image, x, 22).g > 100 ? 1 : 0;
    EXPECT_GE(lit, 6);
    EXPECT_LE(lit, 22);

    // Zones cover the grid in black.
    compositor.setMaskZones({{"z", RectShape{0.25, 0.5, 0.3, 0.5, 0}, true}});
    const QImage zoned = render();
    for (int y = 12; y < 28; ++y)
        for (int x = 8; x < 24; ++x) EXPECT_TRUE(isBlack(pixelAt(zoned, x, y))) << x << "," << y;
}

TEST_F(CompositorTest, ShapeMasks) {
    auto white = solidPicture(Qt::white);
    const SurfaceUpdate base = fullFrame("s", RenderSource::texture(white, "k", false));
    const ShapeMaskSpec disc{CircleShape{0.5, 0.5, 0.3}, 0.0, false};

    QImage image = renderScene({withMask(base, disc)});
    EXPECT_EQ(pixelAt(image, 32, 20).r, 255);
    EXPECT_TRUE(isBlack(pixelAt(image, 2, 2)));

    ShapeMaskSpec inverted = disc;
    inverted.invert = true;
    image = renderScene({withMask(base, inverted)});
    EXPECT_TRUE(isBlack(pixelAt(image, 32, 20)));
    EXPECT_EQ(pixelAt(image, 2, 2).r, 255);

    // Warped with the surface.
    SurfaceUpdate warped = withMask(base, disc);
    warped.points = {{0.1, 0.1}, {0.9, 0.2}, {0.8, 0.9}, {0.2, 0.8}};
    image = renderScene({warped});
    const auto [cx, cy] = pixelOf(warped.points, {0.5, 0.5}, 64, 40);
    const auto [ex, ey] = pixelOf(warped.points, {0.05, 0.5}, 64, 40);
    EXPECT_EQ(pixelAt(image, cx, cy).r, 255);
    EXPECT_TRUE(isBlack(pixelAt(image, ex, ey)));

    // A shape past the unit square is cut at the surface's border.
    SurfaceUpdate half = withMask(base, {CircleShape{0.5, 0.5, 3.0}, 0.0, false});
    half.points = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
    image = renderScene({half});
    EXPECT_EQ(pixelAt(image, 32, 20).r, 255);
    EXPECT_TRUE(isBlack(pixelAt(image, 5, 5)));
    EXPECT_TRUE(isBlack(pixelAt(image, 60, 35)));
}

TEST_F(CompositorTest, ShapeMaskRebuiltOnlyWhenItChanges) {
    auto white = solidPicture(Qt::white);
    const SurfaceUpdate u = withMask(fullFrame("s", RenderSource::texture(white, "k", false)),
                                     {RectShape{0.5, 0.5, 0.5, 0.5, 0}, 0.0, false});
    const QImage first = renderScene({u});
    // An identical synchronisation keeps the texture: a glitching draw in
    // between cannot leak into it, and the picture stays the same.
    SurfaceUpdate glitching = u;
    glitching.effects.glitch = 1.0;
    renderScene({glitching});
    EXPECT_EQ(renderScene({u}), first);
    // Only the feather changes: the mask is rebuilt.
    SurfaceUpdate softer = u;
    softer.mask->shape.feather = 0.02;
    EXPECT_NE(renderScene({softer}), first);
}

class FeatherTest : public CompositorTest {
protected:
    FeatherTest() : CompositorTest(400, 8) {}
};

TEST_F(FeatherTest, FeatherRampsInThirds) {
    // The mask keeps u < 0.5; a feather of 0.02 spreads the edge over 0.04.
    const SurfaceUpdate u = withMask(fullFrame("s", RenderSource::texture(solidPicture(Qt::white), "k", false)),
                                     {RectShape{0.25, 0.5, 0.5, 2.0, 0}, 0.02, false});
    const QImage image = renderScene({u});
    const std::pair<int, int> expected[] = {{180, 255}, {194, 170}, {205, 85}, {220, 0}};
    for (const auto& [x, value] : expected) EXPECT_NEAR(pixelAt(image, x, 4).r, value, 10) << x;
    // Feather 0: a hard edge.
    SurfaceUpdate hard = u;
    hard.mask->shape.feather = 0;
    const QImage edge = renderScene({hard});
    EXPECT_EQ(pixelAt(edge, 197, 4).r, 255);
    EXPECT_EQ(pixelAt(edge, 202, 4).r, 0);
}

TEST_F(CompositorTest, FileMaskUsesTheRedChannel) {
    QImage maskPicture(2, 1, QImage::Format_RGBA8888);
    maskPicture.setPixelColor(0, 0, QColor(255, 0, 0, 0));   // red, transparent: shows
    maskPicture.setPixelColor(1, 0, QColor(0, 255, 255, 255)); // no red: hides
    SurfaceUpdate u = fullFrame("s", RenderSource::texture(solidPicture(Qt::white), "k", false));
    u.mask = RenderMask::ofFile(std::make_shared<ImagePicture>(maskPicture), "/mask.png");
    const QImage image = renderScene({u});
    EXPECT_EQ(pixelAt(image, 4, 20).r, 255);
    EXPECT_TRUE(isBlack(pixelAt(image, 60, 20)));
}
