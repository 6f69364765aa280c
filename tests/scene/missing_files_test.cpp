#include "scene/missing_files.hpp"
#include "scene/scene_store.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace velmora;
using namespace velmora::testing;

namespace {

Scene filesScene() {
    Scene scene = lettersScene(4);
    auto set = [&](std::size_t i, auto change) {
        Surface s = *scene.surfaces[i];
        change(s);
        scene.surfaces[i] = std::make_shared<const Surface>(s);
    };
    set(0, [](Surface& s) {
        s.name = "Façade";
        s.source = std::make_shared<const SurfaceSource>(videoSource("/v/facade.mp4"));
    });
    set(1, [](Surface& s) {
        s.name = "Porte";
        s.source = std::make_shared<const SurfaceSource>(imageSource("/i/porte.png"));
        SurfaceMask m;
        m.kind = MaskKind::File;
        m.path = "/m/porte-masque.png";
        m.name = "porte-masque.png";
        s.mask = std::make_shared<const SurfaceMask>(m);
    });
    set(2, [](Surface& s) {
        s.name = "Toit";
        SurfaceMask m;
        m.kind = MaskKind::File;
        m.path = "/m/toit.png";
        m.name = "toit.png";
        s.mask = std::make_shared<const SurfaceMask>(m);
    });
    set(3, [](Surface& s) { s.source = std::make_shared<const SurfaceSource>(colorSource("#000000")); });
    return scene;
}

} // namespace

TEST(MissingFiles, Messages) {
    struct Case { const char* name; std::set<std::string> present; std::optional<std::string> message; };
    const Case cases[] = {
        {"everything there", {"/v/facade.mp4", "/i/porte.png", "/m/porte-masque.png", "/m/toit.png"}, std::nullopt},
        {"one video gone", {"/i/porte.png", "/m/porte-masque.png", "/m/toit.png"},
         "Fichier introuvable pour « Façade ». Sélectionnez le fichier correspondant (bouton Ouvrir)."},
        {"two sources gone, masks too: sources win", {},
         "Fichier introuvable pour « Façade », « Porte ». Sélectionnez le fichier correspondant (bouton Ouvrir)."},
        {"masks only", {"/v/facade.mp4", "/i/porte.png"},
         "Masque alpha introuvable pour « Porte », « Toit » : ignoré."},
    };
    for (const auto& c : cases) {
        SceneStore store(filesScene());
        const auto message = checkMissingFiles(
            *store.scene(), [&](const std::string& p) { return c.present.count(p) > 0; },
            [&](const Action& a) { store.dispatch(a); });
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(MissingFiles, ClearsReferencesAsUndoableChanges) {
    SceneStore store(filesScene());
    std::vector<std::string> asked;
    checkMissingFiles(
        *store.scene(),
        [&](const std::string& p) {
            asked.push_back(p);
            if (p == "/m/toit.png") throw std::runtime_error("query failed"); // counts as missing
            return p != "/v/facade.mp4";
        },
        [&](const Action& a) { store.dispatch(a); });
    EXPECT_EQ(asked, (std::vector<std::string>{"/v/facade.mp4", "/i/porte.png", "/m/porte-masque.png", "/m/toit.png"}));
    EXPECT_EQ(surfaceById(*store.scene(), "a").source->kind, SourceKind::None);
    EXPECT_EQ(surfaceById(*store.scene(), "c").mask, nullptr);
    EXPECT_EQ(store.state().history.past.size(), 2u);
    store.dispatch(action::Undo{});
    store.dispatch(action::Undo{});
    EXPECT_EQ(surfaceById(*store.scene(), "a").source->kind, SourceKind::Video);
    EXPECT_TRUE(surfaceById(*store.scene(), "c").mask);
}

TEST(MissingFiles, ReferencesFiles) {
    EXPECT_TRUE(sceneReferencesFiles(filesScene()));
    EXPECT_FALSE(sceneReferencesFiles(demoScene()));
}
