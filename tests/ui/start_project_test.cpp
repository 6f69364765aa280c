// The window started with a project named on the command line (a double
// click on a .velmora file): the project replaces the restored scene as
// "Charger" would, and a file that cannot be read leaves the restored scene.

#include "ui_test_support.hpp"

#include "host/scene_persistence.hpp"
#include "scene/scene_file.hpp"

#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

SurfacePtr surface(const char* id, const char* name, SurfaceSource source) {
    Surface s = newSurface(id, name, true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(std::move(source));
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

class StartProjectTest : public ::testing::Test {
protected:
    StartProjectTest() : storage(std::filesystem::path(dir.filePath("storage").toStdString())) {
        uiApp();
        // Last run's scene: its image is gone too, so its own check has
        // something to say.
        Scene restored;
        restored.surfaces = {surface("r", "Restaurée", colorSource("#336699")),
                             surface("i", "Affiche", imageSource(dir.filePath("partie.png").toStdString()))};
        restored.activeSurfaceId = "r";
        EXPECT_TRUE(storage.write(kAutosaveKey, sceneToText(restored, false)));
    }

    QString writeFile(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    std::unique_ptr<AppSession> start(std::optional<QString> project) {
        MainWindow::Options options{false, false};
        options.startProject = project;
        return std::make_unique<AppSession>(storage, dialogs, options);
    }

    static std::vector<std::string> names(const Scene& scene) {
        std::vector<std::string> out;
        for (const auto& s : scene.surfaces) out.push_back(s->name);
        return out;
    }
    static QString projectLabel(MainWindow& window) { return find<QLabel>(window, "status-bar__project")->text(); }

    QTemporaryDir dir;
    KeyValueStore storage;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(StartProjectTest, ProjectReplacesTheRestoredSceneWithTheMissingFileCheck) {
    Scene project;
    project.surfaces = {surface("f", "Façade", colorSource("#aa3300")),
                        surface("v", "Vitrine", videoSource(dir.filePath("disparue.mp4").toStdString()))};
    project.activeSurfaceId = "f";
    const QString path = writeFile("spectacle.velmora", QByteArray::fromStdString(sceneToText(project, true)));

    auto session = start(path);
    MainWindow& window = session->window();
    EXPECT_EQ(names(*session->store().scene()), (std::vector<std::string>{"Façade", "Vitrine"}));
    EXPECT_EQ(window.projectPath(), path);
    EXPECT_EQ(window.errorMessage(), "Fichier introuvable pour « Vitrine ». Sélectionnez le fichier correspondant (bouton Rechercher…).");
    EXPECT_EQ(session->store().scene()->surfaces[1]->source->path, dir.filePath("disparue.mp4").toStdString())
        << "the reference to the missing file is kept";
    EXPECT_EQ(projectLabel(window), "spectacle.velmora") << "nothing was changed";
    // The history starts at the loaded file: nothing of the restored scene
    // comes back.
    window.undoRedo(true);
    EXPECT_EQ(names(*session->store().scene()), (std::vector<std::string>{"Façade", "Vitrine"}));

    // "Relancer l'interface" resumes from the autosave, without reading the
    // file again, and with the project still behind it.
    session->store().dispatch(action::SetSurfaceName{"f", "Mur nord"});
    session->reload();
    EXPECT_EQ(session->store().scene()->surfaces[0]->name, "Mur nord");
    EXPECT_EQ(session->window().projectPath(), path);
    EXPECT_EQ(projectLabel(session->window()), "spectacle.velmora · modifié");
}

TEST_F(StartProjectTest, UnreadableFileLeavesTheRestoredSceneAndSaysSo) {
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"not JSON", writeFile("casse.velmora", "{ pas du json")},
        {"a later version", writeFile("futur.velmora", R"({"version": 5, "surfaces": []})")},
        {"a corner that is not a number",
         writeFile("coin.velmora", R"({"version": 4, "surfaces": [{"id": "a", "name": "A", "points": {"p0": {"x": null, "y": 0},
             "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}}}]})")},
        {"a file that is not there", dir.filePath("absent.velmora")},
        {"a folder", dir.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto session = start(c.path);
        MainWindow& window = session->window();
        EXPECT_EQ(names(*session->store().scene()), (std::vector<std::string>{"Restaurée", "Affiche"}));
        EXPECT_EQ(window.errorMessage(), "Impossible de charger le projet. Le fichier semble invalide ou corrompu.");
        EXPECT_FALSE(window.projectPath());
        EXPECT_TRUE(projectLabel(window).startsWith("projet non enregistré"));
        // The restored scene had its own check: the image that is gone is
        // named, and still referenced.
        EXPECT_EQ(session->store().scene()->surfaces[1]->source->path, dir.filePath("partie.png").toStdString());
    }
}

TEST_F(StartProjectTest, WithoutAProjectTheRestoredSceneIsChecked) {
    auto session = start(std::nullopt);
    EXPECT_EQ(names(*session->store().scene()), (std::vector<std::string>{"Restaurée", "Affiche"}));
    EXPECT_EQ(session->window().errorMessage(),
              "Fichier introuvable pour « Affiche ». Sélectionnez le fichier correspondant (bouton Rechercher…).");
    EXPECT_FALSE(session->window().projectPath());
}
