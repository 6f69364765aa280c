// The surfaces section of the scene list, driven with real clicks and keys at
// the side panel's size, with the window's part played by a store listener
// that refreshes the list after every change.

#include "slider_handle.hpp"
#include "ui_test_support.hpp"

#include "fractal/fractal_registry.hpp"
#include "scene/scene_store.hpp"
#include "ui/panels/color_picker.hpp"
#include "ui/panels/generator_source.hpp"
#include "ui/panels/name_field.hpp"
#include "ui/panels/surface_list.hpp"
#include "ui/panels/surface_row.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace velmora::testing {
namespace {

// Surface i is "Surface {i+1}" with id "s{i}"; sources cycle through colour,
// none and video so that every row kind appears.
Scene sceneOf(std::size_t count, std::optional<std::size_t> active = std::nullopt) {
    Scene scene;
    for (std::size_t i = 0; i < count; ++i) {
        Surface s = newSurface(std::string("s").append(std::to_string(i)), defaultSurfaceName(i), true, placementPoints(i));
        // With three surfaces, s0 is a colour, s1 is empty and s2 is a video. The video's path is
        // not created by the tests, so an s2 row counts as missing unless a test gives it a real
        // file.
        switch (i % 3) {
        case 0: s.source = std::make_shared<const SurfaceSource>(colorSource("#3AA6B9")); break;
        case 1: break;
        case 2: s.source = std::make_shared<const SurfaceSource>(videoSource("/films/plage.mp4")); break;
        }
        // Later entries are drawn in front, so the last surface pushed is the top row of the list.
        scene.surfaces.push_back(std::make_shared<const Surface>(std::move(s)));
    }
    // The index is not checked against count: one past the end would give an active id that
    // matches no surface.
    if (active) scene.activeSurfaceId = std::string("s").append(std::to_string(*active));
    return scene;
}

// What the list asked of the window. The callbacks in start() just record here and change no
// scene, so a test can tell the list's own dispatches from requests it passes on.
struct Calls {
    int add = 0, duplicate = 0, remove = 0, effects = 0, mask = 0, generator = 0, filesFound = 0;
    // One entry per call, holding the flag received: true when the request is for all surfaces,
    // false for the active one.
    std::vector<bool> resets, fits;
    QStringList errors;
    // Read from the store inside the callback, so it proves the selection was already made when
    // the effects panel was asked to open, not merely by the end of the click.
    std::optional<std::string> activeAtEffects;
};

class SurfaceListTest : public ::testing::Test {
protected:
    // Widgets need a QApplication, so it is made ready before start() builds the first one.
    SurfaceListTest() { uiApp(); }

    // Builds store, host and list afresh. Table tests call it once per case, after which row or
    // button pointers from the previous case are dangling. The scripted dialogs are not reset, so
    // their recorded titles and filters carry over between cases.
    void start(Scene scene) {
        // A table case starts over: the old list goes before its store.
        host.reset();
        calls = {};
        store = std::make_unique<SceneStore>(std::move(scene));
        host = std::make_unique<QWidget>();
        host->resize(304, 700);
        SurfaceList::Callbacks callbacks;
        callbacks.addSurface = [this] { ++calls.add; };
        callbacks.duplicateSurface = [this] { ++calls.duplicate; };
        callbacks.removeSurface = [this] { ++calls.remove; };
        callbacks.resetSurfaces = [this](bool all) { calls.resets.push_back(all); };
        callbacks.fitSurfaces = [this](bool all) { calls.fits.push_back(all); };
        callbacks.openEffects = [this] {
            ++calls.effects;
            calls.activeAtEffects = store->scene()->activeSurfaceId;
        };
        callbacks.openMask = [this] { ++calls.mask; };
        callbacks.openGenerator = [this] { ++calls.generator; };
        callbacks.showError = [this](const QString& text) { calls.errors << text; };
        callbacks.filesFound = [this] { ++calls.filesFound; };
        // The host owns the list as its Qt parent; the plain pointer kept here is valid until the
        // next host.reset().
        list = new SurfaceList(*store, dialogs, callbacks, host.get());
        list->setGeometry(0, 0, 304, 700);
        // Runs inside dispatch, so a test may read the rows right after dispatching without
        // calling settle(). Deferred deletions still need it.
        store->subscribe([this](const AppState&, const AppState& after) { list->showScene(*after.scene); });
        host->show();
        host->activateWindow();
        // A failed assertion here leaves start() but not the calling test. The window must be
        // active because several tests check keyboard focus, which an inactive window does not
        // give its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        settle();
    }

    // A turn of the event loop, deferred deletions included as the real
    // loop would do them.
    static void settle() {
        // Several turns, since handling one event can post another. The explicit DeferredDelete
        // pass is needed because processEvents() called from a test body leaves deleteLater()
        // objects alive, and closed menus or name fields would still be found.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The rows as shown, top to bottom.
    std::vector<SurfaceRow*> rows() const {
        // findChildren returns rows in object order, which says nothing about where they are on
        // screen, hence the sort by y. isHidden() drops rows hidden themselves, but keeps those
        // out of sight merely because a parent is hidden.
        QList<SurfaceRow*> found = list->findChildren<SurfaceRow*>();
        std::vector<SurfaceRow*> out;
        for (SurfaceRow* r : found) {
            if (!r->isHidden()) out.push_back(r);
        }
        std::sort(out.begin(), out.end(), [](SurfaceRow* a, SurfaceRow* b) { return a->y() < b->y(); });
        return out;
    }
    // Looks among the shown rows and gives null when the id has none. Most tests use the result
    // directly, so a missing row stops them with a crash rather than a failed check.
    SurfaceRow* row(const std::string& id) const {
        for (SurfaceRow* r : rows()) {
            if (r->surfaceId() == id) return r;
        }
        return nullptr;
    }
    static QString nameOf(SurfaceRow* r) { return r->findChild<QLabel*>(QStringLiteral("scene-row__name"))->text(); }

    // A button by its accessible name, inside `root`.
    static QAbstractButton* button(QWidget* root, const QString& name) {
        // The match is exact and includes hidden buttons, so a test can find one and then check
        // that it is not visible. Names that change with state, such as Masquer and Afficher,
        // can't be used to find the same button after a toggle: keep the pointer instead.
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            if (b->accessibleName() == name) return b;
        }
        return nullptr;
    }
    // Searches the whole list, not just the bottom bar, so it also finds the frame tools such as
    // Ajuster and Réinitialiser.
    QAbstractButton* footer(const QString& name) const { return button(list, name); }

    // A null widget is reported as a failure and leaves this helper, though the test goes on.
    // Settling afterwards means that what the click opened or deleted is in its final state when
    // this returns.
    static void click(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, mods, w->rect().center());
        settle();
    }
    // Spells out the sequence a user's double click produces: a complete first click, then the
    // double-click event and its release. The first click is therefore handled as a selection
    // before renaming starts.
    static void doubleClick(QWidget* w) {
        const QPoint at = w->rect().center();
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }

    // The returned pointer shares ownership of an immutable record. A change replaces the record
    // in the scene, so call this again after each action; a pointer kept from before still shows
    // the old values.
    SurfacePtr surface(const std::string& id) const {
        for (const auto& s : store->scene()->surfaces) {
            if (s->id == id) return s;
        }
        return nullptr;
    }
    // The depth of the undo history, used to check how many steps an action cost. It goes down
    // again on undo.
    std::size_t steps() const { return store->state().history.past.size(); }
    QWidget* menu() const { return list->findChild<QWidget*>(QStringLiteral("source-menu")); }
    // Goes by visibility rather than existence, and looks at each menu found, so a closed menu
    // still waiting for deletion does not count as open.
    bool menuShown() const {
        for (QWidget* m : list->findChildren<QWidget*>(QStringLiteral("source-menu"))) {
            if (m->isVisible()) return true;
        }
        return false;
    }

    ScriptedDialogs dialogs;
    // Declared before host so that it is destroyed after it: the list is built on this store and
    // must go first, the same order that start() follows.
    std::unique_ptr<SceneStore> store;
    std::unique_ptr<QWidget> host;
    SurfaceList* list = nullptr;
    Calls calls;
};

// ---- order, selection -------------------------------------------------------

TEST_F(SurfaceListTest, RowsRunFrontMostFirstAndOnlyTheActiveOneIsMarked) {
    // The scene holds s0, s1, s2 from back to front, so the rows are expected in the reverse
    // order: Surface 3, Surface 2, Surface 1.
    start(sceneOf(3, 1));
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(nameOf(shown[0]), "Surface 3");
    EXPECT_EQ(nameOf(shown[1]), "Surface 2");
    EXPECT_EQ(nameOf(shown[2]), "Surface 1");
    // The mark is checked twice, as the property on the row and as the selected state given to
    // assistive tools; the two must agree on s1 alone.
    for (SurfaceRow* r : shown) {
        const bool active = r->surfaceId() == "s1";
        EXPECT_EQ(r->property("active").toBool(), active) << r->surfaceId();
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(r);
        ASSERT_NE(a11y, nullptr);
        EXPECT_EQ(a11y->role(), QAccessible::ListItem);
        EXPECT_EQ(a11y->state().selected, active);
    }
    QAccessibleInterface* listA11y = QAccessible::queryAccessibleInterface(list->findChild<QWidget*>(QStringLiteral("scene-list__rows")));
    EXPECT_EQ(listA11y->role(), QAccessible::List);
    EXPECT_EQ(listA11y->text(QAccessible::Name), "Surfaces");
}

TEST_F(SurfaceListTest, ClickingARowSelectsItsSurfaceAndKeepsEveryRow) {
    start(sceneOf(3, 2));
    const auto before = rows();
    // The click lands on the label, which has to let it through to the row for the selection to
    // happen.
    click(row("s0")->findChild<QLabel*>(QStringLiteral("scene-row__name")));
    EXPECT_EQ(store->scene()->activeSurfaceId, "s0");
    EXPECT_TRUE(row("s0")->property("active").toBool());
    EXPECT_FALSE(row("s2")->property("active").toBool());
    // Compares pointers: selecting must refresh the existing widgets in place, not replace them.
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(steps(), 0u) << "a selection is no undo step";
}

TEST_F(SurfaceListTest, EnterOrSpaceOnTheFocusedRowSelects) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        start(sceneOf(2, 1));
        SurfaceRow* r = row("s0");
        r->setFocus(Qt::TabFocusReason);
        // Focus may arrive a little later than setFocus(), so wait for it before typing; the key
        // is meant for a row that really has it.
        ASSERT_TRUE(processUntil([&] { return r->hasFocus(); }, 2000));
        QTest::keyClick(r, key);
        EXPECT_EQ(store->scene()->activeSurfaceId, "s0") << key;
    }
}

TEST_F(SurfaceListTest, RowButtonsActWithoutSelectingExceptThoseThatSelect) {
    start(sceneOf(3, 2));
    // s2 is active and the button belongs to s0, so an unwanted selection would show up as a
    // change of active id.
    click(button(row("s0"), QStringLiteral("Masquer")));
    EXPECT_EQ(store->scene()->activeSurfaceId, "s2") << "hiding does not select";
    EXPECT_FALSE(surface("s0")->visible);

    click(button(row("s1"), QStringLiteral("Réglages image")));
    EXPECT_EQ(calls.effects, 1);
    EXPECT_EQ(calls.activeAtEffects, "s1") << "the effects panel opens on the surface just selected";

    // s1 is active from the previous click, so finding s0 active afterwards shows that the mask
    // button selects too.
    click(button(row("s0"), QStringLiteral("Masque")));
    EXPECT_EQ(calls.mask, 1);
    EXPECT_EQ(store->scene()->activeSurfaceId, "s0");
}

// ---- row buttons ---------------------------------------------------------------

TEST_F(SurfaceListTest, MoveButtonsAreDisabledAtTheEnds) {
    // Up means towards the front, the end of the surfaces vector. With three surfaces, s2 is
    // already in front and cannot go up, s0 is at the back and cannot go down, and a lone surface
    // can do neither.
    struct Case {
        std::size_t count;
        std::string id;
        bool upEnabled, downEnabled;
    };
    for (const Case& c : {Case{1, "s0", false, false}, Case{3, "s2", false, true}, Case{3, "s1", true, true}, Case{3, "s0", true, false}}) {
        start(sceneOf(c.count));
        SurfaceRow* r = row(c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(button(r, QStringLiteral("Monter (premier plan)"))->isEnabled(), c.upEnabled) << c.count << c.id;
        EXPECT_EQ(button(r, QStringLiteral("Descendre (arrière-plan)"))->isEnabled(), c.downEnabled) << c.count << c.id;
    }
}

// Moving s0 up swaps it with s1: the scene goes from s0, s1, s2 to s1, s0, s2, and the rows from
// top to bottom become s2, s0, s1.
TEST_F(SurfaceListTest, MovingUpReordersTheSameRows) {
    start(sceneOf(3));
    SurfaceRow* back = row("s0");
    click(button(back, QStringLiteral("Monter (premier plan)")));
    ASSERT_EQ(store->scene()->surfaces[1]->id, "s0");
    const auto shown = rows();
    EXPECT_EQ(shown[1], back) << "the row is moved, not rebuilt";
    EXPECT_EQ(nameOf(shown[2]), "Surface 2");
    // Both ends are checked again after the move: s0 has left the back and may go down, while s1
    // has taken its place and no longer may.
    EXPECT_TRUE(button(back, QStringLiteral("Descendre (arrière-plan)"))->isEnabled());
    EXPECT_FALSE(button(shown[2], QStringLiteral("Descendre (arrière-plan)"))->isEnabled());
}

TEST_F(SurfaceListTest, HiddenAndLockedButtonsToggleAndShowPressed) {
    struct Case {
        QString off, on, titleOn;
        // A pointer to member lets one loop check both flags. The pressed state means opposite
        // values for them: a pressed Masquer button stores visible = false, a pressed Verrouiller
        // stores locked = true.
        bool Surface::*field;
        bool onValue;
    };
    for (const Case& c : {Case{"Masquer", "Afficher", "Afficher la surface", &Surface::visible, false},
                          Case{"Verrouiller", "Déverrouiller", "Déverrouiller la surface", &Surface::locked, true}}) {
        start(sceneOf(2, 0));
        // Looked up once and kept, because the accessible name changes on the first click and a
        // second lookup by the old name would find nothing.
        QAbstractButton* b = button(row("s1"), c.off);
        ASSERT_NE(b, nullptr) << c.off.toStdString();
        EXPECT_FALSE(b->isChecked());
        click(b);
        EXPECT_EQ((*surface("s1")).*c.field, c.onValue);
        EXPECT_TRUE(b->isChecked());
        EXPECT_EQ(b->accessibleName(), c.on);
        EXPECT_EQ(b->toolTip(), c.titleOn);
        EXPECT_TRUE(b->property("highlighted").toBool());
        click(b);
        EXPECT_EQ((*surface("s1")).*c.field, !c.onValue);
        EXPECT_FALSE(b->isChecked());
        EXPECT_EQ(b->accessibleName(), c.off);
        // One undo step for each of the two clicks: going back to the first value by clicking is a
        // change like the other, not an undo.
        EXPECT_EQ(steps(), 2u);
    }
}

TEST_F(SurfaceListTest, SourceLineNamesTheSourceAndTheMask) {
    Scene scene = sceneOf(3);
    // Records in a scene are const and shared, so a test edits a copy and puts a new pointer in
    // its place.
    Surface masked = *scene.surfaces[2];
    // A file that is there (the next test has one that is not).
    QTemporaryDir media;
    // An empty file is enough: the row needs the path to exist, not to hold a playable video. The
    // temporary folder must live until the test ends, or the source would become missing.
    QFile clip(media.filePath("plage.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();
    masked.source = std::make_shared<const SurfaceSource>(videoSource(clip.fileName().toStdString()));
    SurfaceMask mask;
    mask.shape = PolygonShape{{{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}}};
    masked.mask = std::make_shared<const SurfaceMask>(mask);
    scene.surfaces[2] = std::make_shared<const Surface>(masked);
    start(std::move(scene));

    auto line = [](SurfaceRow* r) { return r->findChild<QLabel*>(QStringLiteral("scene-row__source")); };
    EXPECT_EQ(line(row("s2"))->text(), "plage.mp4 · masque polygone");
    // The tooltip carries the file name without the mask. For a missing file it gives the full
    // path instead, as a later test checks.
    EXPECT_EQ(line(row("s2"))->toolTip(), "plage.mp4");
    EXPECT_FALSE(row("s2")->property("missing").toBool());
    EXPECT_EQ(line(row("s0"))->text(), "#3AA6B9");
    EXPECT_TRUE(button(row("s2"), QStringLiteral("Masque"))->property("highlighted").toBool());
    EXPECT_FALSE(button(row("s0"), QStringLiteral("Masque"))->property("highlighted").toBool());
    EXPECT_EQ(row("s0")->sourceButton()->accessibleName(), "Source : #3AA6B9. Changer la source");

    // A surface without a source shows this button where the source line would be. Pressing it
    // selects the surface and opens the menu.
    QAbstractButton* choose = button(row("s1"), QStringLiteral("Choisir une source"));
    ASSERT_NE(choose, nullptr);
    EXPECT_TRUE(choose->isVisible());
    EXPECT_FALSE(line(row("s1"))->isVisible());
    click(choose);
    EXPECT_EQ(store->scene()->activeSurfaceId, "s1");
    EXPECT_TRUE(menuShown());
}

// A surface bent by a mesh says so on its row, with its counts; a drag of
// its points leaves the line alone, removing the mesh takes the mark away.
TEST_F(SurfaceListTest, ARowMarksASurfaceThatHasAMesh) {
    start(sceneOf(2));
    // Finds the label anew on each call, so the checks hold whether a change updates the row or
    // rebuilds it.
    auto line = [&] { return row("s0")->findChild<QLabel*>(QStringLiteral("scene-row__source")); };
    EXPECT_EQ(line()->text(), "#3AA6B9");
    EXPECT_FALSE(row("s0")->property("meshed").toBool());
    store->dispatch(action::SetSurfaceWarp{"s0", evenWarpMesh(5, 4)});
    EXPECT_EQ(line()->text(), QString::fromUtf8("#3AA6B9 · maillage 5 × 4"));
    EXPECT_TRUE(row("s0")->property("meshed").toBool());
    EXPECT_FALSE(row("s1")->property("meshed").toBool());
    WarpMesh moved = evenWarpMesh(5, 4);
    moved.points[6] = {0.3, 0.4};
    // Moving one point changes the mesh but not its counts, so the text must stay at 5 × 4;
    // resampling to 6 × 4 below does change it.
    store->dispatch(action::SetSurfaceWarp{"s0", moved});
    EXPECT_EQ(line()->text(), QString::fromUtf8("#3AA6B9 · maillage 5 × 4"));
    store->dispatch(action::SetSurfaceWarp{"s0", resampleWarpMesh(moved, 6, 4)});
    EXPECT_EQ(line()->text(), QString::fromUtf8("#3AA6B9 · maillage 6 × 4"));
    // An empty mesh value removes the warp, which must clear both the text and the property on the
    // row.
    store->dispatch(action::SetSurfaceWarp{"s0", std::nullopt});
    EXPECT_EQ(line()->text(), "#3AA6B9");
    EXPECT_FALSE(row("s0")->property("meshed").toBool());
}

TEST_F(SurfaceListTest, AMissingFileKeepsItsNameAndOffersTheSearch) {
    Scene scene = sceneOf(3);
    Surface masked = *scene.surfaces[2];
    SurfaceMask mask;
    mask.shape = PolygonShape{{{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}}};
    masked.mask = std::make_shared<const SurfaceMask>(mask);
    scene.surfaces[2] = std::make_shared<const Surface>(masked);
    start(std::move(scene)); // "/films/plage.mp4" is on no machine of ours

    auto* label = row("s2")->findChild<QLabel*>(QStringLiteral("scene-row__source"));
    EXPECT_TRUE(row("s2")->property("missing").toBool());
    EXPECT_EQ(label->text(), "Fichier introuvable : plage.mp4 · masque polygone");
    EXPECT_EQ(label->toolTip(), "/films/plage.mp4") << "where it was looked for";
    QAbstractButton* search = button(row("s2"), QStringLiteral("Rechercher…"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(button(row("s0"), QStringLiteral("Rechercher…"))->isVisible()) << "a colour has no file";

    // Replaced through the source menu: the window brings its banner up to
    // date; replacing a source that was there asks for nothing.
    dialogs.answers = {QStringLiteral("/media/Vue.MOV"), QStringLiteral("/media/affiche.png")};
    click(row("s2")->sourceButton());
    click(button(menu(), QStringLiteral("Fichier…")));
    EXPECT_EQ(surface("s2")->source->path, "/media/Vue.MOV");
    // Neither chosen path is created by the test, so the call depends on what was replaced and not
    // on the new file. s2 had a missing file and raises it once; s0 had a colour, and the count
    // stays at 1.
    EXPECT_EQ(calls.filesFound, 1);
    click(row("s0")->sourceButton());
    click(button(menu(), QStringLiteral("Fichier…")));
    EXPECT_EQ(calls.filesFound, 1);
}

// ---- footer and frame tools --------------------------------------------------

TEST_F(SurfaceListTest, FooterFollowsTheLimitAndTheActiveSurface) {
    // Ten surfaces is the limit: at 9 both adding buttons work, at 10 both are off and their
    // tooltips say why. With no active surface, duplicating is off too but keeps its usual
    // tooltip, and the toolbar is hidden.
    struct Case {
        std::size_t count;
        std::optional<std::size_t> active;
        bool add, duplicate, remove;
        QString addTitle, duplicateTitle;
    };
    const QString limit = QStringLiteral("Limite de 10 surfaces atteinte");
    for (const Case& c : {Case{10, 3, false, false, true, limit, limit},
                          Case{9, 3, true, true, true, "Nouvelle surface (N)", "Dupliquer la surface active (D)"},
                          Case{2, std::nullopt, true, false, false, "Nouvelle surface (N)", "Dupliquer la surface active (D)"}}) {
        start(sceneOf(c.count, c.active));
        EXPECT_EQ(footer("Surface")->isEnabled(), c.add) << c.count;
        EXPECT_EQ(footer("Surface")->toolTip(), c.addTitle);
        EXPECT_EQ(footer("Dupliquer")->isEnabled(), c.duplicate) << c.count;
        EXPECT_EQ(footer("Dupliquer")->toolTip(), c.duplicateTitle);
        EXPECT_EQ(footer("Supprimer")->isEnabled(), c.remove);
        EXPECT_EQ(footer("Supprimer")->toolTip(), "Supprimer la surface active (Suppr)");
        EXPECT_EQ(list->findChild<QWidget*>(QStringLiteral("toolbar"))->isVisible(), c.active.has_value());
    }
}

// These buttons change nothing themselves. The callbacks of this fixture just count, so an undo
// step appearing here would mean the list had dispatched a change of its own.
TEST_F(SurfaceListTest, FooterButtonsCallTheWindow) {
    start(sceneOf(2, 0));
    click(footer("Surface"));
    click(footer("Dupliquer"));
    click(footer("Supprimer"));
    EXPECT_EQ(calls.add, 1);
    EXPECT_EQ(calls.duplicate, 1);
    EXPECT_EQ(calls.remove, 1);
    EXPECT_EQ(steps(), 0u) << "the window's operations do the changing";
}

TEST_F(SurfaceListTest, FrameToolsTakeShiftForEverySurface) {
    start(sceneOf(3, 2));
    QAbstractButton* fit = footer("Ajuster");
    // Enabled although the video file does not exist here: the kind of source is enough.
    EXPECT_TRUE(fit->isEnabled()) << "a video has a ratio";
    click(footer("Réinitialiser"));
    click(footer("Réinitialiser"), Qt::ShiftModifier);
    click(fit, Qt::ShiftModifier);
    // The plain click on Réinitialiser passes false and the one with Shift passes true, in that
    // order; Ajuster was clicked just once, with Shift.
    EXPECT_EQ(calls.resets, (std::vector<bool>{false, true}));
    EXPECT_EQ(calls.fits, (std::vector<bool>{true}));

    // Selecting the colour surface must update the same button, which is why the pointer taken
    // before is checked again.
    click(row("s0")->findChild<QLabel*>(QStringLiteral("scene-row__name")));
    EXPECT_FALSE(fit->isEnabled()) << "a colour has no ratio";
    EXPECT_EQ(fit->toolTip(), "Ajuster est indisponible : cette surface n'a pas de ratio propre (couleur, fractale ou vide)");
}

// ---- renaming -------------------------------------------------------------------

TEST_F(SurfaceListTest, RenamingCommitsOnlyATrimmedChange) {
    // Blank text and the unchanged name both close the field without an undo step. Spaces around a
    // real name are removed before it is stored, so "  Fenetre nord  " becomes "Fenetre nord" in
    // one step.
    struct Case {
        QString typed;
        std::string stored;
        std::size_t steps;
    };
    for (const Case& c : {Case{"   ", "Surface 2", 0}, Case{"Surface 2", "Surface 2", 0}, Case{"  Fenetre nord  ", "Fenetre nord", 1}}) {
        start(sceneOf(2, 1));
        doubleClick(row("s1")->findChild<QLabel*>(QStringLiteral("scene-row__name")));
        NameField* field = row("s1")->nameField();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->hasFocus());
        // The old name starts out fully selected, so the first key typed replaces it; otherwise
        // the typed text would be added to "Surface 2".
        EXPECT_EQ(field->selectedText(), "Surface 2");
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        EXPECT_EQ(surface("s1")->name, c.stored) << c.typed.toStdString();
        EXPECT_EQ(steps(), c.steps);
        EXPECT_EQ(row("s1")->nameField(), nullptr);
        EXPECT_TRUE(row("s1")->findChild<QLabel*>(QStringLiteral("scene-row__name"))->isVisible());
        EXPECT_EQ(nameOf(row("s1")), QString::fromStdString(c.stored));
    }
}

TEST_F(SurfaceListTest, EscapeCancelsRenaming) {
    start(sceneOf(2, 1));
    // No id is passed: renaming starts on the active surface, here s1.
    list->startRenaming();
    NameField* field = row("s1")->nameField();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "Autre");
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(surface("s1")->name, "Surface 2");
    EXPECT_EQ(row("s1")->nameField(), nullptr);
    EXPECT_EQ(steps(), 0u);
}

// The button is on s0 while s1 is active, so the selection has to move before the field opens.
// Enter on the keypad confirms here, where the other renaming tests use Return.
TEST_F(SurfaceListTest, RenameButtonSelectsAndEdits) {
    start(sceneOf(2, 1));
    click(button(row("s0"), QStringLiteral("Renommer")));
    EXPECT_EQ(store->scene()->activeSurfaceId, "s0");
    ASSERT_NE(row("s0")->nameField(), nullptr);
    QTest::keyClicks(row("s0")->nameField(), "Sol");
    QTest::keyClick(row("s0")->nameField(), Qt::Key_Enter);
    settle();
    EXPECT_EQ(surface("s0")->name, "Sol");
    // The name also goes into the accessible names of the row and its slider, which must follow a
    // rename.
    EXPECT_EQ(row("s0")->accessibleName(), "Sol");
    EXPECT_EQ(row("s0")->findChild<QSlider*>(QStringLiteral("scene-row__opacity"))->accessibleName(), "Opacité de Sol");
}

TEST_F(SurfaceListTest, HidingTheListDropsEditingAndTheMenu) {
    start(sceneOf(2, 1));
    click(row("s0")->sourceButton());
    ASSERT_TRUE(menuShown());
    // Opening the menu made s0 active, so renaming starts on s0 and no longer on s1.
    list->startRenaming();
    ASSERT_NE(row("s0")->nameField(), nullptr);
    QTest::keyClicks(row("s0")->nameField(), "Sol");
    // Hiding with a name half typed must discard it: after showing again the field is gone and the
    // stored name is still "Surface 1", not "Sol".
    list->hide();
    settle();
    list->show();
    settle();
    EXPECT_FALSE(menuShown());
    EXPECT_EQ(row("s0")->nameField(), nullptr);
    EXPECT_EQ(surface("s0")->name, "Surface 1");
}

// ---- source menu ----------------------------------------------------------------

TEST_F(SurfaceListTest, OneSourceMenuAtATimeAndEscapeClosesIt) {
    start(sceneOf(3));
    click(row("s0")->sourceButton());
    EXPECT_EQ(store->scene()->activeSurfaceId, "s0");
    ASSERT_TRUE(menuShown());
    // Focus goes to the first choice when the menu opens, so it can be used from the keyboard at
    // once.
    QWidget* fileChoice = button(menu(), QStringLiteral("Fichier…"));
    EXPECT_TRUE(fileChoice->hasFocus());
    EXPECT_EQ(menu()->accessibleName(), "Source de Surface 1");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(menu())->role(), QAccessible::Grouping);

    click(row("s2")->sourceButton());
    // Counts menus whether visible or not. This relies on the settle() inside click(), which lets
    // the first menu's deferred deletion take place.
    EXPECT_EQ(list->findChildren<QWidget*>(QStringLiteral("source-menu")).size(), 1) << "opening another closes the first";
    EXPECT_TRUE(row("s2")->isAncestorOf(menu()));
    EXPECT_EQ(button(menu(), QStringLiteral("Fichier…"))->toolTip(), "Choisir un autre fichier vidéo ou image");
    EXPECT_TRUE(button(menu(), QStringLiteral("Fichier…"))->isChecked());

    // Sent to whichever widget has the focus, as a real key press would be. Focus must then return
    // to the button that opened the menu, so a keyboard user keeps their place.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(menuShown());
    EXPECT_TRUE(row("s2")->sourceButton()->hasFocus());

    click(row("s2")->sourceButton());
    click(row("s2")->sourceButton());
    EXPECT_FALSE(menuShown()) << "the source button toggles";
}

// The upper-case .MOV shows that the extension is compared without regard to case. Neither path is
// created by the test, so the kind comes from the name, not from the contents.
TEST_F(SurfaceListTest, ChosenFileBecomesTheSourceByItsExtension) {
    struct Case {
        QString path;
        SourceKind kind;
    };
    for (const Case& c : {Case{"/media/Vue.MOV", SourceKind::Video}, Case{"/media/affiche.avif", SourceKind::Image}}) {
        start(sceneOf(2, 1));
        dialogs.answers = {c.path};
        click(row("s0")->sourceButton());
        click(button(menu(), QStringLiteral("Fichier…")));
        EXPECT_FALSE(menuShown());
        // The dialogs keep their records across the cases of this loop, so the last entry is the
        // one made by this case.
        EXPECT_EQ(dialogs.titles.back(), "Remplacer la source");
        EXPECT_EQ(dialogs.filters.back().name, "Vidéo ou image");
        EXPECT_EQ(dialogs.filters.back().extensions,
                  (QStringList{"mp4", "webm", "mkv", "mov", "png", "jpg", "jpeg", "webp", "bmp", "gif", "avif"}));
        EXPECT_EQ(surface("s0")->source->kind, c.kind);
        EXPECT_EQ(surface("s0")->source->path, c.path.toStdString());
        EXPECT_EQ(store->scene()->activeSurfaceId, "s0");
    }
}

// The dialog's filter is no guarantee of what comes back, so the list checks the extension itself.
// A refusal gives an error, leaves the colour in place and costs no undo step.
TEST_F(SurfaceListTest, FileOfAnotherTypeIsReportedAndChangesNothing) {
    start(sceneOf(2, 0));
    dialogs.answers = {QStringLiteral("/docs/notes.txt")};
    click(row("s0")->sourceButton());
    click(button(menu(), QStringLiteral("Fichier…")));
    EXPECT_EQ(calls.errors, QStringList{"notes.txt : type de fichier non reconnu (vidéo ou image attendue)."});
    EXPECT_EQ(surface("s0")->source->color, "#3AA6B9");
    EXPECT_EQ(steps(), 0u);
}

TEST_F(SurfaceListTest, HexFieldAppliesOnlySixDigits) {
    start(sceneOf(1, 0));
    click(row("s0")->sourceButton());
    auto* picker = list->findChild<ColorPicker*>(QStringLiteral("color-picker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible()) << "open at first for a colour source";
    QLineEdit* hex = picker->hexField();
    EXPECT_EQ(hex->text(), "#3AA6B9");
    EXPECT_EQ(hex->placeholderText(), "#RRGGBB");
    EXPECT_EQ(hex->accessibleName(), "Couleur en hexadécimal");

    click(hex);
    hex->selectAll();
    // Five digits: Return is ignored and the colour in the store stays as it was.
    QTest::keyClicks(hex, "#12ab3");
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(surface("s0")->source->color, "#3AA6B9");
    EXPECT_EQ(hex->text(), "#12ab3") << "the text stays for correcting";

    // The cursor is still at the end of the text, so one more key completes it to "#12ab3F". The
    // value is stored as typed, with its mix of cases, and the refused attempt before it leaves no
    // undo step.
    QTest::keyClicks(hex, "F");
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(surface("s0")->source->color, "#12ab3F");
    EXPECT_EQ(steps(), 1u);
}

TEST_F(SurfaceListTest, SwatchAppliesAtOnceAndIsMarked) {
    start(sceneOf(2, 1));
    click(row("s1")->sourceButton());
    auto* picker = list->findChild<ColorPicker*>(QStringLiteral("color-picker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->isVisible()) << "closed at first without a colour source";
    // s1 has no source, so the field starts from black instead of a stored colour.
    EXPECT_EQ(picker->hexField()->text(), "#000000");
    click(button(menu(), QStringLiteral("Couleur")));
    ASSERT_TRUE(picker->isVisible());
    QAbstractButton* amber = button(picker, QStringLiteral("Ambre"));
    ASSERT_NE(amber, nullptr);
    EXPECT_EQ(amber->toolTip(), "Ambre");
    // Unlike choosing a file, picking a swatch leaves the menu open, so the picker, the choice
    // marked in the menu and its text about the current source must all follow the new colour.
    click(amber);
    EXPECT_EQ(surface("s1")->source->kind, SourceKind::Color);
    EXPECT_EQ(surface("s1")->source->color, "#FFB347");
    EXPECT_TRUE(amber->property("selected").toBool());
    EXPECT_FALSE(button(picker, QStringLiteral("Noir"))->property("selected").toBool());
    EXPECT_EQ(picker->hexField()->text(), "#FFB347");
    EXPECT_TRUE(button(menu(), QStringLiteral("Couleur"))->isChecked());
    EXPECT_EQ(menu()->findChild<QLabel*>(QStringLiteral("source-menu__current"))->text(),
              "Actuelle : #FFB347. Un autre type la remplace, Ctrl+Z pour revenir.");
}

TEST_F(SurfaceListTest, FractalChoiceTurnsTheSurfaceIntoTheFirstGenerator) {
    start(sceneOf(2, 1));
    click(row("s0")->sourceButton());
    QAbstractButton* fractal = button(menu(), QStringLiteral("Fractale"));
    EXPECT_EQ(fractal->toolTip(), "Transformer en fractale et ouvrir ses réglages");
    click(fractal);

    const GeneratorDescriptor& first = generatorCatalogue().front();
    // The reference stays valid after the temporary surface pointer is gone, because the scene in
    // the store still holds this source.
    const SurfaceSource& source = *surface("s0")->source;
    EXPECT_EQ(source.kind, SourceKind::Fractal);
    EXPECT_EQ(source.fractalId, first.id);
    const ViewCenter centre = generatorDefaultCenter(first.id);
    // Exact comparison is right here: the centre is copied from the generator's default, not
    // computed.
    EXPECT_EQ(source.params.centerX, centre.x);
    EXPECT_EQ(source.params.centerY, centre.y);
    EXPECT_EQ(source.params.zoom, 1.0);
    EXPECT_TRUE(source.params.values.empty()) << "each parameter at the generator's default, none stored";
    EXPECT_EQ(store->scene()->activeSurfaceId, "s0");
    // Choosing the generator also asks the window to open its panel, hence the first call; the
    // settings button further down makes the second.
    EXPECT_EQ(calls.generator, 1);
    EXPECT_FALSE(menuShown());

    // Now a generator: its settings button appears and opens the panel
    // without replacing the source.
    QAbstractButton* settings = button(row("s0"), QStringLiteral("Réglages de la fractale"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    // The steps taken so far include the change of source, so compare with this count rather than
    // with zero.
    const auto stepsBefore = steps();
    click(settings);
    EXPECT_EQ(calls.generator, 2);
    EXPECT_EQ(steps(), stepsBefore);
}

TEST(DefaultGeneratorSource, IsTheFirstCatalogueEntryAtItsDefaultView) {
    const SurfaceSource source = defaultGeneratorSource();
    EXPECT_EQ(source.fractalId, "mandelbrot");
    const ViewCenter centre = generatorDefaultCenter("mandelbrot");
    // Guards the two checks that follow: if the default centre were (0, 0), they would pass even
    // when the source never received it.
    EXPECT_NE(centre, ViewCenter{}) << "a centre of its own, so the merge is seen";
    EXPECT_EQ(source.params.centerX, centre.x);
    EXPECT_EQ(source.params.centerY, centre.y);
    // With the centre set back to zero, the rest must equal a default FractalParams, which covers
    // the other fields without naming them.
    FractalParams rest = source.params;
    rest.centerX = rest.centerY = 0.0;
    EXPECT_EQ(rest, FractalParams{}) << "no parameter value stored either";
}

// ---- opacity ----------------------------------------------------------------------


TEST_F(SurfaceListTest, EachOpacityChangeIsOneUndoStep) {
    start(sceneOf(2, 1));
    auto* slider = row("s1")->findChild<QSlider*>(QStringLiteral("scene-row__opacity"));
    EXPECT_EQ(slider->accessibleName(), "Opacité de Surface 2");
    slider->setFocus();
    // Each Left key takes one percent off, so four keys go from 100 to 96 and must leave four undo
    // steps, not one merged step.
    for (int i = 0; i < 4; ++i) QTest::keyClick(slider, Qt::Key_Left);
    settle();
    EXPECT_DOUBLE_EQ(surface("s1")->opacity, 0.96);
    EXPECT_EQ(steps(), 4u);
    const QString shown = row("s1")->findChild<QLabel*>(QStringLiteral("scene-row__opacity-value"))->text();
    // The space before the percent sign is a no-break space (U+00A0), so a plain space in the
    // expected text would fail.
    EXPECT_EQ(shown, QStringLiteral("96") + QChar(0x00A0) + QStringLiteral("%"));
    EXPECT_EQ(slider->accessibleDescription(), shown);
    EXPECT_EQ(button(row("s1"), QStringLiteral("Explication : Opacité de Surface 2"))->toolTip(), "Explication : Opacité de Surface 2");
}

TEST_F(SurfaceListTest, DraggedSliderStaysUnderThePointer) {
    Scene scene = sceneOf(2, 0);
    Surface half = *scene.surfaces[0];
    half.opacity = 0.5;
    scene.surfaces[0] = std::make_shared<const Surface>(half);
    start(std::move(scene));
    SurfaceRow* r = row("s0");
    auto* slider = r->findChild<QSlider*>(QStringLiteral("scene-row__opacity"));
    ASSERT_EQ(slider->value(), 50);
    // Pressing on the handle itself starts a drag; a press on the groove would not take hold of
    // it, and isSliderDown() below would fail.
    const QPoint grab = velmora::testing::sliderHandleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, grab);
    ASSERT_TRUE(slider->isSliderDown());
    int last = slider->value();
    for (int dx = 6; dx <= 30; dx += 6) {
        QTest::mouseMove(slider, grab + QPoint(dx, 0));
        settle();
        // Each move dispatches a change that refreshes the list while the button is held.
        // Replacing the row or slider at that point would end the drag, so both must remain the
        // same objects.
        EXPECT_EQ(r->findChild<QSlider*>(QStringLiteral("scene-row__opacity")), slider);
        EXPECT_EQ(row("s0"), r);
        EXPECT_TRUE(slider->isSliderDown()) << dx;
        EXPECT_GT(slider->value(), last) << dx;
        last = slider->value();
        // The slider holds whole percents and the store a fraction: a value of 57 would be stored
        // as 0.57.
        EXPECT_DOUBLE_EQ(surface("s0")->opacity, last / 100.0);
    }
    // Released where the last move ended, so the release adds no change. The five moves, at 6, 12,
    // 18, 24 and 30 pixels, account for the five undo steps.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, grab + QPoint(30, 0));
    settle();
    EXPECT_FALSE(slider->isSliderDown());
    EXPECT_EQ(slider->value(), last);
    EXPECT_EQ(steps(), 5u) << "one step per change, no coalescing";
}

TEST_F(SurfaceListTest, UndoneOpacityReachesTheSlider) {
    start(sceneOf(1, 0));
    auto* slider = row("s0")->findChild<QSlider*>(QStringLiteral("scene-row__opacity"));
    slider->setFocus();
    // Page Down takes ten percent off in a single change, so one undo is enough to bring the
    // slider back to 100.
    QTest::keyClick(slider, Qt::Key_PageDown);
    ASSERT_EQ(slider->value(), 90);
    store->dispatch(action::Undo{});
    EXPECT_EQ(slider->value(), 100);
    // Setting the slider from the store must not be taken for a user's change: that would record a
    // new step straight after the undo.
    EXPECT_EQ(steps(), 0u) << "showing the undone value dispatches nothing";
}

} // namespace
} // namespace velmora::testing
