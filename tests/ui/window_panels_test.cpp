// The panels inside the main window: how they open from the scene list, the
// keys they mute or keep, Escape across panels, the help and the read-out.

#include "window_fixture.hpp"

#include "ui/diagnostics_overlay.hpp"
#include "ui/panels/camera_panel.hpp"
#include "ui/panels/effects_panel.hpp"
#include "ui/panels/fractal_panel.hpp"
#include "ui/panels/help_overlay.hpp"
#include "ui/panels/mask_panel.hpp"
#include "ui/panels/floating_panel.hpp"
#include "ui/panels/settings_panels.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

class WindowPanelsTest : public WindowFixture {
protected:
    WindowPanelsTest() : WindowFixture(twoSurfaces(), {1280, 800}) {}

    void click(const QString& name) {
        auto* b = named<QAbstractButton>(window, name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, k, mods);
    }
    SettingsPanels& panels() { return window.settingsPanels(); }
    bool effectsOpen() { return panels().isOpen(SettingsPanels::Kind::Effects); }
    bool maskOpen() { return panels().isOpen(SettingsPanels::Kind::Mask); }
};

TEST_F(WindowPanelsTest, RowButtonsOpenThePanelsOnTheirSurface) {
    click(QStringLiteral("Réglages image"));
    ASSERT_TRUE(effectsOpen());
    EXPECT_EQ(panels().effects().title(), QStringLiteral("Réglages image - Mur"));
    click(QStringLiteral("Masque"));
    ASSERT_TRUE(maskOpen());
    EXPECT_EQ(panels().mask().title(), QStringLiteral("Masque - Mur"));
    // The panels follow the active surface.
    store.dispatch(action::SetActiveSurface{std::string("a")});
    EXPECT_EQ(panels().effects().title(), QStringLiteral("Réglages image - Fond"));
    EXPECT_EQ(panels().mask().title(), QStringLiteral("Masque - Fond"));
}

TEST_F(WindowPanelsTest, EscapeClosesPanelsUnlessATextFieldHasTheKey) {
    window.openEffects();
    ASSERT_TRUE(effectsOpen());
    // A text field of another panel keeps Escape: the panel stays.
    click(QStringLiteral("Source : #336699. Changer la source")); // a colour source opens on its picker
    auto* hex = named<QLineEdit>(window, QStringLiteral("Couleur en hexadécimal"));
    ASSERT_NE(hex, nullptr);
    hex->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(effectsOpen());
    // From one of its sliders it closes, and the mode stays.
    auto* slider = named<QSlider>(panels().effects(), QStringLiteral("Luminosité"));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(effectsOpen());
    EXPECT_TRUE(window.isEditMode());
}

TEST_F(WindowPanelsTest, EscapeInTheSourceMenuClosesTheMenuFirst) {
    window.openEffects();
    click(QStringLiteral("Source : #336699. Changer la source"));
    QWidget* menu = find<QWidget>(window, "source-menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_Escape);
    EXPECT_TRUE(processUntil([&] { return !find<QWidget>(window, "source-menu") || !find<QWidget>(window, "source-menu")->isVisible(); }, 2000));
    EXPECT_TRUE(effectsOpen());
    // The next Escape is the panel's.
    window.settingsPanels().effects().setFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(effectsOpen());
}

TEST_F(WindowPanelsTest, AClickedButtonDisabledUnderThePointerLeavesSpaceToThePlayer) {
    // "Monter" on the back row makes it the front one and disables itself;
    // the focus Qt moves on must not make Space press the next button.
    store.dispatch(action::SetActiveSurface{std::string("a")});
    QAbstractButton* up = nullptr;
    for (auto* b : window.findChildren<QAbstractButton*>()) {
        if (b->accessibleName() == QStringLiteral("Monter (premier plan)") && b->isVisible() && b->isEnabled()) up = b;
    }
    ASSERT_NE(up, nullptr);
    QTest::mouseClick(up, Qt::LeftButton);
    ASSERT_EQ(store.scene()->surfaces.back()->id, "a");
    const std::size_t before = steps();
    key(Qt::Key_Space);
    EXPECT_TRUE(store.state().isPlayingGlobal);
    EXPECT_EQ(store.scene()->surfaces.back()->id, "a");
    EXPECT_EQ(steps(), before);
}

TEST_F(WindowPanelsTest, TheSourceMenuWorksFromTheKeyboard) {
    auto* source = named<QAbstractButton>(window, QStringLiteral("Source : #336699. Changer la source"));
    ASSERT_NE(source, nullptr);
    key(Qt::Key_Shift); // the keyboard, not the pointer, was used last
    source->setFocus(Qt::TabFocusReason);
    QTest::keyClick(source, Qt::Key_Space);
    QWidget* menu = find<QWidget>(window, "source-menu");
    ASSERT_TRUE(menu && menu->isAncestorOf(QApplication::focusWidget()));
    QWidget* first = QApplication::focusWidget();
    key(Qt::Key_Tab);
    EXPECT_TRUE(window.isEditMode());
    EXPECT_NE(QApplication::focusWidget(), first);
    // Choosing a file and cancelling brings the keyboard back to the row.
    first->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), source);
}

TEST_F(WindowPanelsTest, APanelOpensAgainAtItsPlaceWithItsFirstSections) {
    window.openEffects();
    EffectsPanel& panel = panels().effects();
    const QPoint home = panel.pos();
    auto* outline = named<QAbstractButton>(panel, QStringLiteral("CONTOUR LUMINEUX"));
    ASSERT_NE(outline, nullptr);
    QTest::mouseClick(outline, Qt::LeftButton);
    ASSERT_NE(named<QSlider>(panel, QStringLiteral("Intensité du contour")), nullptr);
    QWidget* head = find<QWidget>(panel, "effects-panel__head");
    QTest::mousePress(head, Qt::LeftButton, {}, QPoint(40, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(-160, 70), head->mapToGlobal(QPointF(-160, 70)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(head, &move);
    QTest::mouseRelease(head, Qt::LeftButton, {}, QPoint(-160, 70));
    ASSERT_NE(panel.pos(), home);
    panels().close(SettingsPanels::Kind::Effects);
    window.openEffects();
    EXPECT_EQ(panel.pos(), home);
    EXPECT_EQ(named<QSlider>(panel, QStringLiteral("Intensité du contour")), nullptr);
    EXPECT_NE(named<QSlider>(panel, QStringLiteral("Luminosité")), nullptr);
}

// A settings panel opens on the side of the window away from the surface it
// edits: never over the picture being adjusted when the other side is free.
TEST_F(WindowPanelsTest, APanelOpensAwayFromItsSurface) {
    const SurfacePoints rightHalf{{0.55, 0.1}, {0.95, 0.1}, {0.95, 0.9}, {0.55, 0.9}};
    const SurfacePoints leftHalf{{0.3, 0.1}, {0.5, 0.1}, {0.5, 0.9}, {0.3, 0.9}};
    const auto rightPlace = [&](FloatingPanel& p) { return window.width() - FloatingPanel::kRight - p.width(); };
    const struct {
        const char* what;
        SurfacePoints points;
        SettingsPanels::Kind kind;
        bool left;
    } cases[] = {
        {"effects, surface on the right", rightHalf, SettingsPanels::Kind::Effects, true},
        {"mask, surface on the right", rightHalf, SettingsPanels::Kind::Mask, true},
        {"effects, surface on the left", leftHalf, SettingsPanels::Kind::Effects, false},
        {"full frame: the usual place", fullFramePoints(), SettingsPanels::Kind::Effects, false},
    };
    for (const auto& c : cases) {
        store.dispatch(action::SetSurfacePoints{"b", c.points});
        panels().open(c.kind);
        FloatingPanel& p = c.kind == SettingsPanels::Kind::Mask ? static_cast<FloatingPanel&>(panels().mask())
                                                                : static_cast<FloatingPanel&>(panels().effects());
        const QRect sidePanel = find<QWidget>(window, "floating-panel")->geometry();
        if (c.left) {
            EXPECT_GT(p.x(), sidePanel.right()) << c.what << ": past the side panel";
            EXPECT_LT(p.geometry().right(), static_cast<int>(c.points.p0.x * window.width())) << c.what;
        } else {
            EXPECT_EQ(p.x(), rightPlace(p)) << c.what;
        }
        panels().close(c.kind);
    }
}

TEST_F(WindowPanelsTest, AnOpenPanelMutesShortcutsButF2StillRenames) {
    window.openEffects();
    window.setFocus();
    key(Qt::Key_N);
    key(Qt::Key_Space);
    EXPECT_EQ(store.scene()->surfaces.size(), 2u);
    EXPECT_FALSE(store.state().isPlayingGlobal);
    key(Qt::Key_F2);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->objectName(), QStringLiteral("scene-row__name-input"));
    EXPECT_EQ(field->text(), QStringLiteral("Mur"));
    // A letter typed there is a letter, not a shortcut.
    QTest::keyClicks(field, QStringLiteral("s"));
    EXPECT_EQ(field->text(), QStringLiteral("s"));
    EXPECT_TRUE(dialogs.titles.isEmpty());
}

TEST_F(WindowPanelsTest, EverySliderStepIsOneUndoStepAndArrowsStayWithTheSlider) {
    window.openEffects();
    auto* slider = named<QSlider>(panels().effects(), QStringLiteral("Luminosité"));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    const std::size_t before = steps();
    for (int i = 0; i < 3; ++i) key(Qt::Key_Right);
    EXPECT_EQ(steps(), before + 3);
    EXPECT_NEAR(store.activeSurface()->effects.brightness, 1.03, 1e-9);
    // The same slider, still focused: the refreshes did not rebuild it.
    EXPECT_EQ(QApplication::focusWidget(), slider);
}

TEST_F(WindowPanelsTest, ProjectionClosesTheSettingsPanels) {
    window.openEffects();
    window.openMask();
    window.toggleMode(); // nothing to report: show mode at once
    ASSERT_FALSE(window.isEditMode());
    EXPECT_FALSE(effectsOpen());
    EXPECT_FALSE(maskOpen());
}

TEST_F(WindowPanelsTest, HelpIsModalAndEscapeLeavesTheModeAlone) {
    window.setFocus();
    key(Qt::Key_Question, Qt::ShiftModifier);
    ASSERT_TRUE(window.help().isOpen());
    key(Qt::Key_N);
    EXPECT_EQ(store.scene()->surfaces.size(), 2u);
    key(Qt::Key_Escape);
    EXPECT_FALSE(window.help().isOpen());
    EXPECT_TRUE(window.isEditMode());
    click(QStringLiteral("Aide"));
    EXPECT_TRUE(window.help().isOpen());
}

TEST_F(WindowPanelsTest, PTogglesTheReadOutExceptInTextFields) {
    window.setFocus();
    key(Qt::Key_P);
    EXPECT_TRUE(window.diagnostics().isOn());
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(window.diagnostics().isOn());
    window.startRenamingActiveSurface();
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("p"));
    EXPECT_FALSE(window.diagnostics().isOn());
    EXPECT_EQ(field->text(), QStringLiteral("p"));
}

// The generator panel of a surface that is not a generator offers the
// conversion; the converted surface stays selected with the panel open, and
// the row's generator button opens it again later.
TEST_F(WindowPanelsTest, TheGeneratorPanelConvertsAndOpensFromTheRow) {
    panels().open(SettingsPanels::Kind::Fractal);
    ASSERT_TRUE(panels().fractal().isVisible());
    click(QStringLiteral("Transformer en fractale"));
    EXPECT_EQ(store.activeSurface()->id, "b");
    EXPECT_EQ(store.activeSurface()->source->kind, SourceKind::Fractal);
    EXPECT_TRUE(panels().isOpen(SettingsPanels::Kind::Fractal));
    EXPECT_EQ(panels().fractal().title(), QStringLiteral("Fractale - Mur"));
    // Its shortcuts wait while it is open.
    window.setFocus();
    key(Qt::Key_N);
    EXPECT_EQ(store.scene()->surfaces.size(), 2u);
    key(Qt::Key_Escape);
    EXPECT_FALSE(panels().isOpen(SettingsPanels::Kind::Fractal));
    click(QStringLiteral("Réglages de la fractale"));
    EXPECT_TRUE(panels().isOpen(SettingsPanels::Kind::Fractal));
}

// The project tab's "Caméra" opens and closes the camera aid and shows it
// pressed while open; the aid takes Escape before the other panels; the
// projection closes it.
TEST_F(WindowPanelsTest, TheCameraButtonOpensTheCameraAidWhichTakesEscapeFirst) {
    window.selectTab(2);
    auto* camera = named<QAbstractButton>(window, QStringLiteral("Caméra"));
    ASSERT_NE(camera, nullptr);
    QTest::mouseClick(camera, Qt::LeftButton);
    ASSERT_TRUE(panels().isOpen(SettingsPanels::Kind::Camera));
    EXPECT_TRUE(panels().camera().isVisible());
    EXPECT_TRUE(camera->isChecked());
    EXPECT_FALSE(panels().anyOpen()) << "the shortcuts stay live beside the camera aid";
    QTest::mouseClick(camera, Qt::LeftButton);
    EXPECT_FALSE(panels().isOpen(SettingsPanels::Kind::Camera));
    EXPECT_FALSE(camera->isChecked());

    QTest::mouseClick(camera, Qt::LeftButton);
    window.openEffects();
    auto* slider = named<QSlider>(panels().effects(), QStringLiteral("Luminosité"));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(panels().isOpen(SettingsPanels::Kind::Camera));
    EXPECT_TRUE(effectsOpen());
    key(Qt::Key_Escape);
    EXPECT_FALSE(effectsOpen());

    QTest::mouseClick(camera, Qt::LeftButton);
    ASSERT_TRUE(panels().isOpen(SettingsPanels::Kind::Camera));
    store.dispatch(action::SetEditMode{false});
    EXPECT_FALSE(panels().isOpen(SettingsPanels::Kind::Camera));
    EXPECT_FALSE(panels().camera().isVisible());
}

// The camera aid takes Escape first, also from a drop-down list or a text
// field outside it; the key goes no further, and the next Escape is the
// field's own again.
TEST_F(WindowPanelsTest, TheCameraAidTakesEscapeFromAListOrAFieldOutsideIt) {
    auto cameraOpen = [&] { return panels().isOpen(SettingsPanels::Kind::Camera); };
    panels().convertActiveToGenerator();
    auto* list = named<QComboBox>(panels().fractal(), QStringLiteral("Motif"));
    ASSERT_NE(list, nullptr);
    panels().open(SettingsPanels::Kind::Camera);
    ASSERT_TRUE(cameraOpen());
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), list);
    key(Qt::Key_Escape);
    EXPECT_FALSE(cameraOpen());
    EXPECT_TRUE(panels().isOpen(SettingsPanels::Kind::Fractal)) << "one Escape, one panel";
    EXPECT_TRUE(window.isEditMode());
    panels().close(SettingsPanels::Kind::Fractal);

    panels().open(SettingsPanels::Kind::Camera);
    window.startRenamingActiveSurface();
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(cameraOpen());
    field->setText(QStringLiteral("Vitrine"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(cameraOpen());
    EXPECT_EQ(QApplication::focusWidget(), field) << "the name being typed stays";
    EXPECT_EQ(field->text(), QStringLiteral("Vitrine"));
    const QPointer<QLineEdit> held(field);
    key(Qt::Key_Escape);
    EXPECT_TRUE(processUntil([&] { return !held || !held->isVisible(); }, 2000)) << "now the field's own Escape cancels the renaming";
    EXPECT_EQ(store.activeSurface()->name, "Mur");
}

} // namespace
} // namespace velmora::testing
