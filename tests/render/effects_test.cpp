/*
 * Draws surfaces offscreen and compares the pixels read back with values worked out from each
 * effect's formula. A test builds a SurfaceUpdate, alters its effects and hands it to renderScene;
 * a bare render() afterwards keeps the same surfaces, so that only time or the audio hit has
 * changed. Two blur tests also replace makeBlurred, to count the copies or make them fail. Planar
 * pictures take the same route with constant Y, U and V planes. The noise seed and colour parsing
 * are checked directly, without a context.
 */
#include "compositor_fixture.hpp"

using namespace velmora;
using namespace velmora::testing;

namespace {

// 0..255 from a 0..1 value, as the framebuffer stores it.
int byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Alpha is not compared.
void expectNear(Pixel p, int r, int g, int b, int tolerance, const std::string& what) {
    EXPECT_NEAR(p.r, r, tolerance) << what;
    EXPECT_NEAR(p.g, g, tolerance) << what;
    EXPECT_NEAR(p.b, b, tolerance) << what;
}

} // namespace

TEST_F(CompositorTest, ImageEffectsMeaning) {
    const QColor base = QColor::fromRgbF(0.6f, 0.4f, 0.2f);
    const double r = 0.6, g = 0.4, b = 0.2;
    // Comes to 0.1794 + 0.2348 + 0.0228 = 0.437, which is stored as 111.
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    struct Case {
        const char* name;
        std::function<void(SurfaceUpdate&)> set;
        double er, eg, eb;
    };
    // Expected values may leave 0..1, since byte() clamps them as the framebuffer does. With
    // saturation 2, blue is 0.4 - 0.437 = -0.037 and ends at 0, while red is 1.2 - 0.437 = 0.763,
    // or 195.
    const Case cases[] = {
        {"defaults leave the picture unchanged", [](SurfaceUpdate&) {}, r, g, b},
        {"saturation 0 gives Rec. 601 grey", [](SurfaceUpdate& u) { u.effects.saturation = 0; }, luma, luma, luma},
        {"contrast 0 gives mid grey", [](SurfaceUpdate& u) { u.effects.contrast = 0; }, 0.5, 0.5, 0.5},
        {"brightness 2 clamps", [](SurfaceUpdate& u) { u.effects.brightness = 2; }, 1.0, 0.8, 0.4},
        {"opacity blends over black", [](SurfaceUpdate& u) { u.opacity = 0.5; }, r * 0.5, g * 0.5, b * 0.5},
        {"saturation 2 pushes away from grey", [](SurfaceUpdate& u) { u.effects.saturation = 2; },
         2 * r - luma, 2 * g - luma, 2 * b - luma},
    };
    for (const auto& c : cases) {
        SurfaceUpdate u = fullFrame("s", RenderSource::texture(solidPicture(base), "/img.png", false));
        c.set(u);
        const QImage image = renderScene({u});
        expectNear(pixelAt(image, 32, 20), byte(c.er), byte(c.eg), byte(c.eb), 2, c.name);
        // A second sample close to the corner shows that the effect covers the whole surface
        // evenly.
        expectNear(pixelAt(image, 1, 1), byte(c.er), byte(c.eg), byte(c.eb), 2, c.name);
    }
}

TEST_F(CompositorTest, PictureTopRowLiesAlongP0P1) {
    QImage picture(2, 2, QImage::Format_RGBA8888);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::green);
    picture.setPixelColor(0, 1, Qt::blue);
    picture.setPixelColor(1, 1, Qt::white);
    const QImage image = renderScene({fullFrame("s", RenderSource::texture(std::make_shared<ImagePicture>(picture), "k", false))});
    // Each sample sits at an outer corner, far from the borders between the four texels, so
    // filtering does not mix the colours.
    expectNear(pixelAt(image, 0, 0), 255, 0, 0, 1, "top left");
    expectNear(pixelAt(image, 63, 0), 0, 255, 0, 1, "top right");
    expectNear(pixelAt(image, 0, 39), 0, 0, 255, 1, "bottom left");
    expectNear(pixelAt(image, 63, 39), 255, 255, 255, 1, "bottom right");

    // Mirrored corners mirror the picture.
    SurfaceUpdate mirrored = fullFrame("s", RenderSource::texture(std::make_shared<ImagePicture>(picture), "k", false));
    // Corners run top left, top right, bottom right, bottom left. Swapping left and right puts the
    // first one at (1, 0), so the red texel must appear at the top right.
    mirrored.points = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    const QImage flipped = renderScene({mirrored});
    expectNear(pixelAt(flipped, 63, 0), 255, 0, 0, 1, "mirrored top right");
}

class WideCompositorTest : public CompositorTest {
protected:
    // At 400 pixels across, a blur of 0.25 spans 100 pixels, which leaves room to sample between
    // the steps of the result. The height hardly matters because the picture varies only along x.
    WideCompositorTest() : CompositorTest(400, 8) {}
};

TEST_F(WideCompositorTest, BlurIsABoxInSourceUnits) {
    // Left half black, right half white; a blur of 0.25 of the source.
    QImage picture(400, 8, QImage::Format_RGBA8888);
    picture.fill(Qt::black);
    for (int y = 0; y < 8; ++y)
        for (int x = 200; x < 400; ++x) picture.setPixelColor(x, y, Qt::white);
    SurfaceUpdate u = fullFrame("s", RenderSource::texture(std::make_shared<ImagePicture>(picture), "k", false));
    u.effects.blur = 0.25;
    const QImage image = renderScene({u});
    // The thirds equal the mean of three samples 100 pixels apart. At x = 160 these fall on 60,
    // 160 and 260, and only the last is white, giving 1/3; at 240 they fall on 140, 240 and 340,
    // giving 2/3.
    const std::pair<int, double> expected[] = {{40, 0.0}, {160, 1.0 / 3}, {240, 2.0 / 3}, {360, 1.0}};
    for (const auto& [x, value] : expected) EXPECT_NEAR(pixelAt(image, x, 4).r, byte(value), 2) << x;
}

TEST_F(CompositorTest, GrainFollowsTheSurfaceId) {
    auto picture = solidPicture(QColor(128, 128, 128));
    // Picture, time and noise strength are the same for every call, so the id is the only thing
    // that can change the grain.
    auto withNoise = [&](const char* id) {
        SurfaceUpdate u = fullFrame(id, RenderSource::texture(picture, "k", false));
        u.effects.noise = 0.5;
        return renderScene({u});
    };
    const QImage a1 = withNoise("9b2f4c1e-3d5a-4f6b-8c7d-0e1f2a3b4c5d");
    const QImage a2 = withNoise("9b2f4c1e-3d5a-4f6b-8c7d-0e1f2a3b4c5d");
    const QImage b = withNoise("41d7e0aa-92c3-4b18-a5f6-7c8d9e0f1a2b");
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);
    // The grain really is there.
    int spread = 0;
    // The source is a flat 128, so any deviation along this row comes from the noise.
    for (int x = 0; x < 64; ++x) spread = std::max(spread, std::abs(pixelAt(a1, x, 20).r - 128));
    EXPECT_GT(spread, 20);
}

TEST(CompositorSeeds, NoiseSeedAndColours) {
    // The hash multiplies by 31 before adding each character: (97 * 31 + 98) * 31 + 99 = 96354.
    // Dividing by 2^32 - 1 brings the seed into 0..1.
    EXPECT_FLOAT_EQ(noiseSeedOf("abc"), static_cast<float>(96354.0 / 4294967295.0));
    EXPECT_FLOAT_EQ(noiseSeedOf(""), 0.0f);
    // Wraps like a signed 32-bit hash and reads back unsigned: this id's hash
    // is -1 210 165 489 as a signed value.
    EXPECT_FLOAT_EQ(noiseSeedOf("demo-gauche"), static_cast<float>(3084801807.0 / 4294967295.0));
    // Digits are accepted in either case, but there must be six of them after the '#'; names are
    // refused.
    EXPECT_EQ(parseHexColor("#3aa6b9"), parseHexColor("#3AA6B9"));
    EXPECT_EQ(parseHexColor("#3AA6B"), std::nullopt);
    EXPECT_EQ(parseHexColor("red"), std::nullopt);
    EXPECT_EQ(parseHexColor("#FF0000"), (Rgb{1.0f, 0.0f, 0.0f}));
}

TEST_F(CompositorTest, OutlineGlowWidthAndColour) {
    SurfaceUpdate u = fullFrame("s", RenderSource::color({0, 0, 0}));
    // The surface itself is black, so all the light read below comes from the outline.
    u.effects.outline = 1.0;
    u.effects.outlineWidth = 10;
    u.effects.outlineColor = "#FF0000";
    const QImage image = renderScene({u});
    // Within the core (d < 4.5 px) the colour is the outline's.
    expectNear(pixelAt(image, 2, 20), 255, 0, 0, 2, "core of left edge");
    expectNear(pixelAt(image, 32, 1), 255, 0, 0, 2, "core of top edge");
    // Further in only the halo: exp(-d / 12) * 0.55, nearest edge 19.5 px away (the bottom).
    expectNear(pixelAt(image, 30, 20), byte(std::exp(-19.5 / 12.0) * 0.55), 0, 0, 3, "halo");

    // An outline colour that does not parse keeps the previous one.
    u.effects.outlineColor = "#12345";
    // Five digits do not parse. The edge must still be red from the frame before, so the
    // compositor has to remember the last good colour of a surface between synchronisations.
    const QImage kept = renderScene({u});
    expectNear(pixelAt(kept, 2, 20), 255, 0, 0, 2, "previous colour kept");
}

TEST_F(CompositorTest, DashesMoveWithTime) {
    SurfaceUpdate u = fullFrame("s", RenderSource::color({0, 0, 0}));
    u.effects.outline = 1.0;
    u.effects.outlineWidth = 4;
    u.effects.outlineColor = "#FFFFFF";
    u.effects.outlineFlow = 1.0;
    time = 0.0;
    const QImage first = renderScene({u});
    // A moving outline keeps the frames coming.
    EXPECT_TRUE(compositor.isRenderPending());
    time = 0.05;
    // No new synchronisation here: the clock alone has moved, so a difference between the frames
    // is the dashes travelling.
    const QImage second = render();
    EXPECT_NE(first, second);
    // Solid when the flow is 0: the top edge is evenly lit.
    u.effects.outlineFlow = 0;
    const QImage solid = renderScene({u});
    // With no flow nothing is animated, and the compositor must stop asking for frames.
    EXPECT_FALSE(compositor.isRenderPending());
    // Eight pixels are left out at each end, so that the side edges do not add their own light to
    // the top row.
    for (int x = 8; x < 56; ++x) EXPECT_EQ(pixelAt(solid, x, 0).r, pixelAt(solid, 32, 0).r) << x;
    // With flow, dashes: the top edge varies.
    int lo = 255, hi = 0;
    for (int x = 8; x < 56; ++x) {
        lo = std::min(lo, pixelAt(first, x, 0).r);
        hi = std::max(hi, pixelAt(first, x, 0).r);
    }
    EXPECT_GT(hi - lo, 80);
}

TEST_F(CompositorTest, GlitchFollowsTheAudioHit) {
    // The colours vary along both axes, so a shift of pixels in either direction shows up in the
    // comparison.
    QImage picture(64, 40, QImage::Format_RGBA8888);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixelColor(x, y, QColor(x * 4, y * 6, 128));
    SurfaceUpdate u = fullFrame("s", RenderSource::texture(std::make_shared<ImagePicture>(picture), "k", false));
    const QImage plain = renderScene({u});
    // The steady glitch is 0, which leaves the audio hit as the only source of glitching.
    u.effects.glitch = 0.0;
    u.effects.glitchAudio = 1.0;
    // Set before the silent frame, so that frame also proves that the passing of time alone does
    // not disturb the picture.
    time = 3.7;
    compositor.setAudioHit(0.0);
    EXPECT_EQ(renderScene({u}), plain) << "no glitch in silence";
    compositor.setAudioHit(1.0);
    // Only the hit has changed since the last frame, and it must take effect without a new
    // synchronisation.
    EXPECT_NE(render(), plain) << "a hit glitches";
}

namespace {

// Left half black, right half white: a blur of 0.25 gives a box ramp.
std::shared_ptr<ImagePicture> halfWhitePicture() {
    QImage picture(400, 8, QImage::Format_RGBA8888);
    picture.fill(Qt::black);
    for (int y = 0; y < 8; ++y)
        for (int x = 200; x < 400; ++x) picture.setPixelColor(x, y, Qt::white);
    return std::make_shared<ImagePicture>(picture);
}

} // namespace

TEST_F(WideCompositorTest, BlurStillDrawnWhenItsCopyCannotBeMade) {
    int attempts = 0;
    // Takes the place of the fixture's default factory and fails on each call. The compositor has
    // to catch the error and blur the surface without a copy.
    makeBlurred = [&](QOpenGLExtraFunctions&, QSize) -> std::unique_ptr<BlurredPicture> {
        ++attempts;
        throw RenderError("OpenGL: impossible de créer le framebuffer de l'image floutée");
    };
    SurfaceUpdate u = fullFrame("s", RenderSource::texture(halfWhitePicture(), "k", false));
    u.effects.blur = 0.25;
    QImage image;
    ASSERT_NO_THROW(image = renderScene({u}));
    // The same values as in the test where the copy can be made: the fallback must look no
    // different.
    const std::pair<int, double> expected[] = {{40, 0.0}, {160, 1.0 / 3}, {240, 2.0 / 3}, {360, 1.0}};
    for (const auto& [x, value] : expected) EXPECT_NEAR(pixelAt(image, x, 4).r, byte(value), 2) << x;
    // Not tried again on every frame.
    render();
    // The second frame has the same picture and blur, so a count of 2 would mean the failure was
    // not remembered.
    EXPECT_EQ(attempts, 1);
}

TEST_F(WideCompositorTest, BakedBlurCopyReleasedWhenTheBlurReturnsToZero) {
    int made = 0;
    makeBlurred = [&](QOpenGLExtraFunctions& gl, QSize size) {
        ++made;
        return std::make_unique<BlurredPicture>(gl, size);
    };
    // One picture is shared by every update below, so a new copy can only be due to the change of
    // blur.
    auto picture = halfWhitePicture();
    SurfaceUpdate u = fullFrame("s", RenderSource::texture(picture, "k", false));
    u.effects.blur = 0.25;
    renderScene({u});
    u.effects.blur = 0.1;
    renderScene({u});
    EXPECT_EQ(made, 1) << "a new blur value bakes into the same copy";
    u.effects.blur = 0.0;
    const QImage sharp = renderScene({u});
    // Both samples are 10 pixels from the edge, where either of the earlier blurs would have left
    // a grey. Pure black and white show that the sharp picture is drawn, not a stale copy.
    EXPECT_EQ(pixelAt(sharp, 190, 4).r, 0);
    EXPECT_EQ(pixelAt(sharp, 210, 4).r, 255);
    u.effects.blur = 0.25;
    renderScene({u});
    EXPECT_EQ(made, 2) << "the copy was released at 0 and made again";
}

namespace {

// Three constant planes, as a video decoder hands them over.
class ConstantPlanes final : public PictureElement {
public:
    ConstantPlanes(std::uint8_t y, std::uint8_t u, std::uint8_t v, YuvConversion conversion)
        : values_{y, u, v}, conversion_(conversion) {}
    QSize size() const override { return {4, 4}; }
    bool isPlanar() const override { return true; }
    void upload(QOpenGLExtraFunctions&) override {}
    // Fills the three textures in the order Y, U, V, and puts the unpack alignment back to 4, the
    // GL default, for later uploads.
    void uploadPlanes(QOpenGLExtraFunctions& gl, const std::array<GLuint, 3>& textures) override {
        for (std::size_t i = 0; i < 3; ++i) {
            // Chroma has half the resolution on both axes: 2 by 2 for a 4 by 4 picture.
            const int side = i == 0 ? 4 : 2; // 4:2:0
            std::vector<std::uint8_t> plane(static_cast<std::size_t>(side * side), values_[i]);
            gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
            // Rows of the chroma planes are 2 bytes long and tightly packed. With an alignment of
            // 4, GL would step 4 bytes per row and read past the end of the 4-byte plane.
            gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, plane.data());
            gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
    }
    YuvConversion yuvConversion() const override { return conversion_; }

private:
    std::array<std::uint8_t, 3> values_;
    YuvConversion conversion_;
};

// BT.601, limited range.
YuvConversion bt601Limited() {
    // Limited range stores luma in 16..235 and chroma in 16..240, hence 219 and 224 steps to
    // stretch to full scale.
    const float ys = 255.0f / 219.0f, cs = 255.0f / 224.0f;
    YuvConversion c;
    // Listed by column: what Y, then U, then V adds to red, green and blue. The offset is taken
    // off before the matrix, so Y = 16 with neutral chroma gives black.
    c.matrix = {ys, ys, ys, 0.0f, -0.344136f * cs, 1.772f * cs, 1.402f * cs, -0.714136f * cs, 0.0f};
    c.offset = {16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f};
    return c;
}

} // namespace

TEST_F(CompositorTest, PlanarPicturesAreConvertedInTheSurfaceProgram) {
    struct Case {
        const char* name;
        std::uint8_t y, u, v;
        int r, g, b;
    };
    // Red traced through: Y gives 65 / 219 = 0.297 and V adds 1.402 * 112 / 224 = 0.701, so red is
    // 0.998. Green and blue come out just below 0 and clamp, and the tolerance of 3 absorbs the
    // rounding of the 8-bit inputs.
    const Case cases[] = {
        {"limited black", 16, 128, 128, 0, 0, 0},
        {"limited white", 235, 128, 128, 255, 255, 255},
        // Values from the BT.601 equations for pure red: Y 81, U 90, V 240.
        {"red", 81, 90, 240, 255, 0, 0},
        {"mid grey", 126, 128, 128, 128, 128, 128},
    };
    for (const auto& c : cases) {
        auto planes = std::make_shared<ConstantPlanes>(c.y, c.u, c.v, bt601Limited());
        SurfaceUpdate u = fullFrame("s", RenderSource::texture(planes, "/clip.mp4", true));
        u.effects.saturation = 1.0;
        const QImage image = renderScene({u});
        expectNear(pixelAt(image, 32, 20), c.r, c.g, c.b, 3, c.name);
    }
    // Effects apply after the conversion, as for any picture.
    auto grey = std::make_shared<ConstantPlanes>(81, 90, 240, bt601Limited());
    SurfaceUpdate u = fullFrame("s", RenderSource::texture(grey, "/clip.mp4", true));
    u.effects.saturation = 0.0;
    // Pure red keeps only its own luma weight, so all channels become 76. Desaturating the raw
    // planes instead of the converted colour would not give this value.
    const int luma = byte(0.299);
    expectNear(pixelAt(renderScene({u}), 32, 20), luma, luma, luma, 3, "red desaturated");
}
