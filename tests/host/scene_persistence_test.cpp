#include "host/scene_persistence.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_file.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until the condition holds or 10 s pass.
bool processUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct PersistenceFixture : ::testing::Test {
    QTemporaryDir dir;
    KeyValueStore storage{std::filesystem::path(dir.path().toStdString())};
    void SetUp() override {
        qtApp();
        ASSERT_TRUE(dir.isValid());
    }
};

} // namespace

TEST_F(PersistenceFixture, NothingUsableRestoresTheDemonstration) {
    const char* entries[] = {nullptr, "", "{corrupt", R"({"version": 9})", "\xFF\xFE"};
    for (const char* entry : entries) {
        if (entry) {
            ASSERT_TRUE(storage.write(kAutosaveKey, entry));
        } else {
            storage.remove(kAutosaveKey);
        }
        const Scene scene = restoreAutosavedScene(storage);
        ASSERT_EQ(scene.surfaces.size(), 3u) << (entry ? entry : "(absent)");
        EXPECT_EQ(scene.surfaces[0]->id, "demo-gauche");
    }
}

TEST_F(PersistenceFixture, AutosaveWinsOverTheDemonstration) {
    Scene saved;
    saved.surfaces.push_back(std::make_shared<const Surface>(newSurface("x", "Mur", true, fullFramePoints())));
    ASSERT_TRUE(storage.write(kAutosaveKey, sceneToText(saved, false)));
    const Scene scene = restoreAutosavedScene(storage);
    ASSERT_EQ(scene.surfaces.size(), 1u);
    EXPECT_EQ(scene.surfaces[0]->name, "Mur");
    EXPECT_FALSE(scene.surfaces[0]->pristine);
}

TEST_F(PersistenceFixture, ChangesReachTheNextStart) {
    {
        SceneStore store(restoreAutosavedScene(storage));
        AutosaveBinding binding(store, storage);
        // The first scene is written at once.
        EXPECT_EQ(storage.read(kAutosaveKey), sceneToText(*store.scene(), false));

        store.dispatch(action::SetSurfaceName{"demo-centre", "Plafond"});
        store.dispatch(action::SetSurfaceOpacity{"demo-centre", 0.5});
        ASSERT_TRUE(processUntil([&] { return !binding.hasPendingWrite(); }));
    }
    const Scene next = restoreAutosavedScene(storage);
    ASSERT_EQ(next.surfaces.size(), 3u);
    EXPECT_EQ(next.surfaces[1]->name, "Plafond");
    EXPECT_EQ(next.surfaces[1]->opacity, 0.5);
    // The autosave is the compact file form.
    EXPECT_EQ(storage.read(kAutosaveKey)->find('\n'), std::string::npos);
}
