/*
 * Checks that a scene survives from one start to the next through the key-value store, and what is
 * restored when the stored text is absent or unusable. Each test gets its own temporary folder
 * with a store over it, plays the earlier run by writing entries directly or through a SceneStore
 * with an AutosaveBinding, then restores as a new start would. Pending writes need a running Qt
 * event loop, so the fixture creates the application object before the test body.
 */
#include "host/scene_persistence.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_file.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The statics build the application once, on the first call, and keep argc and argv alive as long
// as it, because QCoreApplication goes on referring to them.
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
    // Asks once more instead of reporting the deadline, so a condition met in the last round of
    // events still counts.
    return done();
}

struct PersistenceFixture : ::testing::Test {
    QTemporaryDir dir;
    // Must stay below dir: members are built in order and this one takes its path from the folder.
    KeyValueStore storage{std::filesystem::path(dir.path().toStdString())};
    void SetUp() override {
        qtApp();
        ASSERT_TRUE(dir.isValid());
    }
};

} // namespace

TEST_F(PersistenceFixture, NothingUsableRestoresTheDemonstration) {
    // A null pointer stands for a missing key, whereas the empty string is an entry that exists
    // but has no bytes.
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
        // The inner scope is the first run: binding and store are destroyed at its end, before the
        // restore below plays the next start.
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

TEST_F(PersistenceFixture, TheProjectRecordGoesWithItsAutosave) {
    Scene saved;
    saved.surfaces.push_back(std::make_shared<const Surface>(newSurface("x", "Mur", true, fullFramePoints())));
    ASSERT_TRUE(storage.write(kAutosaveKey, sceneToText(saved, false)));
    storeProjectRecord(storage, "/spectacles/vitrine.velmora", saved);
    const auto record = restoreProjectRecord(storage);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, "/spectacles/vitrine.velmora");
    EXPECT_EQ(sceneToText(record->saved, false), sceneToText(saved, false));

    // For autosave, null removes the entry, an empty string leaves the good one, and other text
    // replaces it. For record, null leaves the valid record in place.
    struct Case { const char* what; const char* autosave; const char* record; };
    const Case cases[] = {
        {"no autosave to go with", nullptr, nullptr},
        {"an autosave that cannot be read", "{corrupt", nullptr},
        {"a record that is no JSON", "", "{corrupt"},
        {"a path that is no string", "", R"({"path": 3, "saved": "{}"})"},
        {"a saved scene that cannot be read", "", R"({"path": "/a.velmora", "saved": "{\"version\": 9}"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from a valid pair, so its own defect alone can explain the
        // refusal.
        ASSERT_TRUE(storage.write(kAutosaveKey, sceneToText(saved, false)));
        storeProjectRecord(storage, "/spectacles/vitrine.velmora", saved);
        if (!c.autosave) {
            storage.remove(kAutosaveKey);
        } else if (*c.autosave) {
            ASSERT_TRUE(storage.write(kAutosaveKey, c.autosave));
        }
        if (c.record) {
            ASSERT_TRUE(storage.write(kProjectKey, c.record));
        }
        EXPECT_FALSE(restoreProjectRecord(storage));
    }

    // The last case left a bad record behind; a valid pair is stored again so that only
    // forgetProjectRecord can account for the empty result.
    ASSERT_TRUE(storage.write(kAutosaveKey, sceneToText(saved, false)));
    storeProjectRecord(storage, "/spectacles/vitrine.velmora", saved);
    forgetProjectRecord(storage);
    EXPECT_FALSE(restoreProjectRecord(storage));
}
