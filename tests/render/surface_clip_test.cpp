// Drawing each surface only over the box it can light must not change a
// single pixel: every scene here is rendered with the clipping on and off and
// compared pixel by pixel.

#include "compositor_fixture.hpp"
#include "random_scenes.hpp"

#include <sstream>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A picture with detail everywhere, so that a glitch's shifted band or a
// blur shows in the result.
std::shared_ptr<ImagePicture> patternPicture() {
    // Red moves by 37 per column and green by 53 per row, both wrapping at 256, so neighbouring
    // pixels differ clearly: (1, 1) is 37, 53, 0 with alpha 162. Alpha runs from 160 to 238, since
    // x + y is at most 78 here, so the picture is translucent everywhere.
    QImage image(48, 32, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, ((x ^ y) * 29) % 256, 160 + (x + y) % 96));
    return std::make_shared<ImagePicture>(image);
}

// Empty when both pictures agree; otherwise how many pixels differ and the first.
std::string difference(const QImage& clipped, const QImage& whole) {
    // The loops take their bounds from the clipped picture, so both pictures must have the same
    // size.
    int count = 0;
    std::ostringstream first;
    for (int y = 0; y < clipped.height(); ++y) {
        for (int x = 0; x < clipped.width(); ++x) {
            const Pixel a = pixelAt(clipped, x, y);
            const Pixel b = pixelAt(whole, x, y);
            // Exact equality on all four channels, with no tolerance: one level of difference in
            // one channel counts.
            if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) continue;
            // The increment comes after the test, so only the first differing pixel is described
            // while all of them are counted.
            if (count++ == 0)
                first << " first at (" << x << ", " << y << "): clipped " << a.r << ',' << a.g << ',' << a.b << ',' << a.a
                      << " whole " << b.r << ',' << b.g << ',' << b.b << ',' << b.a;
        }
    }
    // The empty string lets the tests compare with "" and get the whole description printed when
    // they fail.
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ;" + first.str();
}

class SurfaceClipTest : public CompositorTest {
protected:
    SurfaceClipTest() : CompositorTest(160, 100) {}

    // The differences between the clipped and the whole-canvas drawing of
    // what the compositor holds now.
    std::string compareBothWays() {
        // Both draws use the same surfaces and the same value of time, so the clipping switch is
        // the only setting changed between them. It is turned on again afterwards, so that later
        // draws do not inherit the whole-canvas mode.
        compositor.setClipToSurfaces(true);
        const QImage clipped = render();
        compositor.setClipToSurfaces(false);
        const QImage whole = render();
        compositor.setClipToSurfaces(true);
        return difference(clipped, whole);
    }
};

// Effects, mask and opacity keep their defaults; the tests change them on the returned value.
SurfaceUpdate surface(std::string id, RenderSource source, SurfacePoints points) {
    SurfaceUpdate u;
    u.id = std::move(id);
    u.source = std::move(source);
    u.points = points;
    return u;
}

} // namespace

TEST_F(SurfaceClipTest, RandomScenesAreTheSameClipped) {
    // One generator runs through all rounds, so a scene depends on every number drawn before it.
    // To replay a single round, the earlier scenes must be generated too, and a change in what
    // randomScene draws alters the scenes that follow.
    std::mt19937 rng(kRandomSceneSeed);
    const auto picture = patternPicture();
    for (int round = 0; round < kRandomSceneCount; ++round) {
        const RandomScene scene = randomScene(rng, picture);
        // applyTo does not pass the scene's time on, so it is set here before anything is drawn.
        time = scene.time;
        scene.applyTo(compositor);
        EXPECT_EQ(compareBothWays(), "") << "round " << round;
    }
}

TEST_F(SurfaceClipTest, ReachingEffectsAndEveryModeAreTheSameClipped) {
    const auto picture = patternPicture();
    // About 32 by 20 pixels in the middle of the canvas, with free space on all sides, so light
    // spreading past the corners would be cut visibly by too tight a box.
    const SurfacePoints small{{0.42, 0.4}, {0.58, 0.41}, {0.6, 0.6}, {0.4, 0.58}};
    const SurfacePoints perspective{{0.3, 0.2}, {0.7, 0.2}, {1.45, 1.4}, {-0.45, 1.4}};
    // The top edge is 0.02 of the width, about 3 pixels, and the bottom edge 2.0, a ratio of 1 to
    // 100, which makes the perspective extreme.
    const SurfacePoints vanishing{{0.49, 0.1}, {0.51, 0.1}, {1.5, 0.9}, {-0.5, 0.9}};
    // The first corner lies to the right of the second and the last to the right of the third, so
    // the picture is flipped left to right.
    const SurfacePoints mirrored{{0.8, 0.1}, {0.2, 0.15}, {0.25, 0.9}, {0.75, 0.85}};
    // No corner is on the canvas, yet the surface covers all of it: a box must not be judged empty
    // because its corners are outside.
    const SurfacePoints offCanvas{{-0.5, -0.5}, {1.5, -0.4}, {1.4, 1.5}, {-0.4, 1.45}};
    // At 160 by 100 this is 0.48 by 0.4 pixels, so the surface itself may miss every pixel centre
    // while its effects can still matter.
    const SurfacePoints tiny{{0.5, 0.5}, {0.503, 0.5}, {0.503, 0.504}, {0.5, 0.504}};
    const SurfacePoints edgeStraddling{{0.9, -0.2}, {1.3, 0.1}, {1.1, 0.5}, {0.8, 0.3}};

    // Goes beyond the random scenes, whose outline width stays below 21 and which leave the audio
    // and flow settings alone.
    auto widestOutline = [](SurfaceUpdate& u) {
        u.effects.outline = 1;
        u.effects.outlineWidth = 40;
        u.effects.outlineAudio = 1;
        u.effects.outlineFlow = 3;
    };
    auto fullGlitch = [](SurfaceUpdate& u) {
        u.effects.glitch = 1;
        u.effects.glitchSize = 1;
        u.effects.glitchSplit = 1;
        u.effects.glitchAudio = 1;
        u.effects.glitchRate = 30;
    };
    auto everything = [&](SurfaceUpdate& u) {
        widestOutline(u);
        fullGlitch(u);
        u.effects.blur = 0.02;
        u.effects.noise = 1;
        u.effects.saturation = 2;
        u.effects.contrast = 2;
    };
    // Takes the surface by value and returns the changed copy, so that each entry of the table can
    // be written as one expression.
    auto with = [](SurfaceUpdate u, const std::function<void(SurfaceUpdate&)>& set) {
        set(u);
        return u;
    };

    struct Case {
        const char* name;
        std::vector<SurfaceUpdate> surfaces;
        bool grid = false;
        double dpr = 1.0;
    };
    const Case cases[] = {
        {"widest outline, boosted, on a picture", {with(surface("a", RenderSource::texture(picture, "p", false), small), widestOutline)}},
        {"widest outline at twice the pixel ratio", {with(surface("a", RenderSource::texture(picture, "p", false), small), widestOutline)}, false, 2.0},
        {"widest outline on a colour", {with(surface("a", RenderSource::color({0.2f, 0.9f, 0.4f}), small), widestOutline)}},
        {"outline alone, no picture", {with(surface("a", RenderSource::none(), small), widestOutline)}, false, 2.0},
        {"full glitch on a picture", {with(surface("a", RenderSource::texture(picture, "p", false), small), fullGlitch)}},
        {"full glitch on a colour", {with(surface("a", RenderSource::color({0.9f, 0.3f, 0.1f}), small), fullGlitch)}},
        {"every effect at its strongest", {with(surface("a", RenderSource::texture(picture, "p", false), perspective), everything)}},
        {"every effect, nearly vanishing perspective", {with(surface("a", RenderSource::texture(picture, "p", false), vanishing), everything)}},
        {"every effect, mirrored", {with(surface("a", RenderSource::color({0.5f, 0.5f, 1.0f}), mirrored), everything)}},
        {"every effect, corners off the canvas", {with(surface("a", RenderSource::texture(picture, "p", false), offCanvas), everything)}},
        {"every effect, across the canvas edge", {with(surface("a", RenderSource::texture(picture, "p", false), edgeStraddling), everything)}},
        {"a surface smaller than a pixel", {with(surface("a", RenderSource::texture(picture, "p", false), tiny), everything)}},
        {"a shape mask, inverted and feathered",
         {with(surface("a", RenderSource::texture(picture, "p", false), perspective),
               [](SurfaceUpdate& u) {
                   u.effects.outline = 1;
                   u.effects.outlineWidth = 40;
                   // Inverted, the mask darkens the disc and leaves the surface's border lit,
                   // where a box that is too small would show.
                   u.mask = RenderMask::ofShape({CircleShape{0.5, 0.5, 0.3}, 0.02, true});
               })}},
        {"the grid over every mode",
         {with(surface("a", RenderSource::texture(picture, "p", false), small), everything),
          with(surface("b", RenderSource::color({1, 0, 0}), mirrored), everything),
          with(surface("c", RenderSource::none(), vanishing), widestOutline), surface("d", RenderSource::none(), edgeStraddling)},
         true},
        {"every mode at once, overlapping",
         {with(surface("a", RenderSource::texture(picture, "p", false), perspective), everything),
          with(surface("b", RenderSource::color({1, 0, 0}), mirrored), everything),
          with(surface("c", RenderSource::none(), small), widestOutline),
          with(surface("d", RenderSource::texture(picture, "p", false), offCanvas), [](SurfaceUpdate& u) { u.opacity = 0.4; })}},
    };
    // Set once for all cases, so that the outline and glitch settings tied to audio have a full
    // signal to respond to.
    compositor.setAudioLevel(1.0);
    compositor.setAudioHit(1.0);
    for (const auto& c : cases) {
        // Size, ratio and grid are set for every case, because the compositor is shared: the case
        // after one at ratio 2.0 needs 1.0 back.
        compositor.setCanvasSize(160, 100, c.dpr);
        compositor.setCalibrationGrid(c.grid);
        compositor.syncSurfaces(c.surfaces);
        // Several moments, because an effect that moves with time may stay inside the box at one
        // of them and leave it at another.
        for (const double t : {0.0, 0.37, 2.5, 7.9}) {
            time = t;
            EXPECT_EQ(compareBothWays(), "") << c.name << " at " << t << " s";
        }
    }
}
