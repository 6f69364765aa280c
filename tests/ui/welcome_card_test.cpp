#include "window_fixture.hpp"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

SurfacePoints quad(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// A new user's start: the active surface has no source, so the card shows.
// Its first corner and "b", a picture at the left, lie under the card.
Scene firstSteps() {
    Surface b = newSurface("b", "Image", true, quad(0.25, 0.6, 0.5, 0.9));
    b.source = std::make_shared<const SurfaceSource>(colorSource("#336699"));
    Scene scene;
    scene.surfaces = {std::make_shared<const Surface>(b), std::make_shared<const Surface>(newSurface("a", "Mur", true, quad(0.45, 0.4, 0.95, 0.95)))};
    scene.activeSurfaceId = std::string("a");
    return scene;
}

// Buttons are pressed where the window system would deliver them: on
// whatever widget lies under the pointer.
class WelcomeCardTest : public WindowFixture {
protected:
    WelcomeCardTest() : WindowFixture(firstSteps(), {kWidth, kHeight}), card(find<QWidget>(window, "welcome-card")) {}

    static QPoint px(Point p) { return {static_cast<int>(std::lround(p.x * kWidth)), static_cast<int>(std::lround(p.y * kHeight))}; }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window.windowHandle(), to);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
    }
    void click(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at); }
    const ExclusionZone& zone() const { return *store.scene()->masks.at(0); }
    bool onCard(QPoint at) const { return card->geometry().contains(at); }

    QWidget* card;
};

} // namespace

TEST_F(WelcomeCardTest, HandlesAndShapesOverTheCardTakeThePointer) {
    ASSERT_TRUE(card->isVisible());
    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(store.scene()->masks.size(), 1u);
    const RectShape placed = std::get<RectShape>(zone().shape);
    ASSERT_TRUE(onCard(px({placed.cx - placed.w / 2, placed.cy - placed.h / 2})) &&
                onCard(px({placed.cx + placed.w / 2, placed.cy + placed.h / 2})))
        << "the new zone lies under the card";

    // The zone's centre handle, its size handle, then the active surface's
    // corner, each pressed on the card.
    drag(px({placed.cx, placed.cy}), px({placed.cx + 0.05, placed.cy + 0.05}));
    const RectShape moved = std::get<RectShape>(zone().shape);
    EXPECT_NEAR(moved.cx, placed.cx + 0.05, 1e-9);
    EXPECT_NEAR(moved.cy, placed.cy + 0.05, 1e-9);
    const Point size{moved.cx + moved.w / 2, moved.cy};
    ASSERT_TRUE(onCard(px(size)));
    drag(px(size), px({size.x + 0.05, size.y}));
    EXPECT_NEAR(std::get<RectShape>(zone().shape).w, moved.w + 0.1, 1e-9);
    ASSERT_TRUE(onCard(px({0.45, 0.4})));
    drag(px({0.45, 0.4}), px({0.425, 0.35}));
    EXPECT_NEAR(store.activeSurface()->points.p0.x, 0.425, 1e-9);
    EXPECT_NEAR(store.activeSurface()->points.p0.y, 0.35, 1e-9);
    EXPECT_TRUE(card->isVisible());
}

TEST_F(WelcomeCardTest, TheCardKeepsTheClicksNothingOfTheOverlayTakes) {
    // Over "b", away from its corners: the overlay would select it.
    const QPoint overB = px({0.4, 0.7});
    ASSERT_TRUE(onCard(overB));
    click(overB);
    EXPECT_EQ(store.scene()->activeSurfaceId, "a");

    auto* open = find<QPushButton>(window, "welcome-card__open");
    click(open->mapTo(&window, open->rect().center()));
    EXPECT_EQ(dialogs.titles, QStringList{"Ouvrir une ou plusieurs sources"});
}
