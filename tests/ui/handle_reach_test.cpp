// Corner handles under the window's panels and buttons: drawn above them and
// grabbed there, while the covering widgets keep the pointer beside them.

#include "window_fixture.hpp"

#include "ui/confirm_dialog.hpp"
#include "ui/handle_reach.hpp"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr QSize kSize(1280, 800);

Point normalised(QPoint p) { return {static_cast<double>(p.x()) / kSize.width(), static_cast<double>(p.y()) / kSize.height()}; }

class HandleReachTest : public WindowFixture {
protected:
    HandleReachTest() : WindowFixture(twoSurfaces(), kSize) {
        reach = window.findChild<HandleReach*>("handle-reach");
        quit = find<QPushButton>(window, "quit-button");
        panel = find<QWidget>(window, "floating-panel");
    }
    // "Mur" with P0 inside the floating panel and P1 on the centre of the
    // quit button, P2 and P3 in the open.
    void placeUnderCovers() {
        p0 = panel->mapTo(&window, panel->rect().center());
        p1 = quit->mapTo(&window, quit->rect().center());
        store.dispatch(action::SetSurfacePoints{"b", {normalised(p0), normalised(p1), {0.9, 0.9}, {0.3, 0.9}}});
        ASSERT_TRUE(processUntil([&] { return reach->coveredHandles().size() == 2; }));
    }
    // A gesture as the window delivers it: to the widget under the pointer.
    void gesture(QPoint from, QPoint to) {
        QWidget* target = window.childAt(from);
        ASSERT_TRUE(target);
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&window, from));
        QTest::mouseMove(target, target->mapFrom(&window, to));
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&window, to));
    }
    Point corner(int i) {
        for (const auto& s : store.scene()->surfaces)
            if (s->id == "b") return cornerOf(s->points, i);
        return {};
    }

    HandleReach* reach = nullptr;
    QPushButton* quit = nullptr;
    QWidget* panel = nullptr;
    QPoint p0, p1;
};

} // namespace

TEST_F(HandleReachTest, CoveredHandlesAreDrawnAboveAndGrabbed) {
    ASSERT_TRUE(reach && quit && panel);
    placeUnderCovers();
    const auto covered = reach->coveredHandles();
    EXPECT_EQ(covered[0].corner, 0);
    EXPECT_EQ(covered[1].corner, 1);
    EXPECT_TRUE(covered[0].full) << "the active surface's";

    // P0 from under the panel to the open output.
    const QPoint target(640, 300);
    gesture(p0, target);
    EXPECT_NEAR(corner(0).x, 0.5, 1e-3);
    EXPECT_NEAR(corner(0).y, 0.375, 1e-3);

    // P1 off the quit button: the button is not clicked.
    gesture(p1, QPoint(1000, 200));
    EXPECT_FALSE(window.confirmDialog().isPending()) << "the press went to the handle, not to the button";
    EXPECT_NEAR(corner(1).x, 1000.0 / kSize.width(), 1e-3);
}

TEST_F(HandleReachTest, BesideTheHandleTheCoverKeepsThePointer) {
    placeUnderCovers();
    // On the quit button, clear of P1's drawn handle.
    const QPoint beside = p1 + QPoint(static_cast<int>(HandleReach::kGrabRadiusPx) + 3, 0);
    ASSERT_EQ(window.childAt(beside), quit) << "still on the button";
    const Point before = corner(1);
    QTest::mouseClick(quit, Qt::LeftButton, Qt::NoModifier, quit->mapFrom(&window, beside));
    EXPECT_TRUE(window.confirmDialog().isPending()) << "the button was clicked";
    EXPECT_EQ(corner(1).x, before.x);
    window.confirmDialog().answer(false);

    // A hidden surface shows no handle; nothing is drawn over a layer over
    // the whole window.
    store.dispatch(action::SetSurfaceVisible{"b", false});
    EXPECT_TRUE(processUntil([&] { return reach->coveredHandles().empty(); }));
    store.dispatch(action::SetSurfaceVisible{"b", true});
    ASSERT_TRUE(processUntil([&] { return !reach->coveredHandles().empty(); }));
    window.openHelp();
    EXPECT_TRUE(reach->coveredHandles().empty());
}
