/*
 * Renders scenes through the fixture's compositor and checks the returned pixels, the statistics
 * and the number of frames asked for. The zone tests scan the whole image with leakingPixels, so
 * one lit pixel inside an enabled zone fails them; other tests read single pixels or compare
 * complete images. Surfaces go in through syncSurfaces or renderScene and zones through
 * setMaskZones, and both show in the next render(). Tests that count frame requests set scheduled
 * back to 0 first, so that earlier calls do not add to the count.
 */
#include "compositor_fixture.hpp"

#include "random_scenes.hpp"

#include "geometry/shape_geometry.hpp"

#include <random>

using namespace velmora;
using namespace velmora::testing;

namespace {

bool isBlack(Pixel p) { return p.r == 0 && p.g == 0 && p.b == 0; }

// Every pixel whose centre lies inside an enabled zone (even-odd) must be black.
int leakingPixels(const QImage& image, const std::vector<ZoneSpec>& zones) {
    int leaks = 0;
    for (const auto& zone : zones) {
        if (!zone.enabled) continue;
        const Outline outline = flattenShape(zone.shape);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Zones are given in fractions of the output: on an image 10 pixels wide, x = 3
                // becomes 0.35. The half pixel tests the centre instead of the corner, and parts
                // of a zone beyond 0..1 are never visited.
                const Point centre{(x + 0.5) / image.width(), (y + 0.5) / image.height()};
                if (pointInOutline(centre, outline) && !isBlack(pixelAt(image, x, y))) ++leaks;
            }
        }
    }
    return leaks;
}

} // namespace

TEST_F(CompositorTest, ZonesAreExactBlack) {
    // White under everything: a pixel that a zone fails to cover cannot pass as black by chance.
    const SurfaceUpdate white = fullFrame("s", RenderSource::color({1, 1, 1}));
    compositor.syncSurfaces({white});
    const std::vector<ZoneSpec> zones = {
        {"exit", RectShape{0.3, 0.5, 0.2, 0.4, 0.3}, true},
        {"edge", CircleShape{1.0, 0.0, 0.3}, true}, // partly outside the output
        {"off", CircleShape{0.75, 0.75, 0.1}, false},
    };
    compositor.setMaskZones(zones);
    const QImage image = render();
    EXPECT_EQ(leakingPixels(image, zones), 0);
    EXPECT_TRUE(isBlack(pixelAt(image, 63, 0)));
    // leakingPixels skips disabled zones, so the third circle needs its own check.
    EXPECT_EQ(pixelAt(image, 48, 30).r, 255) << "a disabled zone lets light through";

    // Enabling it blacks the area out on the next frame.
    std::vector<ZoneSpec> enabled = zones;
    enabled[2].enabled = true;
    compositor.setMaskZones(enabled);
    EXPECT_TRUE(isBlack(pixelAt(render(), 48, 30)));
}

TEST_F(CompositorTest, CrossingZoneIsBlackWhereverItWinds) {
    // A five-pointed star drawn as one crossing polygon: even-odd leaves the
    // centre outside, but nothing inside the outline may be lit, and ear
    // clipping alone would leave parts of such an outline uncovered.
    PolygonShape star;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees visit every second corner of a pentagon: -90, 54, 198, 342, 126.
        // That order makes the edges cross; steps of 72 would give a plain pentagon.
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.points.push_back({0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a)});
    }
    compositor.syncSurfaces({fullFrame("s", RenderSource::color({1, 1, 1}))});
    const std::vector<ZoneSpec> zones = {{"star", star, true}};
    compositor.setMaskZones(zones);
    const QImage image = render();
    EXPECT_EQ(leakingPixels(image, zones), 0);
    // leakingPixels goes by even-odd and so passes over the middle of the star; this pixel has to
    // be read by itself.
    EXPECT_TRUE(isBlack(pixelAt(image, 32, 20))) << "the star's centre winds twice";
}

TEST_F(CompositorTest, RandomScenesNeverLightAZone) {
    std::mt19937 rng(kRandomSceneSeed);
    auto picture = solidPicture(QColor(250, 240, 230));
    for (int round = 0; round < kRandomSceneCount; ++round) {
        const RandomScene scene = randomScene(rng, picture);
        time = scene.time;
        // The compositor is kept between rounds, so whatever an earlier scene leaves behind is
        // part of the test too.
        scene.applyTo(compositor);
        EXPECT_EQ(leakingPixels(render(), scene.zones), 0) << "round " << round;
    }
}

TEST_F(CompositorTest, DegenerateCornersKeepTheLastMatrix) {
    SurfaceUpdate u = fullFrame("s", RenderSource::color({1, 1, 1}));
    u.points = {{0.1, 0.1}, {0.6, 0.1}, {0.6, 0.7}, {0.1, 0.7}};
    const QImage valid = renderScene({u});
    const SurfacePoints degenerate{{0, 0}, {1, 0}, {1, 0.5}, {1, 1}}; // p1, p2, p3 on one line
    SurfacePatch patch;
    patch.points = degenerate;
    compositor.updateSurface("s", patch);
    // The whole image is compared, so a shifted quad fails as well as a blank frame.
    EXPECT_EQ(render(), valid);
}

TEST_F(CompositorTest, FrameNotificationsMergeIntoOneRenderAndUpload) {
    auto video = std::make_shared<CountingPicture>(Qt::red);
    compositor.syncSurfaces({fullFrame("v", RenderSource::texture(video, "/v.mp4", true))});
    render();
    ASSERT_EQ(video->uploads, 1);
    const long rendersBefore = compositor.getStats().renderCount;
    scheduled = 0;
    for (int i = 0; i < 10; ++i) compositor.markFrameAvailable("v");
    EXPECT_EQ(scheduled, 1) << "one display frame asked for";
    render();
    EXPECT_EQ(video->uploads, 2);
    EXPECT_EQ(compositor.getStats().renderCount, rendersBefore + 1);
    // Counted per frame: it is still 1 after two renders.
    EXPECT_EQ(compositor.getStats().bySourceType.video, 1);

    // Stills ignore frame notifications.
    compositor.syncSurfaces({fullFrame("v", RenderSource::texture(solidPicture(Qt::blue), "/i.png", false))});
    render();
    scheduled = 0;
    compositor.markFrameAvailable("v");
    compositor.markFrameAvailable("unknown");
    EXPECT_EQ(scheduled, 0);
}

// A picture that is not ready is neither uploaded nor drawn, and the surface stays black until a
// later render finds it ready. No notification is sent here, so the second render has to ask the
// picture again.
TEST_F(CompositorTest, VideoWithoutCurrentFrameWaits) {
    auto video = std::make_shared<CountingPicture>(Qt::red, /*ready=*/false);
    const QImage image = renderScene({fullFrame("v", RenderSource::texture(video, "/v.mp4", true))});
    EXPECT_EQ(video->uploads, 0);
    EXPECT_TRUE(isBlack(pixelAt(image, 32, 20)));
    video->ready_ = true;
    EXPECT_EQ(pixelAt(render(), 32, 20).r, 255);
    EXPECT_EQ(video->uploads, 1);
}

// visible = false takes the surface out of the draw and out of its count, but its frame is still
// uploaded.
TEST_F(CompositorTest, InvisibleSurfaceUploadsButIsNotDrawn) {
    auto video = std::make_shared<CountingPicture>(Qt::red);
    SurfaceUpdate u = fullFrame("v", RenderSource::texture(video, "/v.mp4", true));
    u.visible = false;
    const QImage image = renderScene({u});
    EXPECT_EQ(video->uploads, 1);
    EXPECT_TRUE(isBlack(pixelAt(image, 32, 20)));
    EXPECT_EQ(compositor.getStats().surfacesDrawn, 0);

    SurfaceUpdate transparent = fullFrame("t", RenderSource::color({1, 1, 1}));
    transparent.opacity = 0;
    renderScene({transparent});
    EXPECT_EQ(compositor.getStats().surfacesDrawn, 1) << "opacity 0 is drawn and counted";
}

// The order is part of the test: loss, new context, then contextRestored, which asks for one frame
// by itself. The old context's textures are gone by then, so an equal image shows that the
// compositor rebuilt them from what it keeps in memory.
TEST_F(CompositorTest, SameFrameAfterContextTeardown) {
    QImage maskPicture(2, 2, QImage::Format_RGBA8888);
    maskPicture.fill(QColor(255, 0, 0));
    maskPicture.setPixelColor(1, 1, QColor(0, 0, 0));
    QImage picture(3, 3, QImage::Format_RGBA8888);
    // Nine different colours, from (0, 255, 0) to (224, 95, 80), so a turned or shifted upload
    // would change the frame.
    for (int i = 0; i < 9; ++i) picture.setPixelColor(i % 3, i / 3, QColor(i * 28, 255 - i * 20, i * 10));

    SurfaceUpdate image = fullFrame("img", RenderSource::texture(std::make_shared<ImagePicture>(picture), "/a.png", false));
    image.points = {{0.05, 0.1}, {0.6, 0.05}, {0.55, 0.9}, {0.1, 0.8}};
    image.mask = RenderMask::ofFile(std::make_shared<ImagePicture>(maskPicture), "/m.png");
    image.effects.outline = 0.5;
    SurfaceUpdate shaped = fullFrame("shape", RenderSource::color({0.2f, 0.4f, 1.0f}));
    shaped.points = {{0.4, 0.2}, {0.95, 0.25}, {0.9, 0.95}, {0.45, 0.9}};
    shaped.mask = RenderMask::ofShape({CircleShape{0.5, 0.5, 0.4}, 0.01, false});
    compositor.syncSurfaces({image, shaped});
    compositor.setMaskZones({{"z", CircleShape{0.5, 0.5, 0.08}, true}});
    const QImage before = render();
    // Only the two pictures count as uploads later: the coloured surface and the circles have no
    // picture to copy.
    const long uploadsBefore = compositor.getStats().textureUploadCount;

    compositor.contextLost(true);
    EXPECT_TRUE(compositor.isContextLost());
    scheduled = 0;
    compositor.requestRender();
    EXPECT_EQ(scheduled, 0) << "no frames while the context is gone";
    ctx.recreate();
    compositor.contextRestored();
    EXPECT_EQ(scheduled, 1);
    const QImage after = render();
    EXPECT_EQ(after, before);
    EXPECT_EQ(compositor.getStats().textureUploadCount, uploadsBefore + 2) << "picture and file mask uploaded again";
}

// Leaving an id out of the list removes the surface. Both surfaces fill the frame, so in the last
// render the list order alone decides which colour shows.
TEST_F(CompositorTest, RemovedSurfacesAreForgotten) {
    auto picture = solidPicture(Qt::green);
    renderScene({fullFrame("a", RenderSource::texture(picture, "/a.png", false)),
                 fullFrame("b", RenderSource::color({1, 0, 0}))});
    const QImage image = renderScene({fullFrame("b", RenderSource::color({1, 0, 0}))});
    EXPECT_EQ(pixelAt(image, 32, 20).r, 255);
    EXPECT_EQ(compositor.getStats().surfacesDrawn, 1);
    // Order follows the list: the last is on top.
    const QImage stacked = renderScene({fullFrame("b", RenderSource::color({1, 0, 0})),
                                        fullFrame("a", RenderSource::texture(picture, "/a.png", false))});
    EXPECT_EQ(pixelAt(stacked, 32, 20).g, 255);
    EXPECT_EQ(pixelAt(stacked, 32, 20).r, 0);
}

namespace {

// A picture that draws into a texture of its own, like a generator.
class DirectPicture final : public PictureElement {
public:
    DirectPicture(QOpenGLExtraFunctions& gl, QColor top, QColor bottom) : gl_(gl) {
        QImage image(2, 2, QImage::Format_RGBA8888);
        image.setPixelColor(0, 0, top);
        image.setPixelColor(1, 0, top);
        image.setPixelColor(0, 1, bottom);
        image.setPixelColor(1, 1, bottom);
        gl_.glGenTextures(1, &texture_);
        gl_.glBindTexture(GL_TEXTURE_2D, texture_);
        // Only level 0 is given, and GL's default minifying filter needs mipmaps; without this
        // line the texture would be incomplete and sample as black. Nearest also keeps the two
        // colours from blending.
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
    }
    // Needs a current context, like the constructor. gl_ is held by reference, so it has to
    // outlive the picture.
    ~DirectPicture() override { gl_.glDeleteTextures(1, &texture_); }
    void upload(QOpenGLExtraFunctions&) override { ADD_FAILURE() << "a direct texture is never copied"; }
    GLuint directTexture() const override { return texture_; }

private:
    QOpenGLExtraFunctions& gl_;
    GLuint texture_ = 0;
};

} // namespace

TEST_F(CompositorTest, DirectTexturesAreSampledWithoutCopy) {
    auto generator = std::make_shared<DirectPicture>(ctx.gl(), Qt::red, Qt::blue);
    const QImage image = renderScene({fullFrame("g", RenderSource::texture(generator, "aurora", true))});
    // The first row of the texture must come out on top: red near the upper edge, blue near the
    // lower one.
    EXPECT_EQ(pixelAt(image, 32, 2).r, 255);
    EXPECT_EQ(pixelAt(image, 32, 38).b, 255);
    EXPECT_EQ(compositor.getStats().bySourceType.video, 1);
    scheduled = 0;
    compositor.markFrameAvailable("g");
    EXPECT_EQ(scheduled, 1);
}
