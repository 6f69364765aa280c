#include "compositor_fixture.hpp"

#include "geometry/homography.hpp"
#include "geometry/warp_mesh.hpp"

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int kW = 160;
constexpr int kH = 100;

const SurfacePoints kCorners{{0.12, 0.1}, {0.9, 0.16}, {0.84, 0.92}, {0.08, 0.86}};

// Red grows with u and green with v: a pixel's colour tells which source
// point was drawn there.
std::shared_ptr<ImagePicture> uvPicture() {
    QImage image(256, 256, QImage::Format_RGBA8888);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) image.setPixelColor(x, y, QColor(x, y, 96));
    return std::make_shared<ImagePicture>(image);
}

// The centre pushed right and up, the top edge bowed upwards.
WarpMesh bentMesh() {
    WarpMesh m = evenWarpMesh(5, 5, true);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            Point& p = m.points[static_cast<std::size_t>(j * 5 + i)];
            const double bump = std::sin(M_PI * i / 4.0) * std::sin(M_PI * j / 4.0);
            p.x += 0.08 * bump;
            p.y -= 0.06 * bump + (j == 0 ? 0.1 * std::sin(M_PI * i / 4.0) : 0.0);
        }
    return m;
}

SurfaceUpdate surface(RenderSource source, std::optional<WarpMesh> mesh) {
    SurfaceUpdate u = fullFrame("s", std::move(source));
    u.points = kCorners;
    if (mesh) u.warp = std::make_shared<const WarpMesh>(std::move(*mesh));
    return u;
}

// Where source point uv lands, in pixels (not rounded).
Point outputOf(const WarpMesh& mesh, Point uv, int w = kW, int h = kH) {
    const Point p = *applyHomography(*computeHomography(kCorners), evaluateWarp(mesh, uv));
    return {p.x * w, p.y * h};
}

Pixel pixelOf(const QImage& image, Point at) { return pixelAt(image, int(at.x), int(at.y)); }

int channelGap(Pixel a, Pixel b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

class WarpRenderTest : public CompositorTest {
protected:
    WarpRenderTest() : CompositorTest(kW, kH) {}
};

} // namespace

TEST_F(WarpRenderTest, AnEvenMeshDrawsThePictureWithoutMesh) {
    SurfaceUpdate plain = surface(RenderSource::texture(uvPicture(), "uv", false), std::nullopt);
    plain.effects.brightness = 1.2;
    plain.effects.contrast = 1.1;
    plain.effects.saturation = 0.7;
    plain.effects.outline = 0.8;
    plain.effects.blur = 0.004;
    plain.mask = RenderMask::ofShape({CircleShape{0.5, 0.5, 0.45}, 0.1, false});
    const QImage reference = renderScene({plain});

    SurfaceUpdate even = plain;
    even.warp = std::make_shared<const WarpMesh>(evenWarpMesh(7, 4));
    EXPECT_EQ(renderScene({even}), reference) << "an even mesh takes the plain path";

    // A mesh off its even grid by far less than a pixel goes through its
    // map: the same picture away from the outline, but for the map keeping
    // source positions in 65535ths (a rare step of a second level where the
    // effects steepen the picture).
    WarpMesh nearlyEven = evenWarpMesh(5, 5);
    nearlyEven.points[12].x += 1e-7;
    SurfaceUpdate meshed = plain;
    meshed.warp = std::make_shared<const WarpMesh>(nearlyEven);
    const QImage drawn = renderScene({meshed});
    const auto inverse = invertHomography(*computeHomography(kCorners));
    int compared = 0, secondLevel = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Point uv = *applyHomography(*inverse, {(x + 0.5) / kW, (y + 0.5) / kH});
            const double margin = 3.0 / kH; // three pixels, and the outline's core
            if (uv.x < margin || uv.x > 1 - margin || uv.y < margin || uv.y > 1 - margin) continue;
            ++compared;
            const int gap = channelGap(pixelAt(drawn, x, y), pixelAt(reference, x, y));
            ASSERT_LE(gap, 2) << x << ", " << y;
            if (gap == 2) ++secondLevel;
        }
    }
    EXPECT_GT(compared, kW * kH / 3);
    EXPECT_LE(secondLevel, compared / 1000);
}

TEST_F(WarpRenderTest, SourcePointsLandWhereTheMeshAndCornersPutThem) {
    const WarpMesh mesh = bentMesh();
    QImage image = renderScene({surface(RenderSource::texture(uvPicture(), "uv", false), mesh)});
    const auto expectSourceAt = [&](const QImage& img, Point uv) {
        const Pixel p = pixelOf(img, outputOf(mesh, uv));
        // A pixel's centre is up to half a pixel from the point: about 2/255
        // of the gradient across this canvas, plus the triangles' chords.
        EXPECT_NEAR(p.r, uv.x * 255, 6) << uv.x << ", " << uv.y;
        EXPECT_NEAR(p.g, uv.y * 255, 6) << uv.x << ", " << uv.y;
    };
    // The moved centre point first: where S and H put it, not where the
    // corners alone would.
    const Point centre = outputOf(mesh, {0.5, 0.5});
    const Point unbent = outputOf(evenWarpMesh(5, 5), {0.5, 0.5});
    ASSERT_GT(std::hypot(centre.x - unbent.x, centre.y - unbent.y), 8.0);
    expectSourceAt(image, {0.5, 0.5});
    // The diagnostics count a meshed surface as drawn, as any other.
    EXPECT_EQ(compositor.getStats().surfacesDrawn, 1);
    for (const Point uv : {Point{0.2, 0.3}, Point{0.7, 0.15}, Point{0.85, 0.8}, Point{0.35, 0.9}, Point{0.5, 0.05}})
        expectSourceAt(image, uv);

    // After a lost context the mesh is built again.
    compositor.contextLost(true);
    compositor.contextRestored();
    compositor.setCanvasSize(kW, kH, 1.0);
    image = render();
    expectSourceAt(image, {0.5, 0.5});
    expectSourceAt(image, {0.7, 0.15});

    // Straight cells: the points land where the bilinear cells put them.
    WarpMesh straight = evenWarpMesh(3, 3, false);
    straight.points[4] = {0.72, 0.34};
    WarpMesh curved = straight;
    curved.smooth = true;
    SurfacePatch straighten;
    straighten.warp = std::make_shared<const WarpMesh>(straight);
    compositor.updateSurface("s", straighten);
    image = render();
    // Where the two modes part the most, inside the picture.
    Point apart{0.5, 0.5};
    double gap = 0;
    for (int b = 2; b <= 18; ++b)
        for (int a = 2; a <= 18; ++a) {
            const Point uv{a / 20.0, b / 20.0};
            const Point s1 = outputOf(straight, uv), s2 = outputOf(curved, uv);
            if (std::hypot(s1.x - s2.x, s1.y - s2.y) > gap) gap = std::hypot(s1.x - s2.x, s1.y - s2.y), apart = uv;
        }
    ASSERT_GT(gap, 4.0);
    for (const Point uv : {Point{0.5, 0.5}, apart}) {
        const Pixel q = pixelOf(image, outputOf(straight, uv));
        EXPECT_NEAR(q.r, uv.x * 255, 6) << "straight " << uv.x << ", " << uv.y;
        EXPECT_NEAR(q.g, uv.y * 255, 6) << "straight " << uv.x << ", " << uv.y;
    }

    // Removing the mesh brings the four-corner picture back.
    SurfacePatch flat;
    flat.warp = std::shared_ptr<const WarpMesh>();
    compositor.updateSurface("s", flat);
    image = render();
    const Pixel p = pixelOf(image, unbent);
    EXPECT_NEAR(p.r, 128, 6);
    EXPECT_NEAR(p.g, 128, 6);
}

// A drag step draws only the part of the map around the moved point again:
// the picture must end as a compositor drawing the last mesh afresh draws it.
TEST_F(WarpRenderTest, ADragEndsOnThePictureOfItsLastMesh) {
    SurfaceUpdate u = surface(RenderSource::texture(uvPicture(), "uv", false), bentMesh());
    u.effects.outline = 0.7;
    renderScene({u});
    WarpMesh dragged = bentMesh();
    for (int step = 1; step <= 6; ++step) {
        dragged.points[6].x += 0.03; // column 1, row 1
        dragged.points[6].y -= 0.02;
        if (step == 4) dragged.points[24] = {0.9, 0.95}; // another point too, far from the first
        SurfacePatch patch;
        patch.warp = std::make_shared<const WarpMesh>(dragged);
        compositor.updateSurface("s", patch);
        render();
    }
    const QImage dragImage = render();

    GlTestContext fresh(kW, kH);
    Compositor other{Compositor::Host{[] {}, [] { return 0.0; }, {}}};
    other.initializeGL();
    other.setCanvasSize(kW, kH, 1.0);
    u.warp = std::make_shared<const WarpMesh>(dragged);
    other.syncSurfaces({u});
    other.render(fresh.framebuffer());
    const QImage freshImage = fresh.read();
    other.dispose();
    EXPECT_EQ(dragImage, freshImage);
}

TEST_F(WarpRenderTest, TheBentPictureHasNoCracksAtAnyZoom) {
    const WarpMesh mesh = bentMesh();
    const WarpInverse inverse(mesh, *computeHomography(kCorners));
    for (const auto& [w, h] : {std::pair{64, 40}, std::pair{kW, kH}, std::pair{640, 400}}) {
        GlTestContext target(w, h);
        Compositor c{Compositor::Host{[] {}, [] { return 0.0; }, {}}};
        c.initializeGL();
        c.setCanvasSize(w, h, 1.0);
        c.syncSurfaces({surface(RenderSource::color({1.0f, 1.0f, 1.0f}), mesh)});
        c.render(target.framebuffer());
        const QImage image = target.read();
        c.dispose();
        int lit = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto uv = inverse.sourceAt({(x + 0.5) / w, (y + 0.5) / h});
                const Pixel p = pixelAt(image, x, y);
                // One pixel and a half of slack around the curved border.
                const double mu = 1.5 / w, mv = 1.5 / h;
                if (uv && uv->x > 3 * mu && uv->x < 1 - 3 * mu && uv->y > 3 * mv && uv->y < 1 - 3 * mv) {
                    ++lit;
                    ASSERT_EQ(p.r, 255) << "crack at " << x << ", " << y << " of " << w << "x" << h;
                } else if (!uv && !inverse.sourceAt({(x + 0.5) / w + 2 * mu, (y + 0.5) / h}) &&
                           !inverse.sourceAt({(x + 0.5) / w - 2 * mu, (y + 0.5) / h}) &&
                           !inverse.sourceAt({(x + 0.5) / w, (y + 0.5) / h + 2 * mv}) &&
                           !inverse.sourceAt({(x + 0.5) / w, (y + 0.5) / h - 2 * mv})) {
                    ASSERT_EQ(p.r, 0) << "spill at " << x << ", " << y << " of " << w << "x" << h;
                }
            }
        }
        EXPECT_GT(lit, w * h / 3);
    }
}

TEST_F(WarpRenderTest, MasksAndOutlineFollowTheBentMesh) {
    const WarpMesh mesh = bentMesh();
    const auto white = solidPicture(Qt::white);
    // A disc in the middle of the source, and a file mask lighting its left half.
    QImage leftHalf(16, 16, QImage::Format_RGBA8888);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) leftHalf.setPixelColor(x, y, x < 8 ? Qt::white : Qt::black);
    struct Case {
        const char* name;
        RenderMask mask;
        Point lit, dark;
    };
    const Case cases[] = {
        {"shape", RenderMask::ofShape({CircleShape{0.5, 0.5, 0.25}, 0.0, false}), {0.5, 0.5}, {0.5, 0.85}},
        {"file", RenderMask::ofFile(std::make_shared<ImagePicture>(leftHalf), "gauche.png"), {0.3, 0.5}, {0.7, 0.5}},
    };
    for (const Case& c : cases) {
        SurfaceUpdate u = surface(RenderSource::texture(white, "w", false), mesh);
        u.mask = c.mask;
        const QImage image = renderScene({u});
        EXPECT_EQ(pixelOf(image, outputOf(mesh, c.lit)).r, 255) << c.name;
        EXPECT_EQ(pixelOf(image, outputOf(mesh, c.dark)).r, 0) << c.name;
        // Where the four corners alone would put the lit point, the bent
        // mask leaves the picture dark (the mesh moved that part away).
        if (std::string(c.name) == "shape") {
            EXPECT_EQ(pixelOf(image, outputOf(evenWarpMesh(3, 3), {0.5, 0.78})).r, 0) << c.name;
            EXPECT_EQ(pixelOf(image, outputOf(mesh, {0.5, 0.72})).r, 255) << c.name;
        }
    }

    // The outline runs along the curved top edge, above the corners' chord.
    SurfaceUpdate outlined = surface(RenderSource::color({0.0f, 0.0f, 1.0f}), mesh);
    outlined.effects.outline = 1.0;
    outlined.effects.outlineWidth = 4;
    outlined.effects.outlineColor = "#FF0000";
    const QImage image = renderScene({outlined});
    const Point edge = outputOf(mesh, {0.5, 0.01});
    const Point chord = outputOf(evenWarpMesh(3, 3), {0.5, 0.0});
    ASSERT_LT(edge.y, chord.y - 4.0) << "the top edge bows up";
    const Pixel onEdge = pixelOf(image, edge);
    EXPECT_GT(onEdge.r, 200);
    EXPECT_LT(onEdge.b, 60);
    const Pixel inside = pixelOf(image, outputOf(mesh, {0.5, 0.5}));
    EXPECT_EQ(inside.r, 0);
    EXPECT_EQ(inside.b, 255);
    EXPECT_EQ(pixelOf(image, {edge.x, edge.y - 3.0}).b, 0) << "nothing above the curved edge";
}

TEST_F(WarpRenderTest, AZoneOverABentSurfaceStaysBlack) {
    const WarpMesh mesh = bentMesh();
    SurfaceUpdate u = surface(RenderSource::color({1.0f, 1.0f, 1.0f}), mesh);
    u.effects.outline = 1.0;
    u.effects.glitch = 0.8;
    compositor.setMaskZones({{"z", RectShape{0.55, 0.4, 0.3, 0.3, 0.0}, true}});
    const QImage image = renderScene({u});
    int inside = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const double cx = (x + 0.5) / kW, cy = (y + 0.5) / kH;
            if (std::abs(cx - 0.55) > 0.15 - 1.0 / kW || std::abs(cy - 0.4) > 0.15 - 1.0 / kH) continue;
            ++inside;
            const Pixel p = pixelAt(image, x, y);
            ASSERT_TRUE(p.r == 0 && p.g == 0 && p.b == 0 && p.a == 255) << x << ", " << y;
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(pixelOf(image, outputOf(mesh, {0.15, 0.8})).r, 100) << "the surface is drawn outside the zone";
}
