// The protected zones through the live window: after each change of the
// zones, every pixel of the output whose centre lies inside an enabled zone
// is black, over colour and generator surfaces alike.

#include "ui_test_support.hpp"

#include "geometry/shape_geometry.hpp"
#include "ui/output_view.hpp"

#include <QImage>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

SurfacePtr surfaceOf(const char* id, SurfaceSource source, SurfacePoints points) {
    Surface s = newSurface(id, id, true, points);
    s.source = std::make_shared<const SurfaceSource>(std::move(source));
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

ZonePtr zoneOf(const char* id, MaskShape shape) {
    ExclusionZone z = newZone(id, id);
    z.shape = std::move(shape);
    return std::make_shared<const ExclusionZone>(z);
}

// White over the whole output, a generator over its right part; a zone over
// each of them.
Scene litScene() {
    FractalParams newton;
    newton.renderWidth = 160;
    newton.renderHeight = 90;
    Scene scene;
    scene.surfaces = {surfaceOf("blanc", colorSource("#FFFFFF"), fullFramePoints()),
                      surfaceOf("motif", fractalSource("newton", newton),
                                SurfacePoints{{0.45, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.45, 1.0}})};
    scene.masks = {zoneOf("sortie", RectShape{0.22, 0.4, 0.2, 0.3, 0.3}),
                   zoneOf("extincteur", CircleShape{0.72, 0.5, 0.15})};
    scene.activeSurfaceId = "blanc";
    return scene;
}

bool isLit(QRgb p) { return qRed(p) > 16 || qGreen(p) > 16 || qBlue(p) > 16; }

class ProtectedZonesTest : public ::testing::Test {
protected:
    ProtectedZonesTest() : app((uiApp(), 0)), store(litScene()), window(store, dialogs, {false, false}) {
        window.resize(480, 300);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus();
    }

    QImage output() { return window.outputView().grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    struct Count {
        int inside = 0;
        int lit = 0;
    };
    // Pixels whose centre lies inside the zone's outline, and how many of them are lit.
    static Count countIn(const QImage& image, const ExclusionZone& zone) {
        const Outline outline = flattenShape(zone.shape);
        Count c;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const Point centre{(x + 0.5) / image.width(), (y + 0.5) / image.height()};
                if (!pointInOutline(centre, outline)) continue;
                ++c.inside;
                c.lit += isLit(image.pixel(x, y)) ? 1 : 0;
            }
        }
        return c;
    }

    // Every enabled zone black to the last pixel; each disabled one lets the
    // surfaces under it through.
    void expectZonesHold(const char* step) {
        SCOPED_TRACE(step);
        const QImage image = output();
        ASSERT_FALSE(image.isNull());
        for (const auto& zone : store.scene()->masks) {
            SCOPED_TRACE(zone->name);
            const Count c = countIn(image, *zone);
            ASSERT_GT(c.inside, 200) << "the zone lies on the output";
            if (zone->enabled) {
                int leaks = 0;
                const Outline outline = flattenShape(zone->shape);
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const Point centre{(x + 0.5) / image.width(), (y + 0.5) / image.height()};
                        if (pointInOutline(centre, outline) && (image.pixel(x, y) & 0xFFFFFF) != 0) ++leaks;
                    }
                }
                EXPECT_EQ(leaks, 0) << "of " << c.inside << " pixels";
            } else {
                EXPECT_GT(c.lit, c.inside / 10) << "a disabled zone lets light through";
            }
        }
    }

    int app;
    ScriptedDialogs dialogs;
    SceneStore store;
    MainWindow window;
};

} // namespace

TEST_F(ProtectedZonesTest, EnabledZonesStayBlackThroughEveryChange) {
    ASSERT_EQ(window.outputView().outputPixelSize(), QSize(480, 300));
    // Both surfaces really draw: outside the zones the output is lit.
    {
        const QImage image = output();
        EXPECT_TRUE(isLit(image.pixel(20, 280))) << "colour surface";
        ExclusionZone left = newZone("gauche", "gauche");
        left.shape = RectShape{0.55, 0.5, 0.12, 0.9, 0.0};
        const Count generator = countIn(image, left);
        EXPECT_GT(generator.lit, generator.inside / 3) << "generator surface";
    }
    expectZonesHold("at start");

    // Ctrl+M adds a zone across both surfaces.
    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(store.scene()->masks.size(), 3u);
    expectZonesHold("added");

    // Moved: the new place is black, the old one lit again.
    const MaskShape before = store.scene()->masks[0]->shape;
    store.dispatch(action::SetMaskShape{"sortie", translateShape(before, 0.0, 0.45), false});
    expectZonesHold("moved");
    EXPECT_TRUE(isLit(output().pixel(static_cast<int>(0.22 * 480), static_cast<int>(0.3 * 300))));

    store.dispatch(action::SetMaskEnabled{"extincteur", false});
    expectZonesHold("disabled");
    store.dispatch(action::SetMaskEnabled{"extincteur", true});
    expectZonesHold("enabled again");

    // Ctrl+Z steps back through the same states.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_FALSE(store.scene()->masks[1]->enabled);
    expectZonesHold("undo: disabled");
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(store.scene()->masks[0]->shape, before);
    expectZonesHold("undo: back in place");
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(store.scene()->masks.size(), 2u);
    expectZonesHold("undo: added zone gone");
}
