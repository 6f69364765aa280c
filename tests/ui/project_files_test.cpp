// The project behind the scene as a user meets it: a show opened on another
// computer with its media elsewhere, the project named again after a
// restart, and "Nouveau projet".

#include "ui_test_support.hpp"

#include "host/scene_persistence.hpp"
#include "scene/scene_file.hpp"
#include "ui/confirm_dialog.hpp"
#include "ui/missing_labels.hpp"
#include "ui/output_view.hpp"
#include "ui/panels/surface_row.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Starts from newSurface's defaults, swaps in the given source as an object of its own and clears
// pristine before the copy is frozen behind a const pointer. A test that needs other points has to
// copy the surface first, as the overlap test below does.
SurfacePtr surface(const char* id, const char* name, SurfaceSource source) {
    Surface s = newSurface(id, name, true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(std::move(source));
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

QString projectLabel(MainWindow& window) { return find<QLabel>(window, "status-bar__project")->text(); }

// EXPECT, not ASSERT: a fatal gtest assertion returns without a value, which a function returning
// QByteArray cannot do. A file that does not open is recorded as a failure and the read then gives
// an empty array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The parent folder is made first because QFile creates a file but not the folders above it. The
// file is flushed and closed when f goes out of scope, so it is complete by the time the helper
// returns. A failed ASSERT leaves this helper, not the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes a real picture that can be decoded, since the found files are loaded like any other.
// QImage::save picks the format from the file suffix.
void writePicture(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QImage picture(8, 4, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, hence the fill before saving.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
}

// Searches the rows present at the moment of the call and gives null when no row carries the id,
// so a test asserts the result before its first use of a row.
SurfaceRow* rowOf(MainWindow& window, const std::string& id) {
    for (auto* row : window.findChildren<SurfaceRow*>()) {
        if (row->surfaceId() == id) return row;
    }
    return nullptr;
}

// Collects the text of the dialog's labels, hidden ones included, in child order. The tests
// therefore ask whether a line is contained and do not count on its position.
QStringList confirmTexts(MainWindow& window) {
    QStringList texts;
    for (auto* l : window.confirmDialog().findChildren<QLabel*>()) texts << l->text();
    return texts;
}

class ProjectFilesTest : public ::testing::Test {
protected:
    // The comma expression runs uiApp() while the first member is being initialised, so the
    // application exists before the window, a widget, is built. The window comes last because it
    // is given the store and the dialogs.
    ProjectFilesTest() : app((uiApp(), 0)), store(Scene{}), window(store, dialogs, {false, false}) {
        window.resize(1280, 720);
        window.show();
        // The tests read isVisible(), which is true only when the whole chain of parents is shown,
        // so the window has to be on screen first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Gives a path inside the temporary folder without creating anything or checking that it
    // exists, which is how the tests name files that are missing.
    QString at(const char* relative) { return dir.filePath(QString::fromUtf8(relative)); }
    std::string pathAt(const char* relative) { return at(relative).toStdString(); }

    // The value is not read. The member exists for its place at the head of the declarations,
    // since members are initialised in that order whatever the initialiser list says.
    int app;
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    SceneStore store;
    // Declared last and so destroyed first, while the store, the dialogs and the temporary folder
    // are still there.
    MainWindow window;
};

} // namespace

TEST_F(ProjectFilesTest, AMovedShowKeepsItsMissingFilesUntilTheyAreFound) {
    // Made on another computer: its pictures were in ancien/spectacle, which
    // is not here; the show folder was copied to cle/spectacle.
    QDir().mkpath(at("ancien"));
    Scene show;
    show.surfaces = {surface("m", "Mur", colorSource("#336699")),
                     surface("v", "Vitrine", imageSource(pathAt("ancien/spectacle/images/vitrine.png"))),
                     surface("p", "Porte", imageSource(pathAt("ancien/spectacle/images/porte.png")))};
    // The colour surface starts as the active one, so that the later search on Vitrine can be seen
    // to move the selection to "v".
    show.activeSurfaceId = "m";
    const QString project = at("spectacle.velmora");
    // The exact text is kept, not just written, to compare the saved file with it byte for byte
    // further down.
    const QByteArray text = QByteArray::fromStdString(sceneToText(show, true));
    writeAll(project, text);
    writePicture(at("cle/spectacle/images/vitrine.png"));
    writePicture(at("cle/spectacle/images/porte.png"));

    // Answers are queued ahead of the call that opens the dialog; here load() takes the project's
    // path.
    dialogs.answers.push_back(project);
    window.load();
    // The names follow the order of the scene, and Mur is absent because a colour needs no file.
    EXPECT_EQ(window.errorMessage(),
              "Fichier introuvable pour « Vitrine », « Porte ». Sélectionnez le fichier correspondant (bouton Rechercher…).");
    EXPECT_EQ(projectLabel(window), "spectacle.velmora") << "keeping the references changes nothing";
    EXPECT_EQ(store.scene()->surfaces[1]->source->path, pathAt("ancien/spectacle/images/vitrine.png"));

    // The rows say so and offer the search; the output shows them black
    // with their names while editing.
    SurfaceRow* vitrine = rowOf(window, "v");
    ASSERT_TRUE(vitrine);
    EXPECT_TRUE(vitrine->property("missing").toBool());
    auto* search = vitrine->findChild<QPushButton*>("scene-row__locate");
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->text(), "Rechercher…");
    EXPECT_EQ(vitrine->findChild<QLabel*>("scene-row__source")->text(), "Fichier introuvable : vitrine.png");
    // A colour surface has no file to miss: its row has the search button too, but hidden.
    EXPECT_FALSE(rowOf(window, "m")->property("missing").toBool());
    EXPECT_FALSE(rowOf(window, "m")->findChild<QPushButton*>("scene-row__locate")->isVisible());
    auto* labels = window.findChild<MissingLabels*>("missing-labels");
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->missingSurfaces(), (std::vector<std::string>{"v", "p"}));
    EXPECT_TRUE(labels->isVisible());

    // Saving keeps the references as they were, to the byte.
    window.save(false);
    EXPECT_EQ(readAll(project), text);

    // The pre-projection check names them.
    window.toggleMode();
    // Missing files do not forbid projecting. They hold the switch back until the question is
    // answered, and answering true goes ahead with the files still missing.
    ASSERT_TRUE(window.confirmDialog().isPending());
    EXPECT_TRUE(confirmTexts(window).contains("• Surface « Vitrine » : fichier introuvable (vitrine.png)"));
    EXPECT_TRUE(confirmTexts(window).contains("• Surface « Porte » : fichier introuvable (porte.png)"));
    window.confirmDialog().answer(true);
    EXPECT_FALSE(store.state().editMode);
    EXPECT_FALSE(labels->isVisible()) << "the names are for editing only";
    window.returnToEditing();

    // One file found: the dialog opens where the file last was (the nearest
    // folder still there), and the other file is found beside it.
    search->click();
    // No answer is queued for this first click, so what the dialog was asked can be checked while
    // both references are still the old ones.
    ASSERT_EQ(dialogs.folders.size(), 1);
    // Of ancien/spectacle/images only ancien was created, so the search has to climb two levels
    // from the lost file's folder to reach one that exists.
    EXPECT_EQ(QDir(dialogs.folders.back()), QDir(at("ancien")));
    EXPECT_EQ(dialogs.titles.back(), "Rechercher « vitrine.png »");
    EXPECT_EQ(dialogs.filters.back().name, "Vidéo ou image");
    EXPECT_EQ(store.scene()->activeSurfaceId, "v");

    dialogs.answers.push_back(at("cle/spectacle/images/vitrine.png"));
    search->click();
    EXPECT_EQ(store.scene()->surfaces[1]->source->path, pathAt("cle/spectacle/images/vitrine.png"));
    // Only vitrine.png was picked; porte.png is taken from the same folder because its file name
    // matches there.
    EXPECT_EQ(store.scene()->surfaces[2]->source->path, pathAt("cle/spectacle/images/porte.png"));
    EXPECT_EQ(store.scene()->surfaces[2]->source->kind, SourceKind::Image);
    EXPECT_EQ(window.errorMessage(), "") << "the banner goes with its cause";
    EXPECT_FALSE(vitrine->property("missing").toBool());
    EXPECT_FALSE(search->isVisible());
    EXPECT_TRUE(labels->missingSurfaces().empty());
    // The two new paths differ from those in the project file, so the show now counts as modified.
    EXPECT_EQ(projectLabel(window), "spectacle.velmora · modifié");

    // One undo takes the whole search back.
    window.undoRedo(true);
    EXPECT_EQ(store.scene()->surfaces[1]->source->path, pathAt("ancien/spectacle/images/vitrine.png"));
    EXPECT_EQ(store.scene()->surfaces[2]->source->path, pathAt("ancien/spectacle/images/porte.png"));
    // With both old paths back the scene equals the saved one again, and the modified mark goes
    // without another save.
    EXPECT_FALSE(window.isModified());
}

// The players and picture loaders of a missing file fail too; that is the
// missing mark's to tell, not a second "unreadable" line on the row and in
// the check.
TEST_F(ProjectFilesTest, AMissingFileIsNotAlsoToldAsUnreadable) {
    // The folder "ailleurs" is not created, so both files are missing from the start; one video
    // and one picture cover the two ways of loading.
    Scene show;
    show.surfaces = {surface("v", "Vitrine", videoSource(pathAt("ailleurs/vitrine.mp4"))),
                     surface("p", "Porte", imageSource(pathAt("ailleurs/porte.png")))};
    store.dispatch(action::LoadScene{show});
    store.dispatch(action::SetPlayingGlobal{true});
    QTest::qWait(1500); // the player and the loader have given up on the files by then
    EXPECT_TRUE(window.outputView().mediaFailures().empty());
    for (const char* id : {"v", "p"}) {
        SurfaceRow* row = rowOf(window, id);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->property("missing").toBool()) << id;
        // The failure label is part of the row either way, so what counts is that it stays hidden.
        EXPECT_FALSE(row->findChild<QLabel*>("scene-row__failure")->isVisible()) << id;
    }
    window.toggleMode();
    ASSERT_TRUE(window.confirmDialog().isPending());
    const QStringList texts = confirmTexts(window);
    EXPECT_TRUE(texts.contains("• Surface « Vitrine » : fichier introuvable (vitrine.mp4)")) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.join('|').contains("illisible")) << texts.join('|').toStdString();
    window.confirmDialog().answer(false);
}

TEST_F(ProjectFilesTest, AMissingSurfaceIsBlackOnlyWhereTheOutputShowsIt) {
    Scene show;
    // The helper returns a pointer to a const surface, so it is copied to change its points and
    // wrapped again below.
    Surface over = *surface("m", "Mur", colorSource("#336699"));
    over.points = {{0.5, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.5, 1.0}}; // the right half, drawn over
    // Later surfaces are drawn over earlier ones, so Mur comes second to cover the right half of
    // Vitrine, which fills the frame.
    show.surfaces = {surface("v", "Vitrine", imageSource(pathAt("ailleurs/vitrine.png"))), std::make_shared<const Surface>(over)};
    store.dispatch(action::LoadScene{show});
    auto* labels = window.findChild<MissingLabels*>("missing-labels");
    ASSERT_TRUE(labels);
    QImage painted(labels->size(), QImage::Format_ARGB32_Premultiplied);
    // The canvas starts transparent, so an alpha of 0 afterwards means that the labels painted
    // nothing there.
    painted.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out of the
    // picture, which would otherwise spoil the alpha check.
    labels->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    const int y = painted.height() / 2;
    // At 800 pixels wide the samples are x = 100, in the left half where only Vitrine lies, and x
    // = 600, under Mur.
    EXPECT_EQ(painted.pixelColor(painted.width() / 8, y), QColor(Qt::black)) << "the missing surface where it shows";
    EXPECT_EQ(painted.pixelColor(painted.width() * 3 / 4, y).alpha(), 0) << "the surface over it keeps its picture";
}

TEST_F(ProjectFilesTest, NewProjectStartsEmptyAndForgetsThePath) {
    Scene show;
    show.surfaces = {surface("m", "Mur", colorSource("#336699"))};
    const QString project = at("vitrine.velmora");
    writeAll(project, QByteArray::fromStdString(sceneToText(show, true)));
    dialogs.answers.push_back(project);
    window.load();
    ASSERT_EQ(window.projectPath(), project);
    auto* startNew = find<QPushButton>(window, "settings-tab__new");
    ASSERT_TRUE(startNew);
    EXPECT_EQ(startNew->text(), "Nouveau projet");

    // Changes that would be lost: the program's own confirmation first.
    store.dispatch(action::SetSurfaceName{"m", "Mur sud"});
    startNew->click();
    ASSERT_TRUE(window.confirmDialog().isPending());
    EXPECT_TRUE(confirmTexts(window).contains("Commencer un nouveau projet ?"));
    EXPECT_EQ(find<QPushButton>(window, "confirm-dialog__confirm")->text(), "Commencer quand même");
    window.confirmDialog().answer(false);
    EXPECT_EQ(store.scene()->surfaces.size(), 1u) << "cancelled: nothing changes";
    EXPECT_EQ(window.projectPath(), project);

    // The rename was kept by the cancelled attempt, so the question comes again; this time it is
    // accepted.
    startNew->click();
    window.confirmDialog().answer(true);
    EXPECT_TRUE(store.scene()->surfaces.empty());
    EXPECT_TRUE(store.scene()->masks.empty());
    EXPECT_FALSE(window.projectPath());
    EXPECT_EQ(projectLabel(window), "projet non enregistré");
    // The history goes with the old show, so no undo can bring its surfaces into the new project.
    EXPECT_TRUE(store.state().history.past.empty());

    // Saved as it is: no question.
    store.dispatch(action::AddSurface{newSurface("n", "Surface 1", true, fullFramePoints())});
    dialogs.answers.push_back(at("neuf.velmora"));
    window.save(false);
    EXPECT_EQ(dialogs.titles.back(), "Enregistrer le projet") << "no path any more: saving asks for one";
    startNew->click();
    EXPECT_FALSE(window.confirmDialog().isPending());
    EXPECT_TRUE(store.scene()->surfaces.empty());
}

TEST(ProjectMemoryTest, ARestartNamesTheSavedProjectAndComparesWithIt) {
    // There is no fixture here, so the application is started by hand. The ground outlives the
    // sessions and carries the storage and the scripted dialogs from one to the next; the end of
    // each block stands for closing the program.
    uiApp();
    SessionGround ground;
    const QString path = ground.dir.filePath("spectacle.velmora");
    {
        AppSession first(ground.storage, ground.dialogs, {false, false});
        first.store().dispatch(action::SetSurfaceName{"demo-centre", "Plafond"});
        ground.dialogs.answers.push_back(path);
        first.window().save(false);
        // Renamed after the save: the autosave now holds "Plafond nord" while the project file
        // still says "Plafond".
        first.store().dispatch(action::SetSurfaceName{"demo-centre", "Plafond nord"});
    }
    {
        AppSession second(ground.storage, ground.dialogs, {false, false});
        EXPECT_EQ(second.window().projectPath(), path);
        EXPECT_EQ(projectLabel(second.window()), "spectacle.velmora · modifié") << "compared with the file, not the autosave";
        // Going back to the name in the file clears the mark without saving, since the contents
        // are compared.
        second.store().dispatch(action::SetSurfaceName{"demo-centre", "Plafond"});
        EXPECT_EQ(projectLabel(second.window()), "spectacle.velmora");
        second.window().save(false);
        EXPECT_EQ(ground.dialogs.titles.size(), 1) << "saved in place, as before the restart";
        second.window().newProject();
    }
    {
        AppSession third(ground.storage, ground.dialogs, {false, false});
        EXPECT_FALSE(third.window().projectPath()) << "a new project forgets the file across restarts too";
        EXPECT_EQ(projectLabel(third.window()), "projet non enregistré");
        third.store().dispatch(action::AddSurface{newSurface("n", "Surface 1", true, fullFramePoints())});
        // Saving under a path ties the project to the file again, so that the last session has a
        // record it must decline to use.
        ground.dialogs.answers.push_back(path);
        third.window().save(true);
    }
    // Without the autosave it goes with, the record names nothing: the
    // demonstration scene is no show of that file.
    ASSERT_TRUE(ground.storage.write(kAutosaveKey, "{ pas du json"));
    AppSession fourth(ground.storage, ground.dialogs, {false, false});
    EXPECT_FALSE(fourth.window().projectPath());
    EXPECT_EQ(projectLabel(fourth.window()), "projet non enregistré");
}
