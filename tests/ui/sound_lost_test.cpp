// When the projection has lost its sound, the marker's words and its corner.

#include "scene/scene_factories.hpp"
#include "ui/sound_lost.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Positions are fractions of the output, with (0, 0) at the top left. On the 500 × 250 interface
// used below, a zone at (0.9, 0.9) is centred on pixel (450, 225), inside the bottom-right marker
// rectangle.
ZonePtr squareZone(double cx, double cy, bool enabled = true) {
    ExclusionZone z = newZone("z", "Zone");
    z.shape = RectShape{cx, cy, 0.1, 0.1, 0.0};
    z.enabled = enabled;
    return std::make_shared<const ExclusionZone>(z);
}

// No audio path is set here, so a scene whose source is "file" has no soundtrack until the test
// adds one.
Scene generatorScene(const std::string& source, bool visible = true) {
    Scene scene;
    Surface s = newSurface("a", "Mur", true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", {}));
    s.visible = visible;
    scene.surfaces = {std::make_shared<const Surface>(s)};
    scene.audio.source = source;
    return scene;
}

TEST(SoundLostMarker, TakesTheFirstFreeCornerAndNeverAZone) {
    // A 1000 × 500 output at device pixel ratio 2: 500 × 250 interface pixels.
    const QSize output(1000, 500);
    // Expected rectangles are in interface pixels: a 150 × 26 marker kept 12 from its two nearest
    // edges. For the bottom right, x = 500 - 12 - 150 = 338 and y = 250 - 12 - 26 = 212.
    const QRect bottomRight(500 - 12 - 150, 250 - 12 - 26, 150, 26);
    const QRect bottomLeft(12, 250 - 12 - 26, 150, 26);
    const QRect topRight(500 - 12 - 150, 12, 150, 26);
    const QRect topLeft(12, 12, 150, 26);
    struct Case {
        const char* what;
        std::vector<ZonePtr> zones;
        // Empty when no corner is free: the marker is left out rather than drawn over a zone.
        // Together the rows fix the order of preference: bottom right, bottom left, top right, top
        // left.
        std::optional<QRect> expected;
    } cases[] = {
        {"no zone", {}, bottomRight},
        {"bottom right taken", {squareZone(0.9, 0.9)}, bottomLeft},
        {"three corners taken", {squareZone(0.9, 0.9), squareZone(0.1, 0.9), squareZone(0.9, 0.1)}, topLeft},
        {"bottom row taken", {squareZone(0.9, 0.9), squareZone(0.1, 0.9)}, topRight},
        {"all four taken", {squareZone(0.9, 0.9), squareZone(0.1, 0.9), squareZone(0.9, 0.1), squareZone(0.1, 0.1)}, std::nullopt},
        {"disabled zones never block",
         {squareZone(0.9, 0.9, false), squareZone(0.1, 0.9, false), squareZone(0.9, 0.1, false), squareZone(0.1, 0.1, false)},
         bottomRight},
        {"a zone in the middle blocks nothing", {squareZone(0.5, 0.5)}, bottomRight},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.masks = c.zones;
        EXPECT_EQ(soundLostMarkerPlacement(output, 2.0, scene), c.expected) << c.what;
    }
    // A default QSize is invalid, so no corner is offered even though the scene has no zone.
    EXPECT_EQ(soundLostMarkerPlacement(QSize(), 1.0, Scene{}), std::nullopt);
    // Without a ratio the pixels are the interface's.
    EXPECT_EQ(soundLostMarkerPlacement(QSize(500, 250), 0.0, Scene{}), bottomRight);
}

TEST(SoundLost, FollowsTheInputAGeneratorListensTo) {
    using K = MicStatus::Kind;
    using S = SoundtrackStatus::Kind;
    struct Case {
        const char* what;
        Scene scene;
        K mic;
        // Tells a first opening from a loss: Starting is not lost with false, but is with true.
        // Denied and Error count as lost even when this is false.
        bool wasLive;
        S soundtrack;
        bool lost;
        // Null where nothing is lost; the loop then leaves the text unchecked.
        const char* marker;
    };
    // The path is what makes a soundtrack error count: the last row reports the same S::Error for
    // a file source with no path, and is not lost.
    Scene withFile = generatorScene("file");
    withFile.audio.path = "/musique/show.mp3";
    const Case cases[] = {
        {"mic refused", generatorScene("mic"), K::Denied, false, S::None, true, "Micro refusé · Échap"},
        {"mic failed", generatorScene("mic"), K::Error, false, S::None, true, "Son perdu · A relance"},
        {"mic reopening after it was live", generatorScene("mic"), K::Starting, true, S::None, true, "Reconnexion…"},
        {"mic closed after it was live", generatorScene("mic"), K::Off, true, S::None, true, "Son perdu · A relance"},
        {"mic opening for the first time", generatorScene("mic"), K::Starting, false, S::None, false, nullptr},
        {"mic live", generatorScene("mic"), K::Live, true, S::None, false, nullptr},
        {"hidden generator", generatorScene("mic", false), K::Error, false, S::None, false, nullptr},
        {"unreadable soundtrack", withFile, K::Off, false, S::Error, true, "Son perdu · Échap"},
        {"soundtrack analysing", withFile, K::Off, false, S::Analysing, false, nullptr},
        {"file source without a file", generatorScene("file"), K::Off, false, S::Error, false, nullptr},
    };
    for (const Case& c : cases) {
        const SoundSituation situation{&c.scene, MicStatus{c.mic, {}, {}}, c.wasLive, SoundtrackStatus{c.soundtrack, {}, 0.0}};
        EXPECT_EQ(soundLost(situation), c.lost) << c.what;
        if (c.marker) {
            EXPECT_EQ(soundLostMarkerText(situation), QString::fromUtf8(c.marker)) << c.what;
        }
    }
}

} // namespace
} // namespace velmora
