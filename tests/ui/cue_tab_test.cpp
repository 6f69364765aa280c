// Cues in the live window: the keys in both modes, the "Cues" tab's list
// operations, and a fade moved on by the output's frames.

#include "ui_test_support.hpp"

#include "ui/cue_director.hpp"
#include "ui/panels/cue_tab.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// On the right of the output, clear of the side panel: a corner under the
// panel is drawn and grabbed above it, and would take the tab's clicks.
SurfacePtr colour(const char* id, double opacity) {
    Surface s = newSurface(id, id, true, {{0.6, 0.2}, {0.9, 0.2}, {0.9, 0.8}, {0.6, 0.8}});
    s.source = std::make_shared<const SurfaceSource>(colorSource("#445566"));
    s.opacity = opacity;
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

// One surface and an enabled zone; cue N sets the surface's opacity to N / 10.
Scene showScene(int cues, double fade) {
    // The base scene keeps an opacity of 1.0, so with the two or three cues used here a test can
    // tell that none has been recalled: three cues give 0.1, 0.2 and 0.3. Each look is a copy, and
    // changing it leaves the base untouched.
    Scene scene;
    scene.surfaces = {colour("a", 1.0)};
    scene.masks = {std::make_shared<const ExclusionZone>(newZone("z", "Sortie"))};
    for (int n = 1; n <= cues; ++n) {
        Scene look = scene;
        look.surfaces = {colour("a", n / 10.0)};
        Cue cue = captureCue(look, "c" + std::to_string(n), "Cue " + std::to_string(n), false);
        cue.fade = fade;
        scene.cues.push_back(std::make_shared<const Cue>(cue));
    }
    return scene;
}

// Member order matters: members are built from top to bottom, so app sets up the application
// before MainWindow makes its widgets, and window is destroyed before the store and dialogs it was
// given.
class CuesWindowTest : public ::testing::Test {
protected:
    explicit CuesWindowTest(Scene scene = showScene(3, 0.0))
        : app((uiApp(), 0)), store(std::move(scene)), window(store, dialogs, {false, false}) {
        window.resize(1280, 800);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window, so the wait comes before setFocus. EXPECT is used
        // because gtest's fatal assertions don't work in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus();
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, static_cast<Qt::Key>(key), mods);
    }
    double opacity() const { return store.scene()->surfaces[0]->opacity; }
    template <class T> T* part(const char* objectName) { return window.findChild<T*>(QString::fromLatin1(objectName)); }

    int app;
    ScriptedDialogs dialogs;
    SceneStore store;
    MainWindow window;
};

} // namespace

TEST_F(CuesWindowTest, PageKeysGoFromCueToCueInBothModes) {
    for (bool edit : {true, false}) {
        SCOPED_TRACE(edit ? "edit mode" : "show mode");
        store.dispatch(action::SetEditMode{edit});
        window.setFocus();
        // Puts the second round back on the first cue, as the first round ended on the second. The
        // fade is 0, so the opacity is in place when goTo returns and can be compared exactly.
        window.cues().goTo(0);
        ASSERT_EQ(opacity(), 0.1);
        press(Qt::Key_PageDown);
        EXPECT_EQ(opacity(), 0.2);
        press(Qt::Key_PageDown);
        press(Qt::Key_PageDown); // past the last: stays
        EXPECT_EQ(opacity(), 0.3);
        // If the extra PageDown had been counted, this would land on 0.3 and not on 0.2. Index 1
        // is the second cue, counted from zero.
        press(Qt::Key_PageUp);
        EXPECT_EQ(opacity(), 0.2);
        EXPECT_EQ(window.cues().activeIndex(), 1u);
        EXPECT_EQ(store.state().editMode, edit);
        EXPECT_TRUE(store.scene()->masks[0]->enabled);
    }
}

TEST_F(CuesWindowTest, AHeldKeyDoesNotRaceThroughTheShow) {
    // The last argument marks the event as an auto-repeat. It must not recall a cue, so the
    // opacity stays at the scene's 1.0 and no index is active.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window, &repeat);
    EXPECT_EQ(opacity(), 1.0);
    EXPECT_FALSE(window.cues().activeIndex());
}

TEST_F(CuesWindowTest, TheTabStoresRenamesReordersAndDeletes) {
    store.dispatch(action::SetCues{});
    window.selectTab(3);
    auto* tab = part<CueTab>("cue-tab");
    auto* list = part<QTreeWidget>("cue-tab__list");
    ASSERT_TRUE(tab && list);
    ASSERT_TRUE(processUntil([&] { return tab->isVisible(); }));

    // Two looks stored.
    QTest::mouseClick(part<QPushButton>("cue-tab__store"), Qt::LeftButton);
    store.dispatch(action::SetSurfaceOpacity{"a", 0.5});
    QTest::mouseClick(part<QPushButton>("cue-tab__store"), Qt::LeftButton);
    ASSERT_EQ(store.scene()->cues.size(), 2u);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // The column compares each cue with the present scene: the first was stored at opacity 1.0
    // while the surface now has 0.5, and the second was stored at 0.5 and matches.
    EXPECT_EQ(list->topLevelItem(0)->data(1, kChangesRole).toString(), QStringLiteral("1 surface"));
    EXPECT_EQ(list->topLevelItem(1)->data(1, kChangesRole).toString(), QStringLiteral("aucun changement"));
    EXPECT_EQ(tab->selectedIndex(), 1u);

    // Renamed and given a fade from the selected cue's fields.
    auto* name = part<QLineEdit>("cue-tab__name");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Finale"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(store.scene()->cues[1]->name, "Finale");
    part<QDoubleSpinBox>("cue-tab__fade")->setValue(4.5);
    EXPECT_EQ(store.scene()->cues[1]->fade, 4.5);
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("4,5 s"));

    // Moved up: the finale first, still selected.
    QTest::mouseClick(part<QPushButton>("cue-tab__up"), Qt::LeftButton);
    // The selection follows the cue and not the row, so the remove button below acts on Finale.
    EXPECT_EQ(store.scene()->cues[0]->name, "Finale");
    EXPECT_EQ(tab->selectedIndex(), 0u);

    // Deleting asks first; "Annuler" keeps it.
    QTest::mouseClick(part<QPushButton>("cue-tab__remove"), Qt::LeftButton);
    ASSERT_TRUE(window.confirmDialog().isPending());
    window.confirmDialog().answer(false);
    EXPECT_EQ(store.scene()->cues.size(), 2u);
    QTest::mouseClick(part<QPushButton>("cue-tab__remove"), Qt::LeftButton);
    window.confirmDialog().answer(true);
    ASSERT_EQ(store.scene()->cues.size(), 1u);
    EXPECT_EQ(store.scene()->cues[0]->name, "Cue 1");

    // Every list change is undoable.
    window.undoRedo(true);
    // Finale is back in first place with Cue 1 second, which the GO checks below count on.
    EXPECT_EQ(store.scene()->cues.size(), 2u);

    // GO recalls the next cue and the list says which is on and which follows.
    QTest::mouseClick(part<QPushButton>("cue-tab__go"), Qt::LeftButton);
    // No cue has been recalled yet, so GO starts at index 0. The label counts from one, hence 2
    // for Cue 1, which now stands in the second row.
    EXPECT_EQ(window.cues().activeIndex(), 0u);
    EXPECT_EQ(list->topLevelItem(0)->data(0, kStateRole).toString(), QStringLiteral("en cours"));
    EXPECT_EQ(list->topLevelItem(1)->data(0, kStateRole).toString(), QStringLiteral("suivant"));
    EXPECT_EQ(part<QLabel>("cue-tab__next")->text(), QStringLiteral("Suivant : 2 — Cue 1"));

    if (qEnvironmentVariableIsSet("VELMORA_SHOT")) window.grab().save(qEnvironmentVariable("VELMORA_SHOT"));
}

class CueFadeWindowTest : public CuesWindowTest {
protected:
    CueFadeWindowTest() : CuesWindowTest(showScene(2, 0.3)) {}
};

TEST_F(CueFadeWindowTest, TheOutputsFramesCarryTheFadeToItsEndAsOneStep) {
    const std::size_t before = store.state().history.past.size();
    // Goes straight to the second cue, skipping the first. The history length was read beforehand,
    // so a fade that stored its intermediate values as steps would show up in the count.
    ASSERT_TRUE(window.cues().goTo(1));
    EXPECT_TRUE(window.cues().fading());
    ASSERT_TRUE(processUntil([&] { return !window.cues().fading(); }));
    EXPECT_EQ(opacity(), 0.2);
    EXPECT_EQ(store.state().history.past.size(), before + 1);
    window.undoRedo(true);
    // Undo returns to the look before the recall, 1.0, and not to a value from the middle of the
    // fade.
    EXPECT_EQ(opacity(), 1.0);
}
