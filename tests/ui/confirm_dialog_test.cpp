/*
 * Checks that a pending confirmation keeps the keyboard to itself and that its focused button is
 * marked by a ring alone. Keys are sent to the native window, so they pass through the window's
 * own key handling before a widget sees them. Each dialog is closed with Escape before the next
 * one is opened, since the quit and delete questions are answered through the same two buttons.
 */
#include "window_fixture.hpp"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

const QColor kAccent("#d7e34d");

// The surface is active from the start, so that Delete has something to ask about.
Scene oneWall() {
    Surface s = newSurface("a", "Mur", true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(colorSource("#336699"));
    s.pristine = false;
    Scene scene;
    scene.surfaces = {std::make_shared<const Surface>(s)};
    scene.activeSurfaceId = "a";
    return scene;
}

// Keys reach the window as the window system delivers them: to the focused
// widget, through the window's key handling.
class ConfirmTest : public WindowFixture {
protected:
    ConfirmTest() : WindowFixture(oneWall(), {1280, 800}) {}
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window.windowHandle(), k, mods); }
    QPushButton* cancel() { return find<QPushButton>(window, "confirm-dialog__cancel"); }
    QPushButton* confirm() { return find<QPushButton>(window, "confirm-dialog__confirm"); }
    bool inDialog(QWidget* w) { return w == cancel() || w == confirm(); }

    // The focused button differs from its unfocused look by its ring alone.
    void expectRingOnly(QPushButton* button, const char* what) {
        ASSERT_EQ(QApplication::focusWidget(), button) << what;
        const QImage focused = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        (button == cancel() ? confirm() : cancel())->setFocus(Qt::TabFocusReason);
        const QImage unfocused = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The focus goes back to the button, so the caller's next Tab starts from where it was.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused.size(), unfocused.size()) << what;
        // Sampled in the middle of the top row, clear of the rounded corners.
        EXPECT_EQ(QColor(focused.pixel(focused.width() / 2, 0)), kAccent) << what << ": the ring";
        EXPECT_NE(QColor(unfocused.pixel(unfocused.width() / 2, 0)), kAccent) << what;
        // Inside the 1 px ring, whose rounded corners reach further in.
        const int w = focused.width();
        const int h = focused.height();
        int inside = 0;
        // Skips the two outer rows and columns, and in each corner also the 2 by 2 block next to
        // them: (3, 3) is left out, (3, 4) is compared.
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < w - 2; ++x)
                if (!((x < 4 || x >= w - 4) && (y < 4 || y >= h - 4)) && focused.pixel(x, y) != unfocused.pixel(x, y)) ++inside;
        EXPECT_EQ(inside, 0) << what << ": pixels changed inside the ring";
    }
};

} // namespace

TEST_F(ConfirmTest, TabAndShiftTabStayInsideThePendingDialog) {
    for (const Qt::Key tab : {Qt::Key_Tab, Qt::Key_Backtab}) {
        const Qt::KeyboardModifiers mods = tab == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::mouseClick(find<QPushButton>(window, "quit-button"), Qt::LeftButton);
        ASSERT_TRUE(window.confirmDialog().isPending());
        QWidget* previous = QApplication::focusWidget();
        // Five presses are more than the two buttons, so the focus has to wrap round; comparing
        // with the previous widget catches a Tab that does nothing.
        for (int i = 1; i <= 5; ++i) {
            key(tab, mods);
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(inDialog(focus)) << "press " << i << ": " << (focus ? focus->objectName().toStdString() : "nothing");
            EXPECT_NE(focus, previous) << "press " << i;
            previous = focus;
        }
        // Escape still reaches the dialog, and nothing behind it acted.
        key(Qt::Key_Escape);
        EXPECT_FALSE(window.confirmDialog().isPending());
        EXPECT_TRUE(store.state().editMode);
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(ConfirmTest, KeysOnAControlBehindThePendingDialogAreTheDialogs) {
    // The focus put behind the overlay by some other means.
    window.quit();
    ASSERT_TRUE(window.confirmDialog().isPending());
    auto* project = find<QPushButton>(window, "project-button");
    project->setFocus(Qt::TabFocusReason);
    // Space would normally press the focused button and so leave edit mode. The two checks after
    // it show that the key neither reached that button nor answered the dialog.
    key(Qt::Key_Space);
    EXPECT_TRUE(store.state().editMode) << "Space did not press « Projeter »";
    EXPECT_TRUE(window.confirmDialog().isPending());
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cancel()) << "Tab comes back to the dialog's first button";
    // The focus is put outside once more, because the Tab above brought it back into the dialog.
    project->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Escape);
    EXPECT_FALSE(window.confirmDialog().isPending());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ConfirmTest, TheFocusedButtonShowsTheRingAndNothingElse) {
    key(Qt::Key_Delete);
    ASSERT_TRUE(window.confirmDialog().isPending());
    expectRingOnly(cancel(), "« Annuler » focused on opening from the keyboard");
    // One Tab is enough to reach the second button, because expectRingOnly left the focus on the
    // first.
    key(Qt::Key_Tab);
    expectRingOnly(confirm(), "« Supprimer » reached with Tab");
    key(Qt::Key_Escape);

    QTest::mouseClick(find<QPushButton>(window, "quit-button"), Qt::LeftButton);
    ASSERT_TRUE(window.confirmDialog().isPending());
    expectRingOnly(cancel(), "« Annuler » of the quit dialog opened with the mouse");
    key(Qt::Key_Escape);
}
