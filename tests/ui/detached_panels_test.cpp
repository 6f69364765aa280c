// Detached panel windows: the messages between the main window and a panel
// window, the window that waits for the main window, and the panels running
// in their own windows beside the main window.

#include "window_fixture.hpp"

#include "host/panel_bus.hpp"
#include "ui/detached/detached_panels.hpp"
#include "ui/detached/panel_messages.hpp"
#include "ui/detached/panel_window.hpp"
#include "ui/panels/effects_panel.hpp"
#include "fractal/fractal_registry.hpp"
#include "ui/panels/fractal_panel.hpp"
#include "ui/panels/generator_source.hpp"
#include "ui/panels/mask_panel.hpp"
#include "ui/panels/settings_panels.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::testing {
namespace {

// ---- messages ----------------------------------------------------------------

TEST(PanelMessages, KindsNameTheirWindows) {
    // Each row ties one panel kind to its three strings: the name that travels in messages, the
    // window's label, by which an open window is found again, and its title.
    struct Case {
        PanelKind kind;
        const char* name;
        const char* label;
        const char* title;
    };
    // The titles hold accented letters as UTF-8 bytes, so the loop decodes them with fromUtf8;
    // read as Latin-1, "é" would become two characters and the comparison would fail.
    const Case cases[] = {
        {PanelKind::Effects, "effects", "panel-effects", "Réglages image - Velmora"},
        {PanelKind::Fractal, "fractal", "panel-fractal", "Fractale - Velmora"},
        {PanelKind::Mask, "mask", "panel-mask", "Masque - Velmora"},
    };
    // The name is checked in both directions, so a kind that is written under one name and read
    // under another fails here.
    for (const Case& c : cases) {
        EXPECT_EQ(panelKindName(c.kind), QString::fromUtf8(c.name));
        EXPECT_EQ(panelKindFromName(QString::fromUtf8(c.name)), c.kind);
        EXPECT_EQ(panelWindowLabel(c.kind), QString::fromUtf8(c.label));
        EXPECT_EQ(panelWindowTitle(c.kind), QString::fromUtf8(c.title));
    }
    // A name no kind has must give an empty result, not fall back to one of the real kinds.
    EXPECT_FALSE(panelKindFromName(QStringLiteral("camera")));
}

// Sends one surface to JSON and back, then compares the fields. Source and mask are pointers to
// const objects, so each is built whole first and then wrapped; the checks look at their contents,
// not at pointer identity.
TEST(PanelMessages, SurfaceTravelsWhole) {
    Surface s = newSurface("s1", "Façade", true, fullFramePoints());
    s.points.p2 = {0.8, 0.9};
    s.opacity = 0.4;
    s.effects.glitch = 0.3;
    // Of this mask, two things are compared after the trip: that there is one, and the last field,
    // invert, which is set to true here.
    s.mask = std::make_shared<const SurfaceMask>(SurfaceMask{MaskKind::Shape, "", "", CircleShape{0.4, 0.5, 0.2}, 0.01, true});
    FractalParams params = generatorDefaultParams("julia");
    params.layerB = "tunnel";
    // The second pattern and this value map are both covered by the single comparison of the whole
    // parameter record below.
    params.values = {{"iterations", 80.0}};
    s.source = std::make_shared<const SurfaceSource>(fractalSource("julia", params));
    const SurfacePtr back = surfaceFromJson(surfaceToJson(s));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, "s1");
    EXPECT_EQ(back->name, "Façade");
    EXPECT_EQ(back->points, s.points);
    // An exact comparison of doubles: 0.4 must come back as the same number, so the JSON form may
    // not round it.
    EXPECT_EQ(back->opacity, 0.4);
    EXPECT_EQ(back->effects.glitch, 0.3);
    ASSERT_NE(back->mask, nullptr);
    EXPECT_TRUE(back->mask->invert);
    EXPECT_EQ(back->source->fractalId, "julia");
    EXPECT_EQ(back->source->params, params);
    // An object without any field gives null, not a surface filled with defaults, so a receiver
    // can tell a bad message from a real surface.
    EXPECT_EQ(surfaceFromJson(QJsonObject{}), nullptr);
}

// A change holds optional fields, and the unset ones carry meaning: they must arrive unset. The
// test therefore checks what is absent as well as what is present, for effects, for a generator
// change and for mask requests.
TEST(PanelMessages, ChangesTravelAsTheyWereMade) {
    EffectsPatch effects;
    effects.blur = 0.25;
    effects.outlineColor = "#ff0000";
    const EffectsPatch e = effectsPatchFromJson(effectsPatchToJson(effects));
    EXPECT_EQ(e.blur, 0.25);
    EXPECT_EQ(e.outlineColor, "#ff0000");
    // Brightness was never set. If it came back with a value, applying the patch would overwrite a
    // setting the user did not touch.
    EXPECT_FALSE(e.brightness);

    // A cleared value is not-a-number in the change and null on the way.
    action::SetSurfaceFractal change;
    change.fractalId = "rain";
    // An ordinary value stands beside the cleared one, so the test also shows that clearing one
    // entry leaves its neighbour intact.
    change.values = ParamValues{{"iterations", std::numeric_limits<double>::quiet_NaN()}, {"bailout", 20.0}};
    FractalParamsPatch p;
    p.zoom = 2.5;
    // The field is an optional within an optional and has three states: outer empty leaves the
    // pattern alone, outer set with inner empty removes it, both set names a pattern. The typed
    // empty optional sets the outer one; assigning std::nullopt would empty it and lose the
    // removal.
    p.layerB = std::optional<std::string>(); // remove the second pattern
    p.triggerEvery = 8;
    change.params = p;
    change.coalesce = true;
    const action::SetSurfaceFractal f = fractalChangeFromJson(fractalChangeToJson(change));
    EXPECT_EQ(f.fractalId, "rain");
    ASSERT_TRUE(f.values);
    // The key must still be there, or at() throws. isnan is needed because not-a-number is unequal
    // even to itself, so EXPECT_EQ could not succeed.
    EXPECT_TRUE(std::isnan(f.values->at("iterations")));
    EXPECT_EQ(f.values->at("bailout"), 20.0);
    ASSERT_TRUE(f.params);
    EXPECT_EQ(f.params->zoom, 2.5);
    // The outer optional is present and the inner one empty, which together read as "remove".
    ASSERT_TRUE(f.params->layerB);
    EXPECT_FALSE(*f.params->layerB);
    EXPECT_EQ(f.params->triggerEvery, 8);
    EXPECT_FALSE(f.params->paletteId);
    EXPECT_TRUE(f.coalesce);
    // Without the field, the second pattern is left alone.
    change.params->layerB.reset();
    EXPECT_FALSE(fractalChangeFromJson(fractalChangeToJson(change)).params->layerB);

    // Members are filled in order and those left out keep their defaults. That is why the Radius,
    // Feather and Invert rows spell out a Circle they do not use: it is the only way to reach the
    // value and the flag behind it.
    const MaskRequest requests[] = {
        {MaskRequest::Kind::Toggle},
        {MaskRequest::Kind::ShapeKind, ShapeKind::Polygon},
        {MaskRequest::Kind::Radius, ShapeKind::Circle, 0.33},
        {MaskRequest::Kind::Feather, ShapeKind::Circle, 0.01},
        {MaskRequest::Kind::Invert, ShapeKind::Circle, 0, true},
        {MaskRequest::Kind::ImportFile},
        {MaskRequest::Kind::ClearFile},
    };
    for (const MaskRequest& r : requests) {
        const auto back = maskRequestFromJson(maskRequestToJson(r));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->kind, r.kind);
        // Only a ShapeKind request is expected to bring its shape back; for the others the field
        // reads Circle. The second row returns Polygon, while the Radius row returns Circle with
        // the value 0.33.
        EXPECT_EQ(back->shapeKind, r.kind == MaskRequest::Kind::ShapeKind ? r.shapeKind : ShapeKind::Circle);
        EXPECT_EQ(back->value, r.value);
        EXPECT_EQ(back->invert, r.invert);
    }
    // An unknown action gives an empty result, so it cannot be mistaken for one of the real
    // requests.
    EXPECT_FALSE(maskRequestFromJson(QJsonObject{{QStringLiteral("action"), QStringLiteral("explode")}}));
}

// ---- a window waiting for the main window --------------------------------------

int countWindows(const QString& label) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Top-level widgets of other types give null here and are skipped. Windows already closing
        // are left out too, since a widget stays in this list until it is destroyed.
        auto* p = qobject_cast<PanelWindow*>(w);
        if (p && p->objectName() == label && !p->isClosing()) ++n;
    }
    return n;
}

// Plays the start in the awkward order: the panel window exists first and keeps asking, and the
// main window's side appears later. It then checks that the side that came late takes over the
// waiting window, sends it the state, and that the asking ends.
TEST(PanelWindowAlone, WaitsAndAsksUntilTheMainWindowListens) {
    uiApp();
    PanelBus bus;
    // The spy is attached before the window is created, so the very first request is recorded too.
    QSignalSpy sent(&bus, &PanelBus::message);
    auto* window = new PanelWindow(PanelKind::Effects, bus, nullptr);
    window->show();
    ASSERT_NE(window->waitingText(), nullptr);
    EXPECT_EQ(window->waitingText()->text(), QStringLiteral("Connexion à la fenêtre principale..."));
    EXPECT_EQ(window->waitingText()->objectName(), QStringLiteral("detached-loading"));
    // At once, then every 500 ms.
    EXPECT_TRUE(processUntil([&] { return sent.size() >= 3; }, 5000));
    for (const auto& m : sent) {
        EXPECT_EQ(m.at(0).toString(), panel_event::kReady);
        EXPECT_EQ(m.at(1).toJsonObject().value(QStringLiteral("kind")).toString(), QStringLiteral("effects"));
    }
    EXPECT_FALSE(window->hasState());

    // The main window starts listening: it finds this window by its label
    // instead of opening a second one, and the state arrives.
    QWidget owner;
    // Declared after the bus and the owner it is given, so it is destroyed before them.
    DetachedPanels main(bus, &owner, {});
    Surface s = newSurface("a", "Mur", true, fullFramePoints());
    main.showState(std::make_shared<const Surface>(s), false);
    main.detach(PanelKind::Effects);
    EXPECT_EQ(countWindows(QStringLiteral("panel-effects")), 1);
    EXPECT_EQ(main.window(PanelKind::Effects), window);
    // A waiting window asks again within 500 ms, so 700 ms covers one full interval with some
    // margin.
    ASSERT_TRUE(processUntil([&] { return window->hasState(); }, 700));
    EXPECT_EQ(window->panel()->title(), QStringLiteral("Réglages image - Mur"));
    const auto asked = sent.size();
    // Waits longer than one asking interval. If the timer were still running, at least one more
    // request would be recorded in this time.
    QTest::qWait(PanelWindow::kPingMs + 200);
    int readies = 0;
    // Only requests are counted, starting from the messages already seen, because other messages
    // may still pass over the bus.
    for (auto i = asked; i < sent.size(); ++i) readies += sent.at(i).at(0).toString() == panel_event::kReady ? 1 : 0;
    EXPECT_EQ(readies, 0) << "the asking stops with the first state";
    window->close();
    EXPECT_TRUE(processUntil([&] { return !main.isDetached(PanelKind::Effects); }));
}

// ---- the panels in their own windows beside the main window ---------------------

QStringList accessibleNames(QWidget& root) {
    QStringList names;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        // Each entry joins class and name, so a slider and a button with the same name stay
        // distinct. isHidden is true only for a widget hidden itself, so controls inside a hidden
        // parent are still listed. The sort makes the result independent of creation order.
        if (!w->accessibleName().isEmpty() && !w->isHidden()) names << w->metaObject()->className() + QStringLiteral(":") + w->accessibleName();
    }
    names.sort();
    return names;
}

// Runs the main window with two surfaces: "a", called Fond, and "b", called Mur, which is active
// at the start. Tests call detach() to get a window that already has its state, then change the
// store or the window and poll for the effect.
class DetachedTest : public WindowFixture {
protected:
    DetachedTest() : WindowFixture(twoSurfaces(), {1280, 800}) {}
    ~DetachedTest() override {
        // Deletes the panel windows still open while the main window exists: this body runs before
        // the base fixture is torn down. A kind without a window gives null and is skipped.
        for (PanelKind kind : kPanelKinds) {
            if (PanelWindow* w = panels().detached().window(kind)) delete w;
        }
    }

    SettingsPanels& panels() { return window.settingsPanels(); }
    PanelWindow* detachedWindow(SettingsPanels::Kind kind) {
        // Translates between the two enums. Mask is the last branch, so a kind added later would
        // end up there unless it gets a branch of its own.
        const PanelKind k = kind == SettingsPanels::Kind::Effects ? PanelKind::Effects
                            : kind == SettingsPanels::Kind::Fractal ? PanelKind::Fractal
                                                                     : PanelKind::Mask;
        return panels().detached().window(k);
    }
    // Opens the panel, then presses its detach button.
    PanelWindow* detach(SettingsPanels::Kind kind) {
        panels().open(kind);
        // The three panels have different types, and a conditional expression needs a common one,
        // hence the casts to the shared base.
        FloatingPanel& docked = kind == SettingsPanels::Kind::Effects   ? static_cast<FloatingPanel&>(panels().effects())
                                : kind == SettingsPanels::Kind::Fractal ? static_cast<FloatingPanel&>(panels().fractal())
                                                                         : static_cast<FloatingPanel&>(panels().mask());
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer. The failure is recorded here, null is returned, and the callers stop with their
        // own ASSERT_NE.
        EXPECT_NE(docked.detachButton(), nullptr);
        if (!docked.detachButton()) return nullptr;
        QTest::mouseClick(docked.detachButton(), Qt::LeftButton);
        PanelWindow* w = detachedWindow(kind);
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(processUntil([&] { return w->hasState(); }, 2000));
        }
        EXPECT_FALSE(docked.isVisible()) << "the docked form gives way to the window";
        return w;
    }
};

TEST_F(DetachedTest, DetachingOpensOneWindowOwnedByTheMainWindow) {
    PanelWindow* w = detach(SettingsPanels::Kind::Effects);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QStringLiteral("panel-effects"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Réglages image - Velmora"));
    EXPECT_EQ(w->size(), PanelWindow::kSize);
    EXPECT_EQ(w->minimumSize(), PanelWindow::kMinimumSize);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), &window) << "above the main window, closed with it";
    // Detached still counts as open: both states hold at once, although the docked form is hidden.
    EXPECT_TRUE(panels().isOpen(SettingsPanels::Kind::Effects));
    EXPECT_TRUE(panels().isDetached(SettingsPanels::Kind::Effects));
    EXPECT_EQ(w->panel()->title(), QStringLiteral("Réglages image - Mur"));
    // Detaching again focuses the same window.
    panels().detach(SettingsPanels::Kind::Effects);
    EXPECT_EQ(detachedWindow(SettingsPanels::Kind::Effects), w);
    EXPECT_EQ(countWindows(QStringLiteral("panel-effects")), 1);
    // Opening from the scene list brings the window forward, not a docked copy.
    window.openEffects();
    EXPECT_FALSE(panels().effects().isVisible());
    EXPECT_EQ(countWindows(QStringLiteral("panel-effects")), 1);
}

TEST_F(DetachedTest, TheDetachedPanelFollowsTheMainWindowAtOnce) {
    PanelWindow* w = detach(SettingsPanels::Kind::Effects);
    ASSERT_NE(w, nullptr);
    // Mur, surface "b", was active, so the title has to change from Mur to Fond.
    store.dispatch(action::SetActiveSurface{std::string("a")});
    EXPECT_TRUE(processUntil([&] { return w->panel()->title() == QStringLiteral("Réglages image - Fond"); }, 1000));
    // Without surfaces there is no active one: the empty state.
    store.dispatch(action::RemoveSurface{"a"});
    store.dispatch(action::RemoveSurface{"b"});
    // Checks the store first, so that a failure tells a store that kept a surface from a window
    // that missed the news.
    ASSERT_EQ(store.activeSurface(), nullptr);
    EXPECT_TRUE(processUntil([&] { return w->panel()->title() == QStringLiteral("Réglages image - aucune surface"); }, 1000))
        << w->panel()->title().toStdString();
}

// A change made in the detached window is one undo step in the main window,
// as from the docked panel.
TEST_F(DetachedTest, AChangeInTheDetachedWindowIsOneUndoStep) {
    PanelWindow* w = detach(SettingsPanels::Kind::Effects);
    ASSERT_NE(w, nullptr);
    auto* slider = named<QSlider>(*w, QStringLiteral("Flou"));
    ASSERT_NE(slider, nullptr);
    // Counted after detaching, so only steps added by the key press can make up the difference.
    const std::size_t before = steps();
    slider->setFocus();
    // One press moves the slider by one page step, a single change of value, which must become
    // exactly one undo step.
    QTest::keyClick(slider, Qt::Key_PageUp);
    ASSERT_TRUE(processUntil([&] { return steps() == before + 1; }, 1000));
    EXPECT_GT(store.activeSurface()->effects.blur, 0.0);
    EXPECT_EQ(store.activeSurface()->id, "b");
}

TEST_F(DetachedTest, DetachedAndDockedPanelsNameTheirControlsAlike) {
    panels().open(SettingsPanels::Kind::Mask);
    // Taken while the panel is still docked and open; detaching hides that form.
    const QStringList docked = accessibleNames(panels().mask());
    PanelWindow* w = detach(SettingsPanels::Kind::Mask);
    ASSERT_NE(w, nullptr);
    QStringList detached = accessibleNames(*w->panel());
    // Only the docked form offers to detach.
    QStringList withoutDetach = docked.filter(QStringLiteral("Détacher"), Qt::CaseInsensitive);
    QStringList expected = docked;
    // Removing entries keeps the order, so two sorted lists are compared and the first difference
    // is a real one.
    for (const QString& s : withoutDetach) expected.removeAll(s);
    EXPECT_EQ(detached, expected);
}

TEST_F(DetachedTest, ProjectionClosesTheDetachedImageAndGeneratorWindows) {
    PanelWindow* effects = detach(SettingsPanels::Kind::Effects);
    SurfaceSource tunnel = defaultGeneratorSource();
    tunnel.fractalId = "tunnel";
    tunnel.params = generatorDefaultParams("tunnel");
    // Surface "b" is active, so the generator panel opened next shows a surface that already is a
    // generator.
    store.dispatch(action::SetSurfaceSource{"b", tunnel});
    PanelWindow* fractal = detach(SettingsPanels::Kind::Fractal);
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(fractal, nullptr);
    // These pointers turn null when the windows are destroyed, so the wait below can watch for
    // destruction without touching a dead object.
    QPointer<PanelWindow> e(effects), f(fractal);
    store.dispatch(action::SetEditMode{false});
    EXPECT_TRUE(processUntil([&] { return !e && !f; }, 2000));
    EXPECT_FALSE(panels().isOpen(SettingsPanels::Kind::Effects));
    EXPECT_FALSE(panels().isOpen(SettingsPanels::Kind::Fractal));
    EXPECT_FALSE(panels().effects().isVisible());
}

TEST_F(DetachedTest, ClosingTheWindowClosesThePanel) {
    PanelWindow* w = detach(SettingsPanels::Kind::Mask);
    ASSERT_NE(w, nullptr);
    QPointer<PanelWindow> guard(w);
    w->close(); // the title bar's close button
    ASSERT_TRUE(processUntil([&] { return !guard; }, 2000));
    EXPECT_FALSE(panels().isOpen(SettingsPanels::Kind::Mask));
    EXPECT_FALSE(panels().isDetached(SettingsPanels::Kind::Mask));
    EXPECT_FALSE(panels().mask().isVisible()) << "no docked panel comes back";
    // Its own close button does the same.
    PanelWindow* again = detach(SettingsPanels::Kind::Mask);
    ASSERT_NE(again, nullptr);
    QPointer<PanelWindow> second(again);
    // The button belongs to the panel inside the window, yet the whole window has to go, as with
    // the title bar's button.
    QTest::mouseClick(again->panel()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return !second; }, 2000));
    EXPECT_FALSE(panels().isOpen(SettingsPanels::Kind::Mask));
}

TEST_F(DetachedTest, TheDetachedGeneratorPanelTurnsTheSurfaceIntoAGenerator) {
    PanelWindow* w = detach(SettingsPanels::Kind::Fractal);
    ASSERT_NE(w, nullptr);
    auto* convert = named<QAbstractButton>(*w, QStringLiteral("Transformer en fractale"));
    ASSERT_NE(convert, nullptr);
    QTest::mouseClick(convert, Qt::LeftButton);
    // The click travels to the main window as a message, so the store is polled rather than read
    // straight away.
    ASSERT_TRUE(processUntil([&] { return store.activeSurface()->source->kind == SourceKind::Fractal; }, 2000));
    // No generator was chosen, so the surface gets the first one of the catalogue.
    EXPECT_EQ(store.activeSurface()->source->fractalId, generatorCatalogue().front().id);
    EXPECT_TRUE(panels().isDetached(SettingsPanels::Kind::Fractal)) << "the detached panel stays where it is";
}

} // namespace
} // namespace velmora::testing
