/*
 * Drives the protected zone list and the surface mask panel with real mouse, key and wheel events,
 * and checks what reaches the scene. Both fixtures close the same loop: a widget reports or
 * dispatches a change, the store makes a new state, and a subscription shows that state in the
 * widget again. The tests therefore read the stored record and the control, and use the length of
 * the undo history to prove that an action made one step or none. Between the two, a table checks
 * what each mask request makes of a mask without any panel. The application must exist before the
 * first widget, which the order of the fixture members ensures.
 */
#include "slider_handle.hpp"
#include "ui_test_support.hpp"

#include "geometry/shape_geometry.hpp"
#include "scene/scene_store.hpp"
#include "ui/confirm_dialog.hpp"
#include "ui/panels/mask_panel.hpp"
#include "ui/panels/mask_requests.hpp"
#include "ui/panels/mask_slider_row.hpp"
#include "ui/panels/shape_kind_buttons.hpp"
#include "ui/panels/zone_editor.hpp"
#include "ui/panels/zone_list.hpp"
#include "ui/panels/zone_row.hpp"
#include "ui/region_guard.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The percent labels hold a no-break space between number and sign. Written as a code, it cannot
// be mistaken for an ordinary space in the expected texts.
const QString kNbsp(QChar(0x00A0));

ExclusionZone zone(std::string id, std::string name, MaskShape shape, bool enabled = true, bool locked = false) {
    ExclusionZone z = newZone(std::move(id), std::move(name));
    z.shape = std::move(shape);
    z.enabled = enabled;
    z.locked = locked;
    return z;
}

// The active id is stored as given, and nullopt leaves the scene without a selected zone.
Scene zoneScene(const std::vector<ExclusionZone>& zones, std::optional<std::string> active) {
    Scene scene;
    for (const auto& z : zones) scene.masks.push_back(std::make_shared<const ExclusionZone>(z));
    scene.activeMaskId = std::move(active);
    return scene;
}

PolygonShape pentagon() {
    return {{{0.5, 0.2}, {0.8, 0.4}, {0.7, 0.8}, {0.3, 0.8}, {0.2, 0.4}}};
}

// Made through the real conversion, which turns a circle into a curve of four anchors; the hint
// test relies on that count.
BezierShape fourAnchors() { return std::get<BezierShape>(convertShape(CircleShape{0.5, 0.5, 0.2}, ShapeKind::Bezier)); }

// A fatal assertion here leaves only this helper, and the calling test goes on. The tolerance
// absorbs rounding, as corners are computed from a centre and a radius.
void expectPoints(const MaskShape& shape, const std::vector<Point>& expected) {
    const auto* polygon = std::get_if<PolygonShape>(&shape);
    ASSERT_TRUE(polygon);
    ASSERT_EQ(polygon->points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(polygon->points[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(polygon->points[i].y, expected[i].y, 1e-12) << i;
    }
}


// The zones section in a side panel of the real width, refreshed after every
// state change as the window does.
class ZoneListTest : public ::testing::Test {
protected:
    // The default scene opposes two zones: "a" is a circle, enabled, unlocked and selected, "b" a
    // rectangle, disabled and locked. Most tests depend on these names and states.
    explicit ZoneListTest(Scene scene = zoneScene({zone("a", "Issue", CircleShape{0.5, 0.5, 0.3}),
                                                   zone("b", "Extincteur", RectShape{0.3, 0.3, 0.2, 0.2, 0.0}, false, true)},
                                                  "a"))
        : app((uiApp(), 0)), store(std::move(scene)), confirm(&host),
          list(store,
               {[this] { ++added; },
                [this](const std::string& id, const QString& name) { notes << QStringLiteral("off %1 %2").arg(QString::fromStdString(id), name); },
                [this](const std::string& id) { notes << QStringLiteral("on %1").arg(QString::fromStdString(id)); },
                [this](ConfirmRequest request) { confirm.ask(std::move(request)); }},
               &host) {
        host.resize(304, 760);
        list.setGeometry(0, 0, 304, 700);
        // The subscription only covers later changes. The tests read the rows right after
        // construction, so the list fills itself from the store it is given.
        store.subscribe([this](const AppState&, const AppState& after) { list.showScene(*after.scene); });
        host.show();
        host.activateWindow();
        // Keyboard focus is only dependable in an active window. The check is a non-fatal one
        // because a constructor cannot hold a fatal assertion.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Length of the undo history. Tests compare it before and after an action, since an action
    // that changes nothing must not leave an empty step.
    std::size_t steps() const { return store.state().history.past.size(); }
    // Reads the record from the store and not from a widget, so it proves what was saved. Call it
    // again after a dispatch instead of keeping the reference, because a change puts a new record
    // in the scene. An unknown id throws, which fails the test with a clear message.
    const ExclusionZone& stored(const std::string& id) const {
        for (const auto& z : store.scene()->masks)
            if (z->id == id) return *z;
        throw std::runtime_error("no zone " + id);
    }
    // Searches the whole subtree by object name and type, and gives null when either does not
    // match. Renaming a widget's object name therefore breaks these tests.
    template <class T> T* in(QWidget* parent, const char* name) { return parent->findChild<T*>(QString::fromLatin1(name)); }
    QPushButton* footer(const char* name) { return in<QPushButton>(&list, name); }
    QToolButton* kindButton(ShapeKind k) { return list.editor()->kinds()->button(k); }
    // Sends the events a pointer makes in a double click: press, release, double click, release.
    // The result is the row's name field, or null if the renaming did not start.
    NameField* startRenaming(const std::string& id) {
        QWidget* name = in<QWidget>(list.row(id), "scene-row__name");
        const QPoint at = name->rect().center();
        QTest::mousePress(name, Qt::LeftButton, {}, at);
        QTest::mouseRelease(name, Qt::LeftButton, {}, at);
        QTest::mouseDClick(name, Qt::LeftButton, {}, at);
        QTest::mouseRelease(name, Qt::LeftButton, {}, at);
        return list.row(id)->nameField();
    }

    // Members are built in the order of declaration. This one comes first so that uiApp() runs
    // before the host widget exists, and the list comes last because it uses the store, the dialog
    // and the host. It is also destroyed first, before the host that contains it.
    int app;
    QWidget host;
    SceneStore store;
    ConfirmDialog confirm;
    int added = 0;
    // Log of the two window callbacks in the order they came: "off" with id and name, "on" with
    // the id alone.
    QStringList notes;
    ZoneList list;
};

} // namespace

// ---- rows ----

TEST_F(ZoneListTest, RowsShowNameKindAndSwitches) {
    ZoneRow* on = list.row("a");
    ZoneRow* off = list.row("b");
    ASSERT_TRUE(on && off);
    // Selected and disabled are two independent properties of a row; here the two rows show one of
    // each.
    EXPECT_TRUE(on->property("active").toBool());
    EXPECT_FALSE(on->property("disabled").toBool());
    EXPECT_FALSE(off->property("active").toBool());
    EXPECT_TRUE(off->property("disabled").toBool());

    EXPECT_EQ(in<QLabel>(on, "scene-row__meta")->text(), QStringLiteral("cercle"));
    EXPECT_EQ(in<QLabel>(off, "scene-row__meta")->text(), QStringLiteral("carré · désactivée"));
    EXPECT_FALSE(in<QLabel>(on, "scene-row__name")->font().strikeOut());
    EXPECT_TRUE(in<QLabel>(off, "scene-row__name")->font().strikeOut());

    struct Expect {
        ZoneRow* row;
        const char* button;
        const char* name;
        const char* title;
        bool pressed;
    };
    // The accessible name says what a click would do, so it changes with the state, while the
    // checked state says what is the case now. Row "b" is locked and so offers to unlock.
    const Expect cases[] = {
        {on, "scene-row__enabled", "Désactiver la zone protégée", "Zone protégée active : cliquer pour la désactiver", true},
        {off, "scene-row__enabled", "Activer la zone protégée", "Zone protégée désactivée : cliquer pour l'activer", false},
        {on, "scene-row__locked", "Verrouiller", "Verrouiller la zone protégée (sa forme ne bouge plus)", false},
        {off, "scene-row__locked", "Déverrouiller", "Déverrouiller la zone protégée", true},
    };
    for (const Expect& c : cases) {
        auto* b = in<QPushButton>(c.row, c.button);
        ASSERT_TRUE(b) << c.button;
        EXPECT_EQ(b->accessibleName(), QString::fromUtf8(c.name));
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.title));
        EXPECT_EQ(b->isChecked(), c.pressed) << c.name;
    }
}

TEST_F(ZoneListTest, ClickEnterAndSpaceSelectTheZone) {
    QTest::mouseClick(list.row("b"), Qt::LeftButton);
    EXPECT_EQ(store.scene()->activeMaskId, std::optional<std::string>("b"));
    EXPECT_TRUE(list.row("b")->property("active").toBool());
    EXPECT_FALSE(list.row("a")->property("active").toBool());
    EXPECT_EQ(list.editor()->findChild<QLabel*>(QStringLiteral("mask-editor__title"))->text(), QStringLiteral("FORME - Extincteur"));

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // Clearing the selection first makes the key responsible for the result. It also shows
        // that the editor hides when no zone is selected and comes back with the next one.
        store.dispatch(action::SetActiveMask{std::nullopt});
        EXPECT_FALSE(list.editor()->isVisible());
        ZoneRow* row = list.row("a");
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, key);
        EXPECT_EQ(store.scene()->activeMaskId, std::optional<std::string>("a")) << key;
        EXPECT_TRUE(list.editor()->isVisible());
    }
}

TEST_F(ZoneListTest, SwitchingAZoneOffAndOnNotesTheWindow) {
    auto* button = in<QPushButton>(list.row("a"), "scene-row__enabled");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(stored("a").enabled);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Activer la zone protégée"));
    EXPECT_EQ(in<QLabel>(list.row("a"), "scene-row__meta")->text(), QStringLiteral("cercle · désactivée"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(stored("a").enabled);
    // Two clicks, two notes in order: the window hears of both directions of the switch.
    EXPECT_EQ(notes, (QStringList{QStringLiteral("off a Issue"), QStringLiteral("on a")}));
    // The switch is a button of its own: the row under it is not selected.
    EXPECT_EQ(store.scene()->activeMaskId, std::optional<std::string>("a"));
    // The real proof is on "b", which is not selected: its switch works and "a" remains the active
    // zone.
    QTest::mouseClick(in<QPushButton>(list.row("b"), "scene-row__enabled"), Qt::LeftButton);
    EXPECT_EQ(store.scene()->activeMaskId, std::optional<std::string>("a"));
}

TEST_F(ZoneListTest, LockSwitchFollowsTheRecord) {
    auto* lock = in<QPushButton>(list.row("a"), "scene-row__locked");
    QTest::mouseClick(lock, Qt::LeftButton);
    EXPECT_TRUE(stored("a").locked);
    EXPECT_TRUE(lock->isChecked());
    EXPECT_EQ(lock->accessibleName(), QStringLiteral("Déverrouiller"));
    // Undo changes the record without touching the button, so only the refresh can uncheck it. The
    // pointer taken before the undo is still the row's button, which means the refresh kept it.
    store.dispatch(action::Undo{});
    EXPECT_FALSE(lock->isChecked());
}

// ---- renaming ----

TEST_F(ZoneListTest, RenamingCommitsOnlyAChangedTrimmedName) {
    struct Case {
        QString typed;
        std::string stored;
        bool step;
    };
    // The cases build on one another. The first one changes "Issue" into "Sortie est"; the two
    // others start from that name and must leave both name and history alone.
    const Case cases[] = {
        {QStringLiteral("  Sortie est  "), "Sortie est", true},
        {QStringLiteral("   "), "Sortie est", false},
        {QStringLiteral("Sortie est"), "Sortie est", false},
    };
    for (const Case& c : cases) {
        const std::size_t before = steps();
        NameField* field = startRenaming("a");
        ASSERT_TRUE(field);
        EXPECT_EQ(field->accessibleName(), QStringLiteral("Nouveau nom"));
        // The old name is selected as a whole, so the typed characters replace it instead of being
        // added to it.
        EXPECT_EQ(field->selectedText(), QString::fromStdString(stored("a").name));
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(stored("a").name, c.stored) << c.typed.toStdString();
        EXPECT_EQ(steps(), before + (c.step ? 1 : 0)) << c.typed.toStdString();
        // The field may outlive the end of the renaming until events are processed. Waiting for it
        // to go keeps the next round from meeting the old field.
        EXPECT_TRUE(processUntil([&] { return !list.row("a")->isRenaming() && list.row("a")->findChildren<NameField*>().isEmpty(); }));
        EXPECT_TRUE(in<QLabel>(list.row("a"), "scene-row__name")->isVisible());
    }
    EXPECT_EQ(in<QLabel>(list.row("a"), "scene-row__name")->text(), QStringLiteral("Sortie est"));
}

TEST_F(ZoneListTest, EscapeOrLeavingTheTabDropsTheTypedName) {
    NameField* field = startRenaming("b");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Perdu"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(stored("b").name, "Extincteur");

    // The same wait as after a commit: the second renaming must begin with a row that holds no old
    // field.
    EXPECT_TRUE(processUntil([&] { return list.row("b")->findChildren<NameField*>().isEmpty(); }));
    field = startRenaming("b");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Perdu aussi"));
    // Hiding the list stands in for leaving the tab. The renaming has to be over at once when it
    // is shown again, and the typed text must not reach the store.
    list.hide();
    list.show();
    EXPECT_FALSE(list.row("b")->isRenaming());
    EXPECT_EQ(stored("b").name, "Extincteur");
    EXPECT_TRUE(processUntil([&] { return list.row("b")->findChildren<NameField*>().isEmpty(); }));
}

// ---- footer ----

TEST_F(ZoneListTest, FooterTitlesAndLimits) {
    EXPECT_EQ(footer("zone-list__add")->toolTip(), QStringLiteral("Nouvelle zone protégée (Ctrl+M)"));
    EXPECT_EQ(footer("zone-list__duplicate")->toolTip(), QStringLiteral("Dupliquer la zone protégée active"));
    EXPECT_EQ(footer("zone-list__remove")->toolTip(), QStringLiteral("Supprimer la zone protégée active"));
    // The button only calls back; creating the zone is left to the owner, so the scene still has
    // two zones here.
    QTest::mouseClick(footer("zone-list__add"), Qt::LeftButton);
    EXPECT_EQ(added, 1);

    // Duplicate and remove act on the selected zone and need one. Add does not, and stays
    // available.
    store.dispatch(action::SetActiveMask{std::nullopt});
    EXPECT_TRUE(footer("zone-list__add")->isEnabled());
    EXPECT_FALSE(footer("zone-list__duplicate")->isEnabled());
    EXPECT_FALSE(footer("zone-list__remove")->isEnabled());

    // Six more zones on top of the first two reach the limit of eight. Both buttons that would add
    // a ninth are then disabled and give the reason in their tooltip, while remove still works.
    for (int i = 2; i < 8; ++i) store.dispatch(action::AddMask{newZone("z" + std::to_string(i), defaultZoneName(i))});
    ASSERT_EQ(store.scene()->masks.size(), 8u);
    const QString limit = QStringLiteral("Limite de 8 zones protégées atteinte");
    for (const char* name : {"zone-list__add", "zone-list__duplicate"}) {
        EXPECT_FALSE(footer(name)->isEnabled()) << name;
        EXPECT_EQ(footer(name)->toolTip(), limit) << name;
    }
    EXPECT_TRUE(footer("zone-list__remove")->isEnabled());

    // Going back to seven restores the button and its usual tooltip, so the limit text must not
    // stick.
    store.dispatch(action::RemoveMask{"z7"});
    EXPECT_TRUE(footer("zone-list__add")->isEnabled());
    EXPECT_EQ(footer("zone-list__add")->toolTip(), QStringLiteral("Nouvelle zone protégée (Ctrl+M)"));
    EXPECT_FALSE(list.row("z7"));
}

TEST_F(ZoneListTest, DuplicateCopiesTheActiveZoneMovedAndRenamed) {
    store.dispatch(action::SetActiveMask{"b"});
    QTest::mouseClick(footer("zone-list__duplicate"), Qt::LeftButton);
    ASSERT_EQ(store.scene()->masks.size(), 3u);
    const ExclusionZone& copy = *store.scene()->masks.back();
    EXPECT_EQ(copy.name, "Extincteur copie");
    EXPECT_NE(copy.id, "b");
    EXPECT_EQ(store.scene()->activeMaskId, copy.id);
    const auto& rect = std::get<RectShape>(copy.shape);
    // The copy is moved by 0.04 on both axes, from 0.3 to 0.34, so it does not lie exactly over
    // its model. Size and both switches are copied: the model is disabled and locked, and so is
    // the copy, which becomes the selected zone.
    EXPECT_DOUBLE_EQ(rect.cx, 0.34);
    EXPECT_DOUBLE_EQ(rect.cy, 0.34);
    EXPECT_DOUBLE_EQ(rect.w, 0.2);
    EXPECT_FALSE(copy.enabled);
    EXPECT_TRUE(copy.locked);
    ASSERT_TRUE(list.row(copy.id));
    EXPECT_TRUE(list.row(copy.id)->property("active").toBool());
}

TEST_F(ZoneListTest, DeleteAsksFirst) {
    // The first round cancels and must leave both zones, the second confirms and leaves one. The
    // order matters, since both rounds ask about "Issue".
    for (const bool confirmed : {false, true}) {
        QTest::mouseClick(footer("zone-list__remove"), Qt::LeftButton);
        ASSERT_TRUE(confirm.isPending());
        EXPECT_EQ(in<QLabel>(&confirm, "confirm-dialog__title")->text(), QStringLiteral("Supprimer la zone protégée « Issue » ?"));
        EXPECT_EQ(in<QLabel>(&confirm, "confirm-dialog__message")->text(), QStringLiteral("Ctrl+Z la rétablit."));
        auto* yes = in<QPushButton>(&confirm, "confirm-dialog__confirm");
        EXPECT_EQ(yes->text(), QStringLiteral("Supprimer"));
        EXPECT_TRUE(yes->property("danger").toBool());
        QTest::mouseClick(confirmed ? yes : in<QPushButton>(&confirm, "confirm-dialog__cancel"), Qt::LeftButton);
        EXPECT_EQ(store.scene()->masks.size(), confirmed ? 1u : 2u);
    }
    // The selection does not pass to the remaining zone, so the editor closes and remove is
    // disabled.
    EXPECT_FALSE(store.scene()->activeMaskId);
    EXPECT_FALSE(list.editor()->isVisible());
    EXPECT_FALSE(footer("zone-list__remove")->isEnabled());
}

// ---- zone editor ----

TEST_F(ZoneListTest, KindChangeConvertsAndTheCurrentKindDoesNothing) {
    EXPECT_TRUE(kindButton(ShapeKind::Circle)->isChecked());
    const std::size_t before = steps();
    QTest::mouseClick(kindButton(ShapeKind::Circle), Qt::LeftButton);
    EXPECT_EQ(steps(), before);

    QTest::mouseClick(kindButton(ShapeKind::Polygon), Qt::LeftButton);
    EXPECT_EQ(steps(), before + 1);
    // The circle becomes its bounding square: centre 0.5 with radius 0.3 gives edges at 0.2 and
    // 0.8.
    expectPoints(stored("a").shape, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}});
    EXPECT_TRUE(kindButton(ShapeKind::Polygon)->isChecked());
    EXPECT_FALSE(kindButton(ShapeKind::Circle)->isChecked());
    EXPECT_EQ(in<QLabel>(list.row("a"), "scene-row__meta")->text(), QStringLiteral("polygone"));
    // A polygon has no single radius, so the slider disappears with the change of kind.
    EXPECT_FALSE(list.editor()->radius()->isVisible());
}

TEST_F(ZoneListTest, RadiusSliderResizesSquaresAndCircles) {
    struct Case {
        MaskShape shape;
        Qt::Key key;
        MaskShape expected;
        QString shown;
    };
    // The slider counts in hundredths, so one key step takes 0.30 to 0.31. End stops at 0.7 and
    // Home at 0.02. For a rectangle the value is half the side: Home makes both sides 0.04, even
    // from 0.3 by 0.2, and keeps centre and rotation.
    const Case cases[] = {
        {CircleShape{0.5, 0.5, 0.3}, Qt::Key_Right, CircleShape{0.5, 0.5, 0.31}, QStringLiteral("31") + kNbsp + "%"},
        {CircleShape{0.4, 0.6, 0.3}, Qt::Key_End, CircleShape{0.4, 0.6, 0.7}, QStringLiteral("70") + kNbsp + "%"},
        {RectShape{0.5, 0.5, 0.3, 0.2, 0.5}, Qt::Key_Home, RectShape{0.5, 0.5, 0.04, 0.04, 0.5}, QStringLiteral("2") + kNbsp + "%"},
    };
    for (const Case& c : cases) {
        store.dispatch(action::SetMaskShape{"a", c.shape});
        QSlider* slider = list.editor()->radius()->slider();
        ASSERT_TRUE(slider->isVisible());
        slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(slider, c.key);
        EXPECT_EQ(stored("a").shape, c.expected) << c.shown.toStdString();
        EXPECT_EQ(list.editor()->radius()->valueLabel()->text(), c.shown);
    }
}

// The tab scrolls with the wheel: crossing "Rayon" on the way leaves the
// protected zone as it is; once the slider has the focus the wheel moves it.
TEST_F(ZoneListTest, TheWheelResizesAZoneOnlyFromAFocusedSlider) {
    QSlider* slider = list.editor()->radius()->slider();
    ASSERT_TRUE(slider->isVisible());
    ASSERT_FALSE(slider->hasFocus());
    const std::size_t before = steps();
    // 120 is one notch of an ordinary wheel. Five of them would move the slider clearly if it
    // reacted without the focus.
    for (int notch = 0; notch < 5; ++notch) turnWheel(slider, 120);
    EXPECT_EQ(stored("a").shape, MaskShape(CircleShape{0.5, 0.5, 0.3}));
    EXPECT_EQ(slider->value(), 30);
    EXPECT_EQ(steps(), before);

    slider->setFocus(Qt::TabFocusReason);
    turnWheel(slider, 120);
    // Only the direction is checked, because how far one notch goes depends on Qt's wheel
    // settings. It still has to be a single undo step.
    EXPECT_GT(std::get<CircleShape>(stored("a").shape).r, 0.3);
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(ZoneListTest, GestureHintFollowsTheKind) {
    // Begins with a space because it is joined directly to the sentence about the kind. The mask
    // panel ends its hint with another wording, for a shape instead of a zone.
    const QString whole = QStringLiteral(" Alt+glisser à l'intérieur du contour déplace la zone entière.");
    struct Case {
        MaskShape shape;
        QString compact;
        QString full;
    };
    const Case cases[] = {
        {pentagon(), QStringLiteral("5 sommets · Alt+glisser pour déplacer"),
         QStringLiteral("Glisser un sommet pour le déplacer. Double-clic sur un sommet pour le retirer (3 minimum), sur une "
                        "arête pour en ajouter un (16 maximum).")},
        {fourAnchors(), QStringLiteral("4 ancres · Alt+glisser pour déplacer"),
         QStringLiteral("Glisser une ancre (ses deux poignées suivent) ou une poignée tangente. Double-clic sur une ancre pour "
                        "la retirer (3 minimum), sur le contour pour en ajouter une (16 maximum).")},
        {RectShape{}, QStringLiteral("Alt+glisser pour déplacer"),
         QStringLiteral("Glisser la poignée centrale pour déplacer, celle du contour pour redimensionner.")},
    };
    for (const Case& c : cases) {
        // The shape is changed through the store, so the hint must follow the refresh. The short
        // text counts the points of a polygon or curve, and the full one goes into both tooltip
        // and accessible name, so it can be had without a pointer.
        store.dispatch(action::SetMaskShape{"a", c.shape});
        QWidget* hint = list.editor()->kinds()->hint();
        EXPECT_EQ(in<QLabel>(hint, "shape-hint__text")->text(), c.compact);
        EXPECT_EQ(hint->accessibleName(), c.full + whole);
        EXPECT_EQ(hint->toolTip(), c.full + whole);
    }
    EXPECT_EQ(kindButton(ShapeKind::Polygon)->toolTip(),
              QStringLiteral("Polygone (tracé libre, double-clic sur le contour pour ajouter un sommet)"));
    EXPECT_EQ(kindButton(ShapeKind::Bezier)->toolTip(), QStringLiteral("Bézier (contour à ancres et poignées tangentes)"));
    EXPECT_EQ(kindButton(ShapeKind::Rect)->accessibleName(), QStringLiteral("Carré"));
}

// ---- mask requests ----

namespace {

// Leaves the kind at its default, which stands for a shape. The default feather and side match the
// mask a first toggle creates.
std::shared_ptr<const SurfaceMask> shapeMask(MaskShape shape, double feather = 0, bool invert = false) {
    SurfaceMask m;
    m.shape = std::move(shape);
    m.feather = feather;
    m.invert = invert;
    return std::make_shared<const SurfaceMask>(m);
}

std::shared_ptr<const SurfaceMask> fileMask() {
    SurfaceMask m;
    m.kind = MaskKind::File;
    m.path = "/masques/porte.png";
    m.name = "porte.png";
    return std::make_shared<const SurfaceMask>(m);
}

using Kind = MaskRequest::Kind;

} // namespace

TEST(MaskRequests, WhatEachRequestMakesOfTheMask) {
    // Feather and side differ from their defaults on purpose: a request that changes the shape
    // must carry both over, and default values would hide their loss.
    const auto circle = shapeMask(CircleShape{0.5, 0.5, 0.3}, 0.01, true);
    const auto polygon = shapeMask(pentagon());
    const auto none = std::shared_ptr<const SurfaceMask>();
    struct Case {
        const char* what;
        std::shared_ptr<const SurfaceMask> current;
        MaskRequest request;
        // nullopt: nothing changes; inner nullopt: no mask.
        std::optional<std::optional<SurfaceMask>> expected;
    };
    const auto mask = [](const std::shared_ptr<const SurfaceMask>& m) { return std::optional<std::optional<SurfaceMask>>(*m); };
    // Building in place is needed here. Passing nullopt directly would empty the outer optional,
    // which means "nothing changes" instead of "the mask is removed".
    const std::optional<std::optional<SurfaceMask>> removed(std::in_place, std::nullopt);
    // Fields after the kind are read only by the request that needs them: the shape kind, the
    // number, then the side. A radius of 0.3 gives a square of side 0.6, and a radius of 5.0 is
    // held at 0.7. Not a number is refused instead of being brought into range.
    const Case cases[] = {
        {"toggle without a mask", none, {Kind::Toggle}, mask(shapeMask(CircleShape{0.5, 0.5, 0.3}))},
        {"toggle over a file", fileMask(), {Kind::Toggle}, mask(shapeMask(CircleShape{0.5, 0.5, 0.3}))},
        {"toggle a shape", circle, {Kind::Toggle}, removed},
        {"clear a file", fileMask(), {Kind::ClearFile}, removed},
        {"clear nothing", none, {Kind::ClearFile}, std::nullopt},
        {"import is the window's", circle, {Kind::ImportFile}, std::nullopt},
        {"circle to square", circle, {Kind::ShapeKind, ShapeKind::Rect}, mask(shapeMask(RectShape{0.5, 0.5, 0.6, 0.6, 0.0}, 0.01, true))},
        {"current kind", circle, {Kind::ShapeKind, ShapeKind::Circle}, std::nullopt},
        {"kind of a file", fileMask(), {Kind::ShapeKind, ShapeKind::Rect}, std::nullopt},
        {"radius of a circle", circle, {Kind::Radius, ShapeKind::Circle, 0.45}, mask(shapeMask(CircleShape{0.5, 0.5, 0.45}, 0.01, true))},
        {"radius held in range", circle, {Kind::Radius, ShapeKind::Circle, 5.0}, mask(shapeMask(CircleShape{0.5, 0.5, 0.7}, 0.01, true))},
        {"radius of a polygon", polygon, {Kind::Radius, ShapeKind::Circle, 0.2}, std::nullopt},
        {"radius without a mask", none, {Kind::Radius, ShapeKind::Circle, 0.2}, std::nullopt},
        {"feather", circle, {Kind::Feather, ShapeKind::Circle, 0.02}, mask(shapeMask(CircleShape{0.5, 0.5, 0.3}, 0.02, true))},
        {"feather not a number", circle, {Kind::Feather, ShapeKind::Circle, std::nan("")}, std::nullopt},
        {"same side", circle, {Kind::Invert, ShapeKind::Circle, 0, true}, std::nullopt},
        {"other side", circle, {Kind::Invert, ShapeKind::Circle, 0, false}, mask(shapeMask(CircleShape{0.5, 0.5, 0.3}, 0.01, false))},
        {"side of a file", fileMask(), {Kind::Invert, ShapeKind::Circle, 0, true}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = applyMaskRequest(c.current, c.request);
        // The two levels are compared one after the other, and the loop goes on as soon as one is
        // empty on both sides. Only then may the masks themselves be read.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (!got) continue;
        ASSERT_EQ(got->has_value(), c.expected->has_value()) << c.what;
        if (!got->has_value()) continue;
        const SurfaceMask& g = **got;
        const SurfaceMask& e = **c.expected;
        EXPECT_EQ(g.kind, e.kind) << c.what;
        EXPECT_EQ(g.shape, e.shape) << c.what;
        EXPECT_EQ(g.feather, e.feather) << c.what;
        EXPECT_EQ(g.invert, e.invert) << c.what;
    }
}

TEST(MaskRequests, NothingHappensWithoutAnActiveSurface) {
    uiApp();
    Scene scene;
    // The scene does have a surface, but no active one is set, and that is the case under test.
    scene.surfaces = {std::make_shared<const Surface>(newSurface("s", "Mur", true, fullFramePoints()))};
    SceneStore store(scene);
    ScriptedDialogs dialogs;
    // An answer is ready, so a dialog opened by mistake would supply a file and could change the
    // scene. The empty list of titles then proves that no dialog was opened at all.
    dialogs.answers.push_back(QStringLiteral("/masques/porte.png"));
    for (const Kind kind : {Kind::ImportFile, Kind::Toggle}) handleMaskRequest(store, dialogs, nullptr, {kind});
    EXPECT_TRUE(dialogs.titles.isEmpty());
    EXPECT_FALSE(store.scene()->surfaces.front()->mask);
    EXPECT_TRUE(store.state().history.past.empty());
}

// ---- mask panel ----

namespace {

// The panel floating over a window of the real size, its requests carried
// out on the store as the window does, and shown again after each change.
class MaskPanelTest : public ::testing::Test {
protected:
    // The fixture starts with no mask unless one is passed. As in the zone fixture, the
    // application is made first and the panel, which uses the store and the dialogs, last.
    explicit MaskPanelTest(std::shared_ptr<const SurfaceMask> mask = nullptr)
        : app((uiApp(), 0)), store(surfaceScene(std::move(mask))),
          panel({[this](const MaskRequest& r) {
                     // Counts what the panel asks for, also when the request changes nothing. A
                     // refresh must not be taken for input, and this number reveals it.
                     ++requests;
                     handleMaskRequest(store, dialogs, &host, r);
                 },
                 [] {}, [] {}},
                false, &host) {
        host.resize(1280, 800);
        store.subscribe([this](const AppState&, const AppState&) { panel.showSurface(store.activeSurface()); });
        // The subscription reports later changes only, so the present surface is shown by hand
        // before the panel is placed and opened.
        panel.showSurface(store.activeSurface());
        panel.place(host.size());
        host.show();
        host.activateWindow();
        panel.open();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Static because it runs while the store is being built, before the fixture is complete.
    static Scene surfaceScene(std::shared_ptr<const SurfaceMask> mask) {
        Surface s = newSurface("s", "Mur", true, fullFramePoints());
        s.mask = std::move(mask);
        Scene scene;
        scene.surfaces = {std::make_shared<const Surface>(s)};
        scene.activeSurfaceId = "s";
        return scene;
    }
    // Null without a mask. The pointer belongs to the current surface record, so ask again after a
    // change instead of keeping it.
    const SurfaceMask* mask() const { return store.activeSurface()->mask.get(); }
    std::size_t steps() const { return store.state().history.past.size(); }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QAbstractButton* button(const char* name) { return panel.findChild<QAbstractButton*>(QString::fromLatin1(name)); }
    // Goes through the store and so takes part in the undo history; tests read steps() after
    // calling it, not before.
    void setMask(std::shared_ptr<const SurfaceMask> m) {
        store.dispatch(action::SetSurfaceMask{"s", m ? std::optional(*m) : std::nullopt});
    }

    int app;
    QWidget host;
    ScriptedDialogs dialogs;
    SceneStore store;
    int requests = 0;
    MaskPanel panel;
};

// The values are the indexes that typeButton expects, so their order must match the order of the
// buttons.
enum Type { kNone, kShape, kFile };

} // namespace

// A failure while the panel builds its body stays inside the panel, as in
// the other panels: the crash screen "Masque" takes the body's place, the
// head stays, and the surfaces shown afterwards only change the title.
TEST(MaskPanelBuild, AFailureWhileBuildingShowsThePanelsCrashScreen) {
    uiApp();
    QWidget host;
    host.resize(1280, 800);
    // The probe is shared by the whole class, not set on one panel. It has to be cleared right
    // after the construction, or the panels of later tests would fail to build too.
    MaskPanel::buildProbe() = [] { throw std::runtime_error("forme introuvable"); };
    std::unique_ptr<MaskPanel> panel;
    EXPECT_NO_THROW(panel = std::make_unique<MaskPanel>(MaskPanel::Callbacks{}, false, &host));
    MaskPanel::buildProbe() = nullptr;
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->region().hasCrashed());
    auto* heading = panel->findChild<QLabel*>(QStringLiteral("crash-screen__title"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), QStringLiteral("Masque : L'interface s'est arrêtée sur une erreur."));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("crash-screen__detail"))->text(), QStringLiteral("forme introuvable"));

    // The body was not built, so showing a surface with a mask must cope with missing controls.
    // The title still changes, and the close button is there to dismiss the panel.
    Surface s = newSurface("s", "Mur", true, fullFramePoints());
    s.mask = shapeMask(CircleShape{});
    panel->showSurface(std::make_shared<const Surface>(s));
    panel->place(host.size());
    EXPECT_EQ(panel->title(), QStringLiteral("Masque - Mur"));
    EXPECT_NE(panel->closeButton(), nullptr);
}

TEST_F(MaskPanelTest, ControlsShowTheStoredMask) {
    EXPECT_EQ(panel.title(), QStringLiteral("Masque - Mur"));
    struct Case {
        std::shared_ptr<const SurfaceMask> mask;
        int type;
        bool radius;
    };
    // Radius belongs to circles and rectangles only, while feather is offered for each of the four
    // kinds. The order goes through none and file first, so that hidden parts have to come back.
    const Case cases[] = {
        {nullptr, kNone, false},
        {fileMask(), kFile, false},
        {shapeMask(CircleShape{0.5, 0.5, 0.25}, 0.007, true), kShape, true},
        {shapeMask(RectShape{}), kShape, true},
        {shapeMask(pentagon()), kShape, false},
        {shapeMask(fourAnchors()), kShape, false},
    };
    for (const Case& c : cases) {
        setMask(c.mask);
        SCOPED_TRACE(c.type);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(panel.typeButton(i)->isChecked(), i == c.type) << i;
            // The property repeats the checked state and has to change together with it.
            EXPECT_EQ(panel.typeButton(i)->property("current").toBool(), i == c.type) << i;
        }
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("mask-panel__file"))->isVisible(), c.type == kFile);
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("mask-panel__shape"))->isVisible(), c.type == kShape);
        EXPECT_EQ(panel.feather()->isVisible(), c.type == kShape);
        EXPECT_EQ(panel.radius()->isVisible(), c.radius);
    }
    setMask(fileMask());
    auto* name = panel.findChild<QLabel*>(QStringLiteral("mask-panel__file-name"));
    EXPECT_EQ(name->text(), QStringLiteral("porte.png"));
    EXPECT_EQ(name->toolTip(), QStringLiteral("porte.png"));

    // The two sliders count in different units: the radius in hundredths, so 0.25 is 25, the
    // feather in thousandths, so 0.007 is 7. An inverted mask is shown as "outside".
    setMask(shapeMask(CircleShape{0.5, 0.5, 0.25}, 0.007, true));
    EXPECT_EQ(panel.radius()->slider()->value(), 25);
    EXPECT_EQ(panel.radius()->valueLabel()->text(), QStringLiteral("25") + kNbsp + "%");
    EXPECT_EQ(panel.feather()->slider()->value(), 7);
    EXPECT_EQ(panel.feather()->valueLabel()->text(), QStringLiteral("7"));
    EXPECT_TRUE(button("mask-panel__outside")->isChecked());
    EXPECT_FALSE(button("mask-panel__inside")->isChecked());
    EXPECT_TRUE(panel.kinds()->hint()->toolTip().endsWith(QStringLiteral("déplace la forme entière.")));
    // Setting the controls from the stored masks must not look like input. One request here would
    // mean that showing a state writes it back.
    EXPECT_EQ(requests, 0);
}

TEST_F(MaskPanelTest, TypeButtons) {
    setMask(fileMask());
    const std::size_t start = steps();
    // Choosing a shape over a file starts afresh with the usual circle, without feather or
    // inversion.
    click(panel.typeButton(kShape));
    ASSERT_TRUE(mask());
    EXPECT_EQ(mask()->kind, MaskKind::Shape);
    EXPECT_EQ(mask()->shape, MaskShape(CircleShape{0.5, 0.5, 0.3}));
    EXPECT_EQ(mask()->feather, 0.0);
    EXPECT_FALSE(mask()->invert);

    // A toggle request on a shape would remove it, as the table above shows. A click on the type
    // already chosen must therefore not have that effect.
    click(panel.typeButton(kShape)); // already a shape
    EXPECT_EQ(steps(), start + 1);
    click(panel.typeButton(kNone));
    EXPECT_FALSE(mask());
    click(panel.typeButton(kNone)); // already none
    EXPECT_EQ(steps(), start + 2);

    setMask(fileMask());
    // A toggle on a file would produce a circle, so removing a file needs the other request. The
    // result must be no mask at all.
    click(panel.typeButton(kNone));
    EXPECT_FALSE(mask());
}

TEST_F(MaskPanelTest, FileChoiceMakesAFileMaskAndCancelKeepsTheShape) {
    setMask(shapeMask(CircleShape{0.5, 0.5, 0.3}));
    const std::size_t start = steps();
    // No answer has been prepared, which the scripted dialog treats as a cancel. The filters are
    // recorded all the same.
    click(panel.typeButton(kFile));
    ASSERT_EQ(dialogs.titles, QStringList{QStringLiteral("Choisir un masque alpha")});
    EXPECT_EQ(dialogs.filters.front().name, QStringLiteral("Image"));
    EXPECT_EQ(dialogs.filters.front().extensions,
              (QStringList{"png", "jpg", "jpeg", "webp", "bmp", "gif", "avif"}));
    ASSERT_TRUE(mask());
    EXPECT_EQ(mask()->kind, MaskKind::Shape);
    EXPECT_EQ(steps(), start);
    // The click was on the file button, yet no new state follows a cancel. The panel has to show
    // the shape as chosen again by itself.
    EXPECT_TRUE(panel.typeButton(kShape)->isChecked());
    EXPECT_FALSE(panel.typeButton(kFile)->isChecked());

    // With an answer waiting, the same click replaces the shape by a file mask in one step. The
    // name is the last part of the path.
    dialogs.answers.push_back(QStringLiteral("/projets/masques/fenetre.webp"));
    click(panel.typeButton(kFile));
    ASSERT_TRUE(mask());
    EXPECT_EQ(mask()->kind, MaskKind::File);
    EXPECT_EQ(mask()->path, "/projets/masques/fenetre.webp");
    EXPECT_EQ(mask()->name, "fenetre.webp");
    EXPECT_EQ(steps(), start + 1);
    EXPECT_TRUE(panel.findChild<QWidget*>(QStringLiteral("mask-panel__file"))->isVisible());
}

TEST_F(MaskPanelTest, ShapeSettings) {
    setMask(shapeMask(CircleShape{0.5, 0.5, 0.3}, 0.005, true));
    const std::size_t start = steps();
    click(panel.kinds()->button(ShapeKind::Rect));
    // Radius 0.3 becomes a square of side 0.6, and feather and side survive the change of kind.
    EXPECT_EQ(mask()->shape, MaskShape(RectShape{0.5, 0.5, 0.6, 0.6, 0.0}));
    EXPECT_EQ(mask()->feather, 0.005);
    EXPECT_TRUE(mask()->invert);
    click(panel.kinds()->button(ShapeKind::Rect));
    EXPECT_EQ(steps(), start + 1);

    QSlider* feather = panel.feather()->slider();
    feather->setFocus(Qt::TabFocusReason);
    // The end of the feather slider is 20 thousandths, stored as 0.02.
    QTest::keyClick(feather, Qt::Key_End);
    EXPECT_EQ(mask()->feather, 0.02);
    EXPECT_EQ(panel.feather()->valueLabel()->text(), QStringLiteral("20"));

    QSlider* radius = panel.radius()->slider();
    radius->setFocus(Qt::TabFocusReason);
    QTest::keyClick(radius, Qt::Key_Left);
    // One step down takes the radius from 30 to 29 hundredths, so both sides become 0.58.
    EXPECT_EQ(mask()->shape, MaskShape(RectShape{0.5, 0.5, 0.58, 0.58, 0.0}));

    const std::size_t before = steps();
    // The side is chosen, not switched: clicking the one already kept must neither invert the mask
    // nor add a step.
    click(button("mask-panel__outside")); // already the kept side
    EXPECT_EQ(steps(), before);
    click(button("mask-panel__inside"));
    EXPECT_FALSE(mask()->invert);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(button("mask-panel__inside")->isChecked());
    EXPECT_FALSE(button("mask-panel__outside")->isChecked());
}

TEST_F(MaskPanelTest, ADraggedSliderMakesOneStepPerChangeAndSurvivesTheRefreshes) {
    setMask(shapeMask(CircleShape{0.5, 0.5, 0.3}));
    QSlider* slider = panel.radius()->slider();
    // Counts the real changes of value. The number of undo steps is compared with it, because the
    // pixels of a move do not give a fixed number of values.
    QSignalSpy changes(slider, &QSlider::valueChanged);
    const std::size_t start = steps();
    // The drag must start on the handle itself; a press elsewhere on the groove would not take
    // hold of it.
    QPoint at = velmora::testing::sliderHandleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    ASSERT_TRUE(slider->isSliderDown());
    EXPECT_TRUE(panel.isAdjusting());
    for (int i = 0; i < 4; ++i) {
        at += QPoint(12, 0);
        QTest::mouseMove(slider, at);
        // Each move changes the store and refreshes the panel while the button is held. Had the
        // refresh rebuilt the slider, the handle would be lost in the middle of the drag.
        EXPECT_EQ(panel.radius()->slider(), slider);
        EXPECT_TRUE(slider->isSliderDown()) << i;
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    EXPECT_GE(changes.count(), 4);
    EXPECT_EQ(steps(), start + static_cast<std::size_t>(changes.count()));
    // The stored radius is the slider's value over 100, so the last refresh and the last input
    // agree.
    EXPECT_DOUBLE_EQ(std::get<CircleShape>(mask()->shape).r, slider->value() / 100.0);
    EXPECT_GT(slider->value(), 30);
    EXPECT_FALSE(panel.isAdjusting());
}

// The panel scrolls with the wheel: crossing "Rayon" or "Contour adouci"
// changes nothing until the slider has the focus.
TEST_F(MaskPanelTest, TheWheelMovesASliderOnlyOnceItHasTheFocus) {
    // Kept for the comparison after the wheel turns, where both shape and feather must still be
    // those given here.
    const auto shown = shapeMask(CircleShape{0.5, 0.5, 0.3}, 0.005);
    setMask(shown);
    const std::size_t start = steps();
    for (MaskSliderRow* row : {panel.radius(), panel.feather()}) {
        ASSERT_FALSE(row->slider()->hasFocus());
        for (int notch = 0; notch < 5; ++notch) turnWheel(row->slider(), 120);
    }
    EXPECT_EQ(mask()->shape, shown->shape);
    EXPECT_EQ(mask()->feather, 0.005);
    EXPECT_EQ(steps(), start);

    for (MaskSliderRow* row : {panel.radius(), panel.feather()}) {
        row->slider()->setFocus(Qt::TabFocusReason);
        turnWheel(row->slider(), 120);
    }
    EXPECT_GT(std::get<CircleShape>(mask()->shape).r, 0.3);
    EXPECT_GT(mask()->feather, 0.005);
    // One notch on each focused slider, one undo step for each of the two.
    EXPECT_EQ(steps(), start + 2);
}

// A state arriving while the handle is held (a detached window's late
// "panel:state") writes its value but leaves the handle under the pointer;
// on release the handle goes where the last state put it.
TEST_F(MaskPanelTest, AHeldHandleIsNotPulledBackByALateState) {
    setMask(shapeMask(CircleShape{0.5, 0.5, 0.3}));
    QSlider* slider = panel.radius()->slider();
    QPoint at = velmora::testing::sliderHandleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    at += QPoint(24, 0);
    QTest::mouseMove(slider, at);
    const int dragged = slider->value();
    ASSERT_GT(dragged, 30);

    // The late state is a copy of the surface with the radius from before the drag. It is shown
    // directly on the panel, so the store still holds the dragged value.
    Surface late = *store.activeSurface();
    late.mask = shapeMask(CircleShape{0.5, 0.5, 0.3});
    panel.showSurface(std::make_shared<const Surface>(late));
    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_EQ(slider->value(), dragged);
    // Label and handle differ for the moment: the label shows the late 30, the handle stays where
    // the pointer has it.
    EXPECT_EQ(panel.radius()->valueLabel()->text(), QStringLiteral("30") + kNbsp + "%");

    at += QPoint(12, 0);
    QTest::mouseMove(slider, at);
    EXPECT_GT(slider->value(), dragged) << "the drag goes on from the pointer, not from the late value";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    // After the release the handle matches the store, which took the values of the drag. Rounding
    // is needed because a radius times 100 may fall just beside the whole number.
    EXPECT_EQ(slider->value(), static_cast<int>(std::lround(std::get<CircleShape>(mask()->shape).r * 100.0)));

    panel.showSurface(std::make_shared<const Surface>(late));
    EXPECT_EQ(slider->value(), 30) << "released, the handle follows the state at once";
}

TEST_F(MaskPanelTest, EmptyStateAndHeightFollowTheContent) {
    // The height without a mask is the reference for both ends: a circle adds controls and makes
    // the panel taller, a polygon drops the radius row and makes it shorter than the circle.
    const int none = panel.height();
    setMask(shapeMask(CircleShape{}));
    const int circle = panel.height();
    EXPECT_GT(circle, none);
    setMask(shapeMask(pentagon()));
    EXPECT_LT(panel.height(), circle);

    // A null surface is a normal state, not an error: the title says so, a message replaces the
    // controls, and the panel shrinks below its height for a surface without a mask.
    panel.showSurface(nullptr);
    EXPECT_EQ(panel.title(), QStringLiteral("Masque - aucune surface"));
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("effects-panel__empty"))->isVisible());
    EXPECT_LT(panel.height(), none);
}
