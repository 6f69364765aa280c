/*
 * Sends key presses to a full main window and reads the outcome from the scene store, the scripted
 * dialogs or the focused widget. Each test starts from three colour surfaces with the middle one
 * active and the focus on the window itself. A key goes to the focused widget, or to the window
 * when there is none; its effect depends on the edit or show mode, and on whether a focused
 * control wants the key for itself.
 */
#include "ui_test_support.hpp"

#include "ui/output_view.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Position counts in the tests: a, b and c are in list order, and b in the middle has a neighbour
// on both sides. The current size, 0 then 1 then 2, selects the placement of each surface.
Scene threeSurfaces() {
    Scene scene;
    for (const char* id : {"a", "b", "c"}) {
        Surface s = newSurface(id, id, true, placementPoints(scene.surfaces.size()));
        s.source = std::make_shared<const SurfaceSource>(colorSource("#445566"));
        s.pristine = false;
        scene.surfaces.push_back(std::make_shared<const Surface>(s));
    }
    scene.activeSurfaceId = "b";
    return scene;
}

class KeysTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so the comma expression runs uiApp()
    // before the window exists, and the dialogs and the store are ready when the window takes
    // them. app itself only carries that call.
    KeysTest() : app((uiApp(), 0)), store(threeSurfaces()), window(store, dialogs, {false, false}) {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus();
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, static_cast<Qt::Key>(key), mods);
    }
    std::string active() const { return store.scene()->activeSurfaceId.value_or(""); }

    int app;
    ScriptedDialogs dialogs;
    SceneStore store;
    MainWindow window;
};

} // namespace

// Display order is the reverse of list order: Up from b reaches c, a second Up stays there, two
// Downs end at a. Among the digits 1 is c, 2 is b and 3 is a; 4 has no surface and leaves a
// selected.
TEST_F(KeysTest, SelectionInDisplayOrder) {
    press(Qt::Key_Up);
    EXPECT_EQ(active(), "c");
    press(Qt::Key_Up);
    EXPECT_EQ(active(), "c") << "at most the last";
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(active(), "a");
    const std::pair<int, const char*> digits[] = {{Qt::Key_1, "c"}, {Qt::Key_3, "a"}, {Qt::Key_4, "a"}, {Qt::Key_2, "b"}};
    for (const auto& [key, expected] : digits) {
        press(key);
        EXPECT_EQ(active(), expected) << key;
    }
}

TEST_F(KeysTest, ShowModeLetsOnlySpaceTabAndEscapeThrough) {
    press(Qt::Key_Tab);
    ASSERT_FALSE(store.state().editMode);
    // Taken after the switch to show mode; the four presses that follow must leave the scene as it
    // is and open no question.
    const auto before = store.scene();
    press(Qt::Key_N);
    press(Qt::Key_Delete);
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_G);
    EXPECT_EQ(store.scene(), before);
    EXPECT_FALSE(window.confirmDialog().isPending());
    press(Qt::Key_Space);
    EXPECT_TRUE(store.state().isPlayingGlobal);
    press(Qt::Key_Tab);
    EXPECT_TRUE(store.state().editMode) << "Tab returns without a check";
    press(Qt::Key_Tab);
    ASSERT_FALSE(store.state().editMode);
    press(Qt::Key_Escape);
    EXPECT_TRUE(store.state().editMode);
}

// N and D add a fourth and a fifth surface, and each new one becomes active: D copies Surface 4,
// and H hides that copy. The later count of 5 is therefore 3 plus these two.
TEST_F(KeysTest, EditBindings) {
    press(Qt::Key_N);
    EXPECT_EQ(store.scene()->surfaces.size(), 4u);
    EXPECT_EQ(store.scene()->surfaces.back()->name, "Surface 4");
    press(Qt::Key_D);
    EXPECT_EQ(store.scene()->surfaces.back()->name, "Surface 4 copie");
    press(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(store.scene()->masks.size(), 1u);
    EXPECT_EQ(store.scene()->masks[0]->name, "Zone 1");
    press(Qt::Key_G);
    EXPECT_TRUE(store.state().showCalibrationGrid);
    press(Qt::Key_H);
    EXPECT_FALSE(store.scene()->surfaces.back()->visible);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(store.scene()->surfaces.back()->visible);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(store.scene()->surfaces.back()->visible);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // redo: nothing left
    EXPECT_FALSE(store.scene()->surfaces.back()->visible);

    // Delete asks first; cancelling keeps the surface.
    press(Qt::Key_Delete);
    ASSERT_TRUE(window.confirmDialog().isPending());
    press(Qt::Key_Escape);
    EXPECT_EQ(store.scene()->surfaces.size(), 5u);

    // F alone and Shift+F on a colour surface do nothing; R resets to the full frame.
    const auto before = store.scene();
    press(Qt::Key_F);
    press(Qt::Key_F, Qt::ShiftModifier);
    EXPECT_EQ(store.scene(), before);
    press(Qt::Key_R);
    EXPECT_EQ(store.activeSurface()->points, fullFramePoints());
}

TEST_F(KeysTest, TheEleventhSurfaceAndTheNinthZoneAreRefused) {
    // Seven presses raise the three surfaces to the limit of ten.
    for (int i = 3; i < 10; ++i) press(Qt::Key_N);
    ASSERT_EQ(store.scene()->surfaces.size(), 10u);
    for (int i = 0; i < 8; ++i) press(Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(store.scene()->masks.size(), 8u);
    const auto full = store.scene();
    press(Qt::Key_N);
    press(Qt::Key_D);
    press(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(store.scene(), full);
    // One less, and duplicating works again.
    store.dispatch(action::RemoveSurface{"a"});
    press(Qt::Key_D);
    EXPECT_EQ(store.scene()->surfaces.size(), 10u);
}

TEST_F(KeysTest, NudgesAreOneStepEach) {
    const QSize output = window.outputView().outputPixelSize();
    // The size divides the pixel steps below, so an empty output must stop the test here.
    ASSERT_FALSE(output.isEmpty());
    const SurfacePoints start = store.activeSurface()->points;
    for (int i = 0; i < 3; ++i) press(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    // Three steps of 10 pixels make 30, and points are fractions of the output, hence the division
    // by its width. Each press is its own undo entry.
    EXPECT_NEAR(store.activeSurface()->points.p0.x, start.p0.x + 30.0 / output.width(), 1e-12);
    EXPECT_EQ(store.state().history.past.size(), 3u);
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_NEAR(store.activeSurface()->points.p2.y, start.p2.y - 1.0 / output.height(), 1e-12);
    store.dispatch(action::SetSurfaceLocked{"b", true});
    // Read after locking, since the lock itself changes the scene.
    const auto locked = store.scene();
    press(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(store.scene(), locked) << "a locked surface does not move";
}

TEST_F(KeysTest, FocusedControlsKeepTheirKeys) {
    // A text field types the letter.
    auto* field = new QLineEdit(&window);
    field->setGeometry(400, 300, 120, 24);
    field->show();
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, "s");
    EXPECT_EQ(field->text(), "s");
    EXPECT_TRUE(dialogs.titles.isEmpty()) << "no save dialog";

    // A slider keeps its arrows, while S still saves.
    auto* slider = new QSlider(Qt::Horizontal, &window);
    slider->setRange(0, 100);
    slider->setValue(50);
    slider->setGeometry(400, 340, 120, 24);
    slider->show();
    slider->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(slider->value(), 49);
    EXPECT_EQ(active(), "b");
    QTest::keyClick(slider, Qt::Key_S);
    EXPECT_EQ(dialogs.titles, QStringList{"Enregistrer le projet"});

    // After a click on a button, Tab toggles the mode; after Tab focus, Tab moves the focus.
    auto* button = new QPushButton(QStringLiteral("bouton"), &window);
    button->setGeometry(400, 380, 120, 28);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_FALSE(store.state().editMode);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    ASSERT_TRUE(store.state().editMode);
    // The field takes the focus first: setFocus on a widget that already has it does nothing, and
    // the button would keep the mouse reason.
    field->setFocus(Qt::MouseFocusReason);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_TRUE(store.state().editMode);
    EXPECT_NE(QApplication::focusWidget(), button);
}

TEST_F(KeysTest, ShiftTabIsTab) {
    // Qt reports Shift+Tab as Backtab.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(store.state().editMode) << "nothing focused: the mode toggles";
    store.dispatch(action::SetEditMode{false});
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(store.state().editMode) << "show mode: back to editing";

    // A control showing keyboard focus keeps it: the focus moves backwards.
    auto* first = new QPushButton(QStringLiteral("premier"), &window);
    auto* second = new QPushButton(QStringLiteral("second"), &window);
    // Without a set order, stepping back from second need not reach first.
    QWidget::setTabOrder(first, second);
    first->setGeometry(400, 300, 120, 28);
    second->setGeometry(400, 340, 120, 28);
    first->show();
    second->show();
    second->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(store.state().editMode);
    EXPECT_EQ(QApplication::focusWidget(), first);
}
