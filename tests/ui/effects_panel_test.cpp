// The image-settings panel: what each slider shows and stores, resets, the
// sections and their "actif" marker, the outline colour swatches, and the
// frame's behaviour with the real panel (fading while a slider is held,
// dragging within the window).

#include "ui_test_support.hpp"

#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/panels/effects_panel.hpp"
#include "ui/panels/number_format.hpp"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The no-break space the panel puts between a number and the percent sign.
const QString nbsp(QChar(0x00A0));

// Counts the settings a patch carries: fourteen numbers through the list of pointers, and the
// outline colour apart because it has another type. A field added to the patch must be added here
// too, or the "one setting per change" checks will not see it.
int fieldsSet(const EffectsPatch& p) {
    int n = 0;
    for (const auto* field : {&p.brightness, &p.contrast, &p.saturation, &p.blur, &p.noise, &p.outline, &p.outlineWidth,
                              &p.outlineFlow, &p.outlineAudio, &p.glitch, &p.glitchSize, &p.glitchSplit, &p.glitchRate,
                              &p.glitchAudio})
        n += field->has_value();
    return n + p.outlineColor.has_value();
}

// Finds a control by the name assistive tools read, and gives null when there is none. With
// duplicate names the first one found is returned, so the names must be unambiguous.
template <class T> T* named(QWidget& root, const QString& name) {
    for (T* w : root.findChildren<T*>()) {
        if (w->accessibleName() == name) return w;
    }
    return nullptr;
}

// The panel in a window, wired as the main window wires it: each change goes
// through the store and the panel is shown the new surface at once.
class EffectsPanelTest : public ::testing::Test {
protected:
    // The comma expression starts the application before window, a later member, is built. setUp
    // edits the effects before the store gets its scene, so a test can begin from settings of its
    // own.
    explicit EffectsPanelTest(const std::function<void(Effects&)>& setUp = {}) : app((uiApp(), 0)), store(sceneWith(setUp)) {
        window.resize(1200, 900);
        // The host's side of the panel. The lambda reads panel through this when a change comes
        // in, by which time the constructor has assigned it.
        panel = new EffectsPanel({[this](const EffectsPatch& patch) {
                                      changes.push_back(patch);
                                      // Tested after the patch is recorded, so a refused change
                                      // still counts in changes but reaches neither the store nor
                                      // the panel.
                                      if (refuse) return;
                                      store.dispatch(action::SetSurfaceEffects{"a", patch});
                                      // Runs within the same call as the change, so tests can read
                                      // the store and the panel right after a click or key press,
                                      // without waiting.
                                      panel->showSurface(store.activeSurface());
                                  },
                                  [] {}, [] {}},
                                 false, &window);
        panel->showSurface(store.activeSurface());
        panel->place(window.size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        panel->open();
    }

    // Static because it runs while the members are being initialised, before the store it supplies
    // exists.
    static Scene sceneWith(const std::function<void(Effects&)>& setUp) {
        Surface s = newSurface("a", "Mur", true, fullFramePoints());
        if (setUp) setUp(s.effects);
        Scene scene;
        scene.surfaces = {std::make_shared<const Surface>(s)};
        // The same id the change callback dispatches to; with another one the edits would not
        // reach the surface shown.
        scene.activeSurfaceId = "a";
        return scene;
    }
    // Reads the active surface anew at each call. Surfaces are shared as const and replaced on a
    // change, so do not keep this reference across a dispatch.
    const Effects& effects() const { return store.activeSurface()->effects; }

    QSlider* slider(const QString& name) { return named<QSlider>(*panel, name); }
    QPushButton* button(const QString& name) { return named<QPushButton>(*panel, name); }
    QPushButton* section(const QString& name) {
        // All section heads share one object name, so the accessible name tells them apart.
        for (auto* head : panel->findChildren<QPushButton*>(QStringLiteral("effects-section__head"))) {
            if (head->accessibleName() == name) return head;
        }
        return nullptr;
    }
    // The value label sits beside the slider in the same row, so it is found through the slider's
    // parent.
    QString valueOf(QSlider* s) { return s->parentWidget()->findChild<QLabel*>(QStringLiteral("effect-row__value"))->text(); }
    bool marked(const QString& sectionName) {
        // isVisibleTo asks whether the marker would show with the panel, so the answer does not
        // depend on the window being on screen.
        return section(sectionName)->findChild<QLabel*>(QStringLiteral("effects-section__active"))->isVisibleTo(panel);
    }
    void click(QWidget* w) {
        // A failed ASSERT leaves only this helper. The test is marked as failed but carries on
        // after the call.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void openOutline() {
        // Clicks only when the section is closed, because a second click would close it again.
        if (!section(QStringLiteral("CONTOUR LUMINEUX"))->isChecked()) click(section(QStringLiteral("CONTOUR LUMINEUX")));
    }

    int app;
    QWidget window;
    SceneStore store;
    EffectsPanel* panel = nullptr;
    std::vector<EffectsPatch> changes;
    bool refuse = false; // the host drops the changes
};

TEST(EffectsPanelEmptyTest, WithoutASurfaceSaysSo) {
    uiApp();
    QWidget window;
    window.resize(1200, 900);
    // Lives on the stack and is declared after its parent window, so it is destroyed first and
    // removes itself from the window before that goes.
    EffectsPanel panel({}, false, &window);
    panel.showSurface(nullptr);
    panel.place(window.size());
    window.show();
    panel.open();
    EXPECT_EQ(panel.objectName(), QStringLiteral("effects-panel"));
    EXPECT_EQ(panel.title(), QStringLiteral("Réglages image - aucune surface"));
    auto* empty = panel.findChild<QLabel*>(QStringLiteral("effects-panel__empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("Aucune surface sélectionnée."));
    // The panel is 320 wide and keeps 12 from the right edge: 1200 - 12 - 320 = 868.
    EXPECT_EQ(panel.pos(), QPoint(1200 - 12 - 320, 46));
}

TEST_F(EffectsPanelTest, ShowsEachStoredValueInItsRowsFormat) {
    struct Case {
        const char* slider;
        std::function<void(Effects&)> set;
        QString shown;
        int position; // slider steps
    };
    // The text shows the stored value while the handle takes the nearest step it has. A saturation
    // of 3.0 reads ×3,00 with the handle at its end, 200; a rate of 8.3 in steps of 0.5 is 16.6,
    // so the handle stands at 17.
    const Case cases[] = {
        {"Luminosité", [](Effects& e) { e.brightness = 1.0; }, QStringLiteral("×1,00"), 100},
        {"Contraste", [](Effects& e) { e.contrast = 0.37; }, QStringLiteral("×0,37"), 37},
        {"Saturation", [](Effects& e) { e.saturation = 3.0; }, QStringLiteral("×3,00"), 200}, // beyond the slider's end
        {"Flou", [](Effects& e) { e.blur = 0.007; }, QStringLiteral("7"), 7},
        {"Bruit", [](Effects& e) { e.noise = 0.424; }, QStringLiteral("42") + nbsp + QLatin1Char('%'), 42},
        {"Intensité du glitch", [](Effects& e) { e.glitch = 0.35; }, QStringLiteral("35") + nbsp + QLatin1Char('%'), 35},
        {"Taille", [](Effects& e) { e.glitchSize = 0.7; }, QStringLiteral("70") + nbsp + QLatin1Char('%'), 70},
        {"Rythme", [](Effects& e) { e.glitchRate = 8.0; }, QStringLiteral("8,0/s"), 16},
        {"Rythme", [](Effects& e) { e.glitchRate = 8.3; }, QStringLiteral("8,3/s"), 17}, // off-step: nearest step
        {"Épaisseur", [](Effects& e) { e.outlineWidth = 6.0; }, QStringLiteral("6 px"), 6},
        {"Épaisseur", [](Effects& e) { e.outlineWidth = 6.4; }, QStringLiteral("6 px"), 6},
        {"Défilement", [](Effects& e) { e.outlineFlow = 0.0; }, QStringLiteral("plein"), 0},
        {"Défilement", [](Effects& e) { e.outlineFlow = 1.5; }, QStringLiteral("×1,50"), 30},
        {"Réaction au son du contour", [](Effects& e) { e.outlineAudio = 1.0; }, QStringLiteral("100") + nbsp + QLatin1Char('%'), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + c.shown.toStdString());
        // Each row starts from a copy of the store's surface, which this test never changes, so a
        // value set by one row is gone in the next.
        Surface s = *store.activeSurface();
        c.set(s.effects);
        panel->showSurface(std::make_shared<const Surface>(s));
        QSlider* sl = slider(QString::fromUtf8(c.slider));
        ASSERT_TRUE(sl);
        EXPECT_EQ(valueOf(sl), c.shown);
        EXPECT_EQ(sl->accessibleDescription(), c.shown) << "the value text of the slider";
        EXPECT_EQ(sl->value(), c.position);
    }
    // Moving a QSlider from code also signals a change of value, so the panel has to tell its own
    // updates from the user's.
    EXPECT_TRUE(changes.empty()) << "showing a surface stores nothing";
}

TEST_F(EffectsPanelTest, KeysOnASliderStoreExactStepValues) {
    struct Case {
        const char* slider;
        Qt::Key start;
        int rightPresses;
        double Effects::*field;
        double stored; // exactly this double, as a scene file would hold it
        QString shown;
    };
    // Home or End first puts the slider at a known end, then the presses count steps: the rate
    // starts at 1.0, and 15 steps of 0.5 give 8.5. The stored number must be the plain decimal: 3
    // × 0.05 computed in doubles is slightly more than 0.15 and would fail.
    const Case cases[] = {
        {"Flou", Qt::Key_Home, 7, &Effects::blur, 0.007, QStringLiteral("7")},
        {"Luminosité", Qt::Key_Home, 7, &Effects::brightness, 0.07, QStringLiteral("×0,07")},
        {"Contraste", Qt::Key_End, 0, &Effects::contrast, 2.0, QStringLiteral("×2,00")},
        {"Bruit", Qt::Key_Home, 29, &Effects::noise, 0.29, QStringLiteral("29") + nbsp + QLatin1Char('%')},
        {"Séparation RVB", Qt::Key_End, 0, &Effects::glitchSplit, 1.0, QStringLiteral("100") + nbsp + QLatin1Char('%')},
        {"Rythme", Qt::Key_Home, 15, &Effects::glitchRate, 8.5, QStringLiteral("8,5/s")},
        {"Épaisseur", Qt::Key_End, 0, &Effects::outlineWidth, 40.0, QStringLiteral("40 px")},
        {"Défilement", Qt::Key_Home, 3, &Effects::outlineFlow, 0.15, QStringLiteral("×0,15")},
        {"Défilement", Qt::Key_End, 0, &Effects::outlineFlow, 3.0, QStringLiteral("×3,00")},
    };
    // This section starts closed, and the last rows of the table use its sliders.
    openOutline();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + c.shown.toStdString());
        QSlider* sl = slider(QString::fromUtf8(c.slider));
        ASSERT_TRUE(sl);
        sl->setFocus();
        QTest::keyClick(sl, c.start);
        for (int i = 0; i < c.rightPresses; ++i) QTest::keyClick(sl, Qt::Key_Right);
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(fieldsSet(changes.back()), 1) << "one setting per change";
        // An exact comparison through the member pointer; a tolerance would hide rounding noise
        // that ends up in saved scenes.
        EXPECT_EQ(effects().*c.field, c.stored);
        EXPECT_EQ(valueOf(sl), c.shown);
    }
}

TEST_F(EffectsPanelTest, NamesEachControlWithItsUnambiguousLabel) {
    openOutline();
    // One name has to lead to three controls: the slider, its explanation button and its reset
    // button, the last two with a fixed prefix.
    for (const char* name : {"Intensité du glitch", "Réaction au son du glitch", "Intensité du contour", "Réaction au son du contour",
                             "Luminosité", "Séparation RVB"}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromUtf8(name);
        EXPECT_TRUE(slider(n));
        EXPECT_TRUE(button(QStringLiteral("Explication : ") + n));
        QPushButton* reset = button(QStringLiteral("Réinitialiser ") + n);
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->toolTip(), QStringLiteral("Réinitialiser ") + n);
    }
    // Both the glitch and the outline have an intensity, so a slider named only "Intensité" could
    // mean either.
    EXPECT_FALSE(slider(QStringLiteral("Intensité"))) << "the short label alone is ambiguous";
}

class EffectsPanelResetTest : public EffectsPanelTest {
protected:
    EffectsPanelResetTest()
        : EffectsPanelTest([](Effects& e) {
              e.glitchSize = 0.7;
              e.glitchSplit = 0.2;
              e.brightness = 1.3;
              e.blur = 0.012;
              e.outline = 0.8;
              e.outlineWidth = 12;
              e.outlineFlow = 1.5;
              e.outlineColor = "#FFB347";
              e.glitchRate = 3.5;
          }) {}
};

TEST_F(EffectsPanelResetTest, ARowsResetStoresItsDefaultAndThenGreysOut) {
    struct Case {
        const char* name;
        double Effects::*field;
        double defaultValue;
        QString shown;
    };
    const Case cases[] = {
        {"Taille", &Effects::glitchSize, 0.4, QStringLiteral("40") + nbsp + QLatin1Char('%')},
        {"Séparation RVB", &Effects::glitchSplit, 0.5, QStringLiteral("50") + nbsp + QLatin1Char('%')},
        {"Rythme", &Effects::glitchRate, 8.0, QStringLiteral("8,0/s")},
    };
    EXPECT_FALSE(button(QStringLiteral("Réinitialiser Contraste"))->isEnabled()) << "already at its default";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton* reset = button(QStringLiteral("Réinitialiser ") + QString::fromUtf8(c.name));
        ASSERT_TRUE(reset);
        EXPECT_TRUE(reset->isEnabled());
        click(reset);
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(fieldsSet(changes.back()), 1);
        EXPECT_EQ(effects().*c.field, c.defaultValue);
        EXPECT_EQ(valueOf(slider(QString::fromUtf8(c.name))), c.shown);
        // The button greys out because the callback shows the panel the new surface, where the
        // value now equals the default.
        EXPECT_FALSE(reset->isEnabled());
    }
}

TEST_F(EffectsPanelResetTest, ResetAllStoresTheWholeDefaultRecord) {
    const std::size_t before = changes.size();
    click(button(QStringLiteral("Réinitialiser tout")));
    ASSERT_EQ(changes.size(), before + 1);
    // Fourteen numbers and the colour, all in one patch: a reset of everything is one change for
    // the host, not fifteen.
    EXPECT_EQ(fieldsSet(changes.back()), 15);
    const Effects defaults;
    EXPECT_EQ(changes.back().outlineColor, defaults.outlineColor);
    EXPECT_EQ(effects().glitchSize, 0.4);
    EXPECT_EQ(effects().blur, 0.0);
    EXPECT_EQ(effects().outlineColor, "#3AA6B9");
    // Covers the rows the set-up never touched as well: after the reset none may offer another
    // one.
    for (QPushButton* reset : panel->findChildren<QPushButton*>(QStringLiteral("effect-row__reset"))) {
        EXPECT_FALSE(reset->isEnabled()) << reset->accessibleName().toStdString();
    }
    openOutline();
    // The default colour #3AA6B9 is one of the swatches, so it has to appear pressed again after
    // the reset.
    EXPECT_TRUE(button(QStringLiteral("Couleur du contour : Cyan froid"))->isChecked());
}

TEST_F(EffectsPanelTest, SectionsAreMarkedActiveByTheirOwnEffect) {
    struct Case {
        double glitch, glitchAudio, outline;
        bool glitchActive, outlineActive;
    };
    // GLITCH is marked by its intensity or by its reaction to sound, either one being enough; the
    // outline is marked by its own intensity. IMAGE stays unmarked in every row.
    const Case cases[] = {
        {0, 0, 0, false, false},
        {0, 0.3, 0, true, false}, // the sound alone makes the glitch burst
        {0.2, 0, 0, true, false},
        {0, 0, 0.5, false, true},
        {1, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.glitch << " " << c.glitchAudio << " " << c.outline);
        Surface s = *store.activeSurface();
        s.effects.glitch = c.glitch;
        s.effects.glitchAudio = c.glitchAudio;
        s.effects.outline = c.outline;
        panel->showSurface(std::make_shared<const Surface>(s));
        EXPECT_FALSE(marked(QStringLiteral("IMAGE")));
        EXPECT_EQ(marked(QStringLiteral("GLITCH")), c.glitchActive);
        EXPECT_EQ(marked(QStringLiteral("CONTOUR LUMINEUX")), c.outlineActive);
        EXPECT_EQ(section(QStringLiteral("GLITCH"))->findChild<QLabel*>()->text(), QStringLiteral("actif"));
    }
}

TEST_F(EffectsPanelTest, SectionHeadsOpenAndCloseTheirRows) {
    QPushButton* image = section(QStringLiteral("IMAGE"));
    QPushButton* glitch = section(QStringLiteral("GLITCH"));
    QPushButton* outline = section(QStringLiteral("CONTOUR LUMINEUX"));
    ASSERT_TRUE(image && glitch && outline);
    EXPECT_TRUE(image->isChecked());
    EXPECT_TRUE(glitch->isChecked());
    EXPECT_FALSE(outline->isChecked());
    EXPECT_TRUE(slider(QStringLiteral("Flou"))->isVisible());
    EXPECT_TRUE(slider(QStringLiteral("Rythme"))->isVisible());
    EXPECT_FALSE(slider(QStringLiteral("Épaisseur"))->isVisible());

    // Remembered with two sections open, so that closing one must make the panel shorter.
    const int tall = panel->height();
    click(glitch);
    EXPECT_FALSE(glitch->isChecked());
    EXPECT_FALSE(slider(QStringLiteral("Rythme"))->isVisible());
    EXPECT_LT(panel->height(), tall) << "the panel follows its content";

    click(outline);
    EXPECT_TRUE(outline->isChecked());
    EXPECT_TRUE(slider(QStringLiteral("Épaisseur"))->isVisible());
    EXPECT_TRUE(button(QStringLiteral("Couleur du contour : Ambre"))->isVisible());
    // The window is 900 high and the panel may take at most 70 % of it, 630, even with another
    // section opened.
    EXPECT_LE(panel->height(), static_cast<int>(900 * 0.7));
    EXPECT_TRUE(changes.empty()) << "opening a section changes no setting";

    // The keyboard reaches the heads too.
    glitch->setFocus();
    // Space is the key that presses a focused button in Qt; it reopens the section the mouse
    // closed above.
    QTest::keyClick(glitch, Qt::Key_Space);
    EXPECT_TRUE(glitch->isChecked());
    EXPECT_TRUE(slider(QStringLiteral("Rythme"))->isVisible());
}

class EffectsPanelColourTest : public EffectsPanelTest {
protected:
    // The lower-case form of the "Cyan froid" colour, which the swatches write as #3AA6B9.
    EffectsPanelColourTest() : EffectsPanelTest([](Effects& e) { e.outlineColor = "#3aa6b9"; }) {}
};

TEST_F(EffectsPanelColourTest, TheCurrentSwatchIsPressedAndAClickStoresItsColour) {
    openOutline();
    const auto swatches = panel->findChildren<QPushButton*>(QStringLiteral("effects-swatch"));
    ASSERT_EQ(swatches.size(), 8);
    QPushButton* cyan = button(QStringLiteral("Couleur du contour : Cyan froid"));
    QPushButton* amber = button(QStringLiteral("Couleur du contour : Ambre"));
    ASSERT_TRUE(cyan && amber);
    EXPECT_EQ(amber->toolTip(), QStringLiteral("Ambre"));
    for (QPushButton* s : swatches) {
        EXPECT_EQ(s->isChecked(), s == cyan) << "compared without regard to case: " << s->accessibleName().toStdString();
        // The property must agree with the pressed state for each swatch, so exactly one of the
        // eight is current.
        EXPECT_EQ(s->property("current").toBool(), s == cyan);
    }

    click(amber);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back().outlineColor, std::optional<std::string>("#FFB347"));
    EXPECT_EQ(fieldsSet(changes.back()), 1);
    EXPECT_TRUE(amber->isChecked());
    EXPECT_FALSE(cyan->isChecked());
}

TEST_F(EffectsPanelColourTest, ASwatchRefusedByTheHostStaysUnpressed) {
    // The pressed look follows the stored colour, not the click.
    refuse = true;
    openOutline();
    QPushButton* black = button(QStringLiteral("Couleur du contour : Noir"));
    click(black);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back().outlineColor, std::optional<std::string>("#000000"));
    // A checkable button changes its own state when clicked, so the panel has to set it back to
    // the stored colour.
    EXPECT_FALSE(black->isChecked());
    EXPECT_TRUE(button(QStringLiteral("Couleur du contour : Cyan froid"))->isChecked());
}

// Pressing the slider's handle, then moving the pointer step by step, as a
// user drags it.
TEST_F(EffectsPanelTest, ADraggedSliderStoresEachMoveAndFadesThePanelWhileHeld) {
    QSlider* sl = slider(QStringLiteral("Intensité du glitch"));
    ASSERT_TRUE(sl);
    // Turns null if the panel destroys the slider during the drag, which would take the grip away
    // from the user.
    const QPointer<QSlider> held(sl);
    const int y = sl->height() / 2;
    // The press must land on the handle: one on the groove could move the value itself and upset
    // the count of one change per move.
    const QPoint start(6, y); // the handle, at 0
    QTest::mousePress(sl, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(panel->isAdjusting());
    // The fade exists as an effect on the panel only while the slider is held; the end of the test
    // checks that it is gone.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.28);

    constexpr int kMoves = 8;
    double last = 0.0;
    for (int i = 1; i <= kMoves; ++i) {
        QTest::mouseMove(sl, start + QPoint(i * 20, 0));
        // Checked straight after each move, so a change that came late, or two for one move, fails
        // at the step where it happens.
        ASSERT_EQ(changes.size(), static_cast<std::size_t>(i)) << "one change per move";
        ASSERT_TRUE(changes.back().glitch);
        // The pointer goes 20 px further right each time, so the stored value has to grow with
        // every move.
        EXPECT_GT(*changes.back().glitch, last);
        last = *changes.back().glitch;
        EXPECT_EQ(effects().glitch, last);
        EXPECT_EQ(slider(QStringLiteral("Intensité du glitch")), held.data()) << "the held slider is never rebuilt";
        EXPECT_TRUE(held->isSliderDown());
        EXPECT_EQ(valueOf(held), fmt::percent(last * 100));
    }
    EXPECT_TRUE(panel->isAdjusting());
    QTest::mouseRelease(sl, Qt::LeftButton, Qt::NoModifier, start + QPoint(kMoves * 20, 0));
    EXPECT_FALSE(panel->isAdjusting());
    EXPECT_FALSE(panel->graphicsEffect());
    // Still eight: releasing the handle where it already stands stores nothing more.
    EXPECT_EQ(changes.size(), static_cast<std::size_t>(kMoves));
    EXPECT_TRUE(marked(QStringLiteral("GLITCH")));
}

TEST_F(EffectsPanelTest, DraggedFarLeftTheHeadKeepsFortyPixelsInTheWindow) {
    auto* head = panel->findChild<QWidget*>(QStringLiteral("effects-panel__head"));
    ASSERT_TRUE(head);
    const QPoint grip(60, head->height() / 2);
    QTest::mousePress(head, Qt::LeftButton, Qt::NoModifier, grip);
    // Far beyond the window's left edge, so the limit decides where the panel stops, not the
    // pointer.
    QTest::mouseMove(head, grip - QPoint(3000, 0));
    QTest::mouseRelease(head, Qt::LeftButton, Qt::NoModifier, grip - QPoint(3000, 0));
    // With a width of 320 the panel stops at x = -280, which leaves its last 40 px inside the
    // window, the part that can still be gripped.
    EXPECT_EQ(panel->x(), 40 - 320);
    EXPECT_EQ(panel->geometry().right() + 1, 40);
    // The drag was purely horizontal, so the height at which the panel opened is kept.
    EXPECT_EQ(panel->y(), 46);
    // It stays there when the content changes height.
    click(section(QStringLiteral("GLITCH")));
    // Closing a section shortens the panel, and that resize must not move it back to its opening
    // place.
    EXPECT_EQ(panel->x(), 40 - 320);
}

} // namespace
