/*
 * Drives the main window with key presses, clicks, drops and timer signals, then reads the result
 * from the scene store, the labels and the confirmation dialog. WindowTest builds a store from a
 * scene and a window on that store, with scripted dialogs in place of the file choosers; its
 * derived fixtures change the starting scene or the window options. An answer has to be queued in
 * those dialogs before the step that asks for a file. The session tests run complete sessions over
 * a storage of their own, and one test uses an output view without the main window.
 */
#include "ui_test_support.hpp"

#include "render/compositor.hpp"
#include "scene/scene_file.hpp"
#include "ui/output_view.hpp"
#include "ui/region_guard.hpp"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The surface covers the full frame, so a drop at the centre of the window lands on it as long as
// it is visible. Pass false for visible to get a surface that the check before projection reports.
SurfacePtr colourSurface(const char* id, const char* name, bool visible = true) {
    Surface s = newSurface(id, name, true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(colorSource("#336699"));
    s.visible = visible;
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

// The scene with nothing to report: one visible surface "a" and one zone "z". Tests refer to both
// ids directly, and UnsafeWindowTest starts from this scene to spoil it.
Scene readyScene() {
    Scene scene;
    scene.surfaces = {colourSurface("a", "Mur")};
    scene.masks = {std::make_shared<const ExclusionZone>(newZone("z", "Sortie"))};
    scene.activeSurfaceId = "a";
    return scene;
}

// Plays the part of a timer's delay running out.
void fire(QTimer* timer) {
    // Stopped first, so that the real delay can't run out a second time later in the test. The
    // signal is then invoked by name, since QTimer::timeout can't be emitted from outside the
    // class.
    timer->stop();
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
}

class WindowTest : public ::testing::Test {
protected:
    // The comma expression runs uiApp() and then gives 0 to app. As app is the first member, the
    // application object exists before the window is constructed.
    explicit WindowTest(Scene scene = readyScene(), MainWindow::Options options = {false, false})
        : app((uiApp(), 0)), store(std::move(scene)), window(store, dialogs, options) {
        window.show();
        window.activateWindow();
        // Key presses and the checks on the focused widget need an active window, so construction
        // waits for it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QString text(const char* name) { return find<QLabel>(window, name)->text(); }

    // Its value is of no use; its place is. Members are initialised in the order they are
    // declared, so this one must stay above the others.
    int app;
    ScriptedDialogs dialogs;
    // Holds the files a test writes, and also gives paths to files that are deliberately never
    // created.
    QTemporaryDir dir;
    // Stays above the window, which is built on it and must be destroyed first.
    SceneStore store;
    MainWindow window;
};

} // namespace

// With the ready scene the check finds nothing, so no question comes between the key and show
// mode. Tab and the button switch both ways, while Escape is used here to come back.
TEST_F(WindowTest, NothingToReportEntersShowModeAtOnce) {
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_FALSE(store.state().editMode);
    EXPECT_FALSE(window.confirmDialog().isVisible());
    EXPECT_FALSE(window.panelRegion().isVisible());
    // Tab comes back.
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(store.state().editMode);
    EXPECT_TRUE(window.panelRegion().isVisible());
    // The "Projeter" button toggles too.
    find<QPushButton>(window, "project-button")->click();
    EXPECT_FALSE(store.state().editMode);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(store.state().editMode);
}

// What a screen reader says for the buttons in the window's corner: their
// names, never the glyph drawn beside them; the pictures are icons.
TEST_F(WindowTest, CornerButtonsAreReadByTheirNames) {
    struct Case {
        const char* object;
        QString name;
        // Whether the button must carry an icon; the quit button must have none.
        bool icon;
    };
    const Case cases[] = {
        {"project-button", QStringLiteral("Projeter"), true},
        {"help-button", QStringLiteral("Aide"), true},
        {"quit-button", QStringLiteral("Quitter Velmora"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        auto* b = find<QPushButton>(window, c.object);
        ASSERT_NE(b, nullptr);
        // Asks Qt's accessibility layer, the one a screen reader talks to, instead of reading the
        // widget's own text.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name), c.name);
        EXPECT_EQ(!b->icon().isNull(), c.icon);
    }
    // The visible text must be the bare word too, so the picture can't have been put into the
    // string.
    EXPECT_EQ(find<QPushButton>(window, "project-button")->text(), QStringLiteral("Projeter"));
}

// Starts with two things to report: a protected zone that is switched off and a surface that is
// hidden.
class UnsafeWindowTest : public WindowTest {
protected:
    // Static because it supplies the argument of the base constructor and so runs before there is
    // any object.
    static Scene unsafe() {
        Scene scene = readyScene();
        ExclusionZone off = newZone("z", "Sortie");
        off.enabled = false;
        // Replaces the list instead of adding to it; the enabled zone with the same id "z" must
        // not remain beside this one.
        scene.masks = {std::make_shared<const ExclusionZone>(off)};
        scene.surfaces.push_back(colourSurface("h", "Cachée", false));
        return scene;
    }
    UnsafeWindowTest() : WindowTest(unsafe()) {}
};

// The question opens with the focus on the cancel button, so Enter pressed by habit goes back to
// editing. Only a deliberate click on the other button projects.
TEST_F(UnsafeWindowTest, PreProjectionCheckAsksAndEnterDoesNotConfirm) {
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(window.confirmDialog().isPending());
    EXPECT_TRUE(window.confirmDialog().isVisible());
    QStringList texts;
    // Collects the texts of the whole dialog, so the checks below don't depend on which label
    // holds which line.
    for (auto* l : window.confirmDialog().findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Projeter sans toutes les zones protégées ?"));
    EXPECT_TRUE(texts.contains("Sécurité du public"));
    EXPECT_TRUE(texts.contains("• Zone protégée « Sortie » désactivée : la zone sera éclairée"));
    EXPECT_TRUE(texts.contains("• Surface « Cachée » masquée"));
    auto* cancel = find<QPushButton>(window, "confirm-dialog__cancel");
    auto* confirm = find<QPushButton>(window, "confirm-dialog__confirm");
    EXPECT_EQ(cancel->text(), "Revenir à l'édition");
    EXPECT_EQ(confirm->text(), "Projeter sans protection");
    EXPECT_EQ(QApplication::focusWidget(), cancel);
    // Sent to the focused widget, as a real key press would be, and not to the button by name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(window.confirmDialog().isPending());
    EXPECT_TRUE(store.state().editMode) << "Enter acted on the focused cancel button";

    // Confirming projects anyway.
    QTest::keyClick(&window, Qt::Key_Tab);
    // The pointer found during the first question is used again here, so the dialog has to keep
    // its buttons from one question to the next.
    confirm->click();
    EXPECT_FALSE(store.state().editMode);
}

// Follows one label through a project's life: never saved, just saved, saved, modified, saved
// again in place, then replaced by another file.
TEST_F(WindowTest, StatusBarThroughSaveChangeSelectionAndLoad) {
    auto* project = find<QLabel>(window, "status-bar__project");
    EXPECT_EQ(project->text(), "projet non enregistré");

    const QString path = dir.filePath("spectacle.velmora");
    // The project has no path yet, so save(false) has to ask for one and takes this answer.
    dialogs.answers.push_back(path);
    window.save(false);
    EXPECT_EQ(dialogs.titles.back(), "Enregistrer le projet");
    EXPECT_EQ(dialogs.filters.back().name, "Projet Velmora");
    // The extension the desktop knows as application/x-velmora-project.
    EXPECT_EQ(dialogs.filters.back().extensions, QStringList{"velmora"});
    EXPECT_EQ(project->text(), "spectacle.velmora · enregistré");
    ASSERT_TRUE(QFile::exists(path));
    // The mark lasts 2.5 s: the test plays the timer's part.
    auto* savedTimer = window.findChild<QTimer*>("status-bar__saved-timer");
    ASSERT_TRUE(savedTimer);
    EXPECT_TRUE(savedTimer->isActive());
    EXPECT_TRUE(savedTimer->isSingleShot());
    EXPECT_EQ(savedTimer->interval(), 2500);
    // Handles waiting events without playing the timer, to show that the mark doesn't vanish at
    // the first pass of the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(project->text(), "spectacle.velmora · enregistré");
    fire(savedTimer);
    EXPECT_EQ(project->text(), "spectacle.velmora");

    store.dispatch(action::SetSurfaceOpacity{"a", 0.5});
    // The state depends on the content, not on the number of changes: 0.5 differs from what was
    // saved, and going back to 1.0 just below matches it again, so "modifié" disappears.
    EXPECT_EQ(project->text(), "spectacle.velmora · modifié");
    store.dispatch(action::SetSurfaceOpacity{"a", 1.0});
    EXPECT_EQ(project->text(), "spectacle.velmora");

    store.dispatch(action::AddSurface{newSurface("b", "Autre", true, fullFramePoints())});
    window.save(false); // in place: no dialog
    // Still the one title from the first save, which proves that the second opened no dialog.
    EXPECT_EQ(dialogs.titles.size(), 1);
    store.dispatch(action::SetActiveSurface{"a"});
    // The mark of the second save is still up, as nobody has played its timer. Had the selection
    // counted as a change, "modifié" would stand here.
    EXPECT_EQ(project->text(), "spectacle.velmora · enregistré") << "selecting is not a modification";

    // A project whose video is gone: banner naming it, and nothing changed.
    Scene moved = readyScene();
    Surface video = newSurface("v", "Façade", true, fullFramePoints());
    // This path is never written to, so the reference is already broken when the project is
    // loaded.
    video.source = std::make_shared<const SurfaceSource>(videoSource(dir.filePath("disparue.mp4").toStdString()));
    moved.surfaces.push_back(std::make_shared<const Surface>(video));
    const QString movedPath = dir.filePath("ancien.velmora");
    QFile f(movedPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(sceneToText(moved, true)));
    // Closed before loading, so that the whole text is on disk when the window reads it.
    f.close();
    dialogs.answers.push_back(movedPath);
    window.load();
    EXPECT_EQ(dialogs.titles.back(), "Ouvrir un projet");
    // The message names the surface, "Façade", and not the missing file, so the user knows which
    // row to repair.
    EXPECT_EQ(window.errorMessage(), "Fichier introuvable pour « Façade ». Sélectionnez le fichier correspondant (bouton Rechercher…).");
    EXPECT_TRUE(project->text().startsWith("ancien.velmora")) << "the project is the new file";
    EXPECT_FALSE(project->text().contains("modifié")) << "keeping the missing file's reference changes nothing";
    bool bannerShown = false;
    // Several banners share this object name. Those with the "zone" property set belong to the
    // protected zones and must not be counted as the error banner.
    for (auto* banner : window.findChildren<QWidget*>("error-banner")) {
        if (banner->isVisible() && !banner->property("zone").toBool()) bannerShown = true;
    }
    EXPECT_TRUE(bannerShown);
}

// Goes through three refusals: the user cancels, the file can't be read as a project, and the
// place can't be written. After each of them the work in progress must be unchanged.
TEST_F(WindowTest, LoadAsksFirstWhenModifiedAndRefusesBadFiles) {
    // Renaming makes the project modified, and that is what makes load() ask first.
    store.dispatch(action::SetSurfaceName{"a", "Renommée"});
    window.load();
    ASSERT_TRUE(window.confirmDialog().isPending());
    window.confirmDialog().answer(false);
    EXPECT_TRUE(dialogs.titles.isEmpty()) << "cancelled before any dialog";

    const QString bad = dir.filePath("casse.velmora");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Text that breaks off in the middle of an object, so it can't be parsed as JSON.
    f.write("{ pas du json");
    f.close();
    dialogs.answers.push_back(bad);
    window.load();
    // The file is asked for only after this yes, which is when the queued answer is used.
    window.confirmDialog().answer(true);
    EXPECT_EQ(window.errorMessage(), "Impossible de charger le projet. Le fichier semble invalide ou corrompu.");
    EXPECT_EQ(store.scene()->surfaces[0]->name, "Renommée") << "nothing else changes";

    // An unwritable place.
    dialogs.answers.push_back(dir.filePath("nulle/part/projet.velmora"));
    // With true, the place is asked for under the title "sous". The folders "nulle/part" don't
    // exist, so writing fails.
    window.save(true);
    EXPECT_EQ(dialogs.titles.back(), "Enregistrer le projet sous");
    EXPECT_EQ(window.errorMessage(), "Impossible d'enregistrer le projet.\nVérifiez que l'emplacement est accessible en écriture.");
    // A failed save must not adopt the path; otherwise the next plain save would go straight to a
    // place that doesn't work.
    EXPECT_FALSE(window.projectPath());
}

// The place of the drop decides: over a visible surface the file becomes its source, elsewhere it
// makes a new surface. The events are sent by hand, without a real drag.
TEST_F(WindowTest, DropsTargetSurfacesOrAddNewOnes) {
    QImage picture(8, 4, QImage::Format_RGB888);
    picture.fill(Qt::red);
    const QString png = dir.filePath("rouge.png");
    ASSERT_TRUE(picture.save(png));

    // Onto the surface (it covers the whole output): its source is replaced.
    QMimeData mime;
    // The events below keep a pointer to this object and not a copy, so it has to live until the
    // drop has been handled.
    mime.setUrls({QUrl::fromLocalFile(png)});
    const QPoint centre = window.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(find<QWidget>(window, "drop-zone")->property("hover").toBool());
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // The drop ends the hover as well; no leave event is sent to do it.
    EXPECT_FALSE(find<QWidget>(window, "drop-zone")->property("hover").toBool());
    ASSERT_EQ(store.scene()->surfaces.size(), 1u);
    EXPECT_EQ(store.scene()->surfaces[0]->source->kind, SourceKind::Image);
    EXPECT_EQ(store.scene()->surfaces[0]->source->name, "rouge.png");

    // Onto nothing: new surfaces up to ten, then one message per file.
    store.dispatch(action::SetSurfaceVisible{"a", false});
    QStringList many;
    // The hidden surface no longer catches drops but still counts towards the limit. With it,
    // clip0 to clip8 make ten surfaces, and clip9 and clip10 are refused. The banner keeps the
    // last message, the one for clip10.
    for (int i = 0; i < 11; ++i) many << dir.filePath(QStringLiteral("clip%1.mp4").arg(i));
    window.dropFiles(many, QPointF(centre));
    EXPECT_EQ(store.scene()->surfaces.size(), 10u);
    EXPECT_EQ(window.errorMessage(), "Limite de 10 surfaces atteinte : « clip10.mp4 » ignoré.");
    // Of several files added together, the last one accepted becomes the active surface.
    EXPECT_EQ(store.scene()->activeSurfaceId, store.scene()->surfaces.back()->id);

    // The limit is already reached here, and the message is still about the type: a file that
    // isn't recognised is refused for that reason first.
    window.dropFiles({dir.filePath("notes.txt")}, QPointF(centre));
    EXPECT_EQ(window.errorMessage(), "notes.txt : type de fichier non reconnu (vidéo ou image attendue).");
}

TEST_F(WindowTest, FilesPlacedOnASurfaceAreTakenInOrderFromTheFirst) {
    // The first path is the one for the target: unknown, it leaves the target
    // alone and its message stays; the next file makes a surface of its own.
    window.placeFiles({dir.filePath("notes.txt"), dir.filePath("clip.mp4")}, std::string("a"));
    // One surface from the fixture and one for clip.mp4; notes.txt made none. Neither file exists
    // on disk, so the type is judged by the name.
    ASSERT_EQ(store.scene()->surfaces.size(), 2u);
    EXPECT_EQ(store.scene()->surfaces[0]->source->kind, SourceKind::Color) << "the target keeps its source";
    EXPECT_EQ(store.scene()->surfaces[1]->source->name, "clip.mp4");
    EXPECT_EQ(window.errorMessage(), "notes.txt : type de fichier non reconnu (vidéo ou image attendue).");

    // A known first file goes onto the target and clears the message first.
    window.placeFiles({dir.filePath("rouge.png"), dir.filePath("notes.txt")}, std::string("a"));
    EXPECT_EQ(store.scene()->surfaces[0]->source->name, "rouge.png");
    // The second file is refused after the first has cleared the banner. The same words as before
    // are thus a new message and not the old one left standing.
    EXPECT_EQ(window.errorMessage(), "notes.txt : type de fichier non reconnu (vidéo ou image attendue).");
}

// Places a real picture with no target, then waits for the corners of the new surface to follow
// the picture's proportions.
TEST_F(WindowTest, NewImageSurfaceIsFittedToItsPicture) {
    QImage portrait(30, 60, QImage::Format_RGB888);
    portrait.fill(Qt::green);
    const QString png = dir.filePath("portrait.png");
    ASSERT_TRUE(portrait.save(png));
    window.placeFiles({png}, std::nullopt);
    // The new surface is the active one; its id is copied because the scene is read afresh at each
    // try below.
    const std::string id = *store.scene()->activeSurfaceId;
    // The fitting may come after placeFiles() has returned, so the corner is polled instead of
    // being read once.
    ASSERT_TRUE(processUntil([&] {
        for (const auto& s : store.scene()->surfaces)
            if (s->id == id) return s->points.p0.y == 0.0;
        return false;
    }));
    const auto& s = *store.scene()->surfaces.back();
    EXPECT_TRUE(s.pristine) << "fitting keeps the surface pristine";
    // At 30 by 60 the picture is twice as high as wide, so the height is what limits it and it
    // must span from 0 to 1.
    EXPECT_DOUBLE_EQ(s.points.p3.y, 1.0) << "a portrait touches the top and bottom";
}

// A throw inside the panel must stop the panel and leave the output running. The second half
// checks that a throw from an event handler ends the same way as one from run().
TEST_F(WindowTest, ARegionThatThrowsShowsItsCrashScreenOnly) {
    Compositor& compositor = window.outputView().compositor();
    window.panelRegion().run([] { throw std::runtime_error("panneau cassé"); });
    EXPECT_TRUE(window.panelRegion().hasCrashed());
    QStringList texts;
    for (auto* l : window.panelRegion().findChildren<QLabel*>()) {
        // Whatever the crash screen has covered or replaced is still among the children, so hidden
        // labels are left out.
        if (l->isVisible()) texts << l->text();
    }
    // The text before the colon names the region that stopped.
    EXPECT_TRUE(texts.contains("Panneau : L'interface s'est arrêtée sur une erreur."));
    EXPECT_TRUE(texts.contains("panneau cassé"));
    EXPECT_TRUE(texts.contains("La scène est conservée par la sauvegarde automatique."));
    EXPECT_FALSE(window.outputRegion().hasCrashed());
    // The output keeps rendering.
    const long before = compositor.getStats().renderCount;
    store.dispatch(action::SetSurfaceOpacity{"a", 0.3});
    EXPECT_TRUE(processUntil([&] { return compositor.getStats().renderCount > before; }));

    // An exception from an event handler inside a region reaches the same place.
    class Throwing : public QWidget {
    protected:
        // Throws for the plain User event and passes the others on, so the widget can be created
        // and placed normally before the test sends its event.
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) throw std::runtime_error("réglage cassé");
            return QWidget::event(e);
        }
    };
    // A local object with the window as its parent: it is destroyed at the end of the test, ahead
    // of the window, which therefore never deletes it.
    RegionGuard other(QStringLiteral("Réglages image"), true, &window);
    auto* inner = new Throwing;
    other.setContent(inner);
    QEvent user(QEvent::User);
    QApplication::sendEvent(inner, &user);
    // Can be read at once, because sendEvent() delivers the event before it returns.
    EXPECT_TRUE(other.hasCrashed());
}

// Here the throw comes from the window's own key handling and not from a region, so the crash
// screen has to take the whole window.
TEST_F(WindowTest, AFailureOfTheWindowsOwnHandlersShowsTheWholeWindowCrashScreen) {
    // A key the window handles itself ("N" adds a surface) ends in a throw.
    const auto listener = store.subscribe([](const AppState&, const AppState&) { throw std::runtime_error("ajout cassé"); });
    window.setFocus();
    QTest::keyClick(&window, Qt::Key_N);
    // Removed right after the key, since it would throw again at any later change of the store.
    store.unsubscribe(listener);
    ASSERT_TRUE(window.hasCrashed());
    QStringList texts;
    for (auto* l : window.findChildren<QLabel*>()) {
        // The labels of the normal interface are children of the window too; the name prefix keeps
        // those of the crash screen only.
        if (l->isVisible() && l->objectName().startsWith(QStringLiteral("crash-screen"))) texts << l->text();
    }
    // The same sentence as for a region, but with no region name in front of it.
    EXPECT_TRUE(texts.contains("L'interface s'est arrêtée sur une erreur.")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("ajout cassé"));
    // It covers the whole window and offers the reload.
    auto* reload = window.findChild<QPushButton*>("crash-screen__reload");
    ASSERT_TRUE(reload && reload->isVisible());
    // The screen is two levels above its button. Another layer in its layout would make this point
    // at the wrong widget.
    QWidget* screen = reload->parentWidget()->parentWidget();
    EXPECT_EQ(screen->geometry(), window.rect());
    // What is checked is the request alone. The rebuilding belongs to the session and is covered
    // by RelaunchRebuildsTheInterfaceFromTheAutosave.
    QSignalSpy reloads(&window, &MainWindow::reloadRequested);
    reload->click();
    EXPECT_EQ(reloads.count(), 1);
}

// The same ready scene, with the first window option set so that the window opens in full screen.
class FullScreenWindowTest : public WindowTest {
protected:
    FullScreenWindowTest() : WindowTest(readyScene(), {true, false}) {}
};

// Leaving full screen during a show is taken as a wish to edit: the window returns to edit mode,
// unfolds its panel and goes back to full screen.
TEST_F(FullScreenWindowTest, LeavingFullScreenComesBackToEditing) {
    // Full screen is granted by the window system and can come late, hence the wait.
    ASSERT_TRUE(processUntil([&] { return window.isFullScreen(); }));
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_FALSE(store.state().editMode);
    // Folded on purpose, so that the check at the end proves the panel was opened again.
    window.setPanelCollapsed(true);
    window.showNormal();
    EXPECT_TRUE(processUntil([&] { return store.state().editMode && window.isFullScreen(); }));
    EXPECT_FALSE(window.panelCollapsed());
    EXPECT_TRUE(window.panelRegion().isVisible());
}

// Three sessions use the same storage one after the other. The blocks matter: each of the first
// two sessions has to end before the next one reads what it left.
TEST(AppSessionTest, TwoRunsShareTheScene) {
    uiApp();
    // Declared outside the blocks because the storage and the dialogs must outlive every session
    // built on them.
    SessionGround ground;
    {
        AppSession first(ground.storage, ground.dialogs, {false, false});
        EXPECT_EQ(first.store().scene()->surfaces[0]->id, "demo-gauche") << "first start: the demonstration";
        first.store().dispatch(action::SetSurfaceName{"demo-centre", "Plafond"});
        first.store().dispatch(action::RemoveSurface{"demo-droite"});
    }
    {
        AppSession second(ground.storage, ground.dialogs, {false, false});
        // Three demonstration surfaces less the one removed leave two, with the renamed one
        // second.
        ASSERT_EQ(second.store().scene()->surfaces.size(), 2u);
        EXPECT_EQ(second.store().scene()->surfaces[1]->name, "Plafond");
        // The scene is carried over but the undo history isn't, so the second run can't undo what
        // the first one did.
        EXPECT_TRUE(second.store().state().history.past.empty());
        EXPECT_FALSE(second.window().isModified());
    }
    // Valid JSON with a wrong shape: the points are a plain number. The entry must be refused as a
    // whole, not loaded in part.
    ASSERT_TRUE(ground.storage.write(kAutosaveKey, "{\"version\": 4, \"surfaces\": [{\"points\": 3}]}"));
    AppSession third(ground.storage, ground.dialogs, {false, false});
    // Back to three surfaces, so nothing remains of the two that the earlier runs had saved.
    EXPECT_EQ(third.store().scene()->surfaces.size(), 3u) << "a corrupt entry starts on the demonstration";
}

// The question on quitting has the same focus rule as the one before projection. The tabs then
// behave as one ring for the arrow keys.
TEST_F(WindowTest, QuitAsksAndTabsMoveWithArrows) {
    window.quit();
    ASSERT_TRUE(window.confirmDialog().isPending());
    EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>(window, "confirm-dialog__cancel"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window.confirmDialog().isPending());
    EXPECT_TRUE(window.isVisible());

    auto tabs = find<QWidget>(window, "tabs")->findChildren<QPushButton*>();
    ASSERT_EQ(tabs.size(), 4); // "Surfaces", "Zones protégées", "Projet", "Cues"
    tabs[0]->setFocus();
    QTest::keyClick(tabs[0], Qt::Key_Right);
    EXPECT_EQ(window.activeTab(), 1);
    // Sent to whatever has the focus, because the focus moves along with the active tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(window.activeTab(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // The ring closes at both ends: Right from tab 3 gives 0, and Left from tab 0 gives 3.
    EXPECT_EQ(window.activeTab(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(window.activeTab(), 3);

    // The button that counts the zones also leads to them: tab 1 is "Zones protégées".
    find<QPushButton>(window, "exclusion-status")->click();
    EXPECT_EQ(window.activeTab(), 1);
    EXPECT_EQ(find<QPushButton>(window, "exclusion-status")->text(), "1 zone protégée active");
}

// One zone switched off is named in the banner; from two on, the banner gives their number and its
// button acts on both.
TEST_F(WindowTest, ZoneBannerNamesZonesSwitchedOff) {
    store.dispatch(action::AddMask{newZone("y", "Extincteur")});
    store.dispatch(action::SetMaskEnabled{"z", false});
    // Switching the zone off in the store and reporting it to the window are two separate calls.
    // The name is passed along for the banner's text.
    window.noteZoneDisabled("z", "Sortie");
    EXPECT_EQ(window.zoneBannerText(), "Zone protégée « Sortie » désactivée : elle laisse passer la lumière.");
    // The same button is kept while the banner grows; its text goes from undoing one change to
    // switching everything back on.
    auto* action = find<QPushButton>(window, "error-banner__action");
    EXPECT_EQ(action->text(), "Annuler");
    store.dispatch(action::SetMaskEnabled{"y", false});
    window.noteZoneDisabled("y", "Extincteur");
    EXPECT_EQ(window.zoneBannerText(), "2 zones protégées désactivées : elles laissent passer la lumière.");
    EXPECT_EQ(action->text(), "Tout réactiver");
    action->click();
    for (const auto& z : store.scene()->masks) EXPECT_TRUE(z->enabled);
    // With no zone left off there is nothing to warn about, so the banner empties by itself.
    EXPECT_TRUE(window.zoneBannerText().isEmpty());

    // Closing leaves them off; Escape in edit mode closes it too.
    store.dispatch(action::SetMaskEnabled{"y", false});
    window.noteZoneDisabled("y", "Extincteur");
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.zoneBannerText().isEmpty());
    // Index 1 is "y", added after "z". Escape dismissed the warning and did not undo the change.
    EXPECT_FALSE(store.scene()->masks[1]->enabled);
}

// The zone list's own button asks through the window's confirmation, as
// the Delete key does.
TEST_F(WindowTest, ZoneListRemoveButtonAsksThenRemoves) {
    // The button removes the active zone, so one has to be selected first.
    store.dispatch(action::SetActiveMask{"z"});
    auto* remove = find<QPushButton>(window, "zone-list__remove");
    remove->click();
    ASSERT_TRUE(window.confirmDialog().isPending());
    EXPECT_TRUE(window.confirmDialog().isVisible());
    window.confirmDialog().answer(false);
    // A refusal leaves the zone in place, and the button can ask again straight away.
    EXPECT_EQ(store.scene()->masks.size(), 1u);
    remove->click();
    window.confirmDialog().answer(true);
    EXPECT_TRUE(store.scene()->masks.empty());
}

// Plays the delay through fire() instead of waiting, and goes round the cycle twice: hidden, shown
// by a movement, hidden again, then shown for good in edit mode.
TEST_F(WindowTest, CursorHidesInShowModeAndComesBackOnMovement) {
    auto* timer = window.findChild<QTimer*>("cursor-hide-timer");
    // Finding the timer by its object name ties this test to that name; a null result ends it
    // here.
    ASSERT_TRUE(timer);
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_FALSE(store.state().editMode);
    // Hidden 2 s after entering show mode, not before.
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 2000);
    QCoreApplication::processEvents();
    // Entering show mode starts the delay and doesn't hide the cursor yet.
    EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);
    fire(timer);
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
    // A movement shows it and starts the delay again.
    QTest::mouseMove(&window, QPoint(200, 200));
    // The simulated movement may reach the window a little later, so the cursor is polled.
    EXPECT_TRUE(processUntil([&] { return window.cursor().shape() != Qt::BlankCursor; }, 5000));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
    fire(timer);
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
    // Back in edit mode it stays.
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);
    // The timer has to be stopped as well; if it kept running, it would hide the cursor in the
    // middle of editing.
    EXPECT_FALSE(timer->isActive());
}

// Breaks the panel, presses the reload button on its crash screen and expects a working interface
// with the latest scene.
TEST(AppSessionTest, RelaunchRebuildsTheInterfaceFromTheAutosave) {
    uiApp();
    SessionGround ground;
    AppSession session(ground.storage, ground.dialogs, {false, false});
    session.store().dispatch(action::SetSurfaceName{"demo-gauche", "Gauche"});
    // Valid until the reload only; after the click the test goes through session.window() again.
    MainWindow* first = &session.window();
    first->panelRegion().run([] { throw std::runtime_error("panneau cassé"); });
    auto* relaunch = first->panelRegion().findChild<QPushButton*>("crash-screen__reload");
    ASSERT_TRUE(relaunch);
    relaunch->click();
    // The window is asked for at each try, because the session may have put another one in its
    // place.
    ASSERT_TRUE(processUntil([&] { return !session.window().panelRegion().hasCrashed(); }));
    EXPECT_EQ(session.store().scene()->surfaces[0]->name, "Gauche");
    // The rename survives while its undo step doesn't, as after a normal restart.
    EXPECT_TRUE(session.store().state().history.past.empty());
}

// The window comes on screen before the output starts its context and its
// first frame; the output then follows by itself.
TEST(AppSessionTest, TheOutputStartsOnceTheWindowIsOnScreen) {
    uiApp();
    SessionGround ground;
    AppSession session(ground.storage, ground.dialogs, {false, false});
    OutputView& output = session.window().outputView();
    EXPECT_TRUE(session.window().isVisible());
    EXPECT_FALSE(output.isVisible()) << "the output waits for the window to be exposed";
    // No statistics exist before the output has started, so the wait below tests for them before
    // reading the count.
    EXPECT_FALSE(output.compositorStats());
    ASSERT_TRUE(processUntil([&] { return output.isVisible() && output.compositorStats() && output.compositorStats()->renderCount > 0; }));
    // The output started late must still fill its whole region.
    EXPECT_EQ(output.size(), session.window().outputRegion().size());
}

// Qt draws a frame from inside a resize that the repaint scheduled by the
// resize draws again before anything is shown: only the shown one is drawn.
TEST(OutputViewTest, AResizeDrawsOnlyTheFrameThatIsShown) {
    uiApp();
    QWidget window;
    window.resize(320, 200);
    // The window owns the view through the parent link and deletes it at the end.
    auto* output = new OutputView(&window);
    output->setGeometry(0, 0, 320, 200);
    Surface wall = newSurface("a", "Mur", true, fullFramePoints());
    wall.source = std::make_shared<const SurfaceSource>(colorSource("#3AA6B9"));
    Scene scene;
    scene.surfaces = {std::make_shared<const Surface>(wall)};
    output->setScene(std::make_shared<const Scene>(scene), false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Waiting for the first frame isn't enough: a frame still pending would raise the count later
    // and be blamed on the resize.
    ASSERT_TRUE(processUntil([&] { return output->compositorStats() && output->compositorStats()->renderCount > 0 && !output->compositor().isRenderPending(); }));
    const long before = output->compositorStats()->renderCount;
    output->setGeometry(0, 0, 200, 120); // a child's resize is handled at once, inside this call
    EXPECT_EQ(output->compositorStats()->renderCount, before) << "nothing drawn from inside the resize";
    ASSERT_TRUE(processUntil([&] { return output->compositorStats()->renderCount > before; }));
    // The framebuffer is measured in device pixels: at a ratio of 2, the view of 200 by 120 gives
    // 400 by 240.
    EXPECT_EQ(output->grabFramebuffer().size(), QSize(200, 120) * output->devicePixelRatio());
    // The pixel (100, 60) is the centre at a ratio of 1 and lies nearer the corner at 2. The
    // surface covers the full frame, so the colour is the same in both cases.
    EXPECT_EQ(output->grabFramebuffer().pixelColor(100, 60), QColor(0x3A, 0xA6, 0xB9));
}

// At a real start the side panel, under the splash anyway, is built once the
// first frame is out, and shows the scene as if it had always been there.
TEST(AppSessionTest, ADeferredPanelComesAfterTheFirstFrame) {
    uiApp();
    SessionGround ground;
    MainWindow::Options options{false, false};
    options.deferPanel = true;
    AppSession session(ground.storage, ground.dialogs, options);
    MainWindow& window = session.window();
    // The panel must be absent right after construction; otherwise the option has had no effect
    // and the rest proves nothing.
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("floating-panel")));
    ASSERT_TRUE(processUntil([&] { return window.findChild<QWidget*>(QStringLiteral("floating-panel")) != nullptr; }));
    const auto* output = &window.outputView();
    // Read as soon as the panel is found, so a count above zero shows that the frame came first.
    EXPECT_TRUE(output->compositorStats() && output->compositorStats()->renderCount > 0) << "after the first frame";
    auto* panel = window.findChild<QWidget*>(QStringLiteral("floating-panel"));
    // The panel may exist a moment before it is shown, hence a second wait.
    ASSERT_TRUE(processUntil([&] { return panel->isVisible(); }));
    int names = 0;
    // Adds 1 for each label whose text matches, as true counts for one. At least one is asked for
    // below, since the name may appear in several places.
    for (auto* label : panel->findChildren<QLabel*>()) names += label->text() == QStringLiteral("Aurore");
    EXPECT_GE(names, 1) << "the scene list shows the restored scene";
    // The rows the session adds to the project tab come with the late panel.
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("remote")));
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("output-screen")));
}
