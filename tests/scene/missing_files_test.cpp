/*
 * Exercises the search for files a scene refers to but that are gone, and the two ways of dealing
 * with them: clearing the reference or pointing it at a new path. Presence is asked through a
 * callback taking a path, so no test touches the disk. findMissingFiles only gathers surface names
 * and missingFilesMessage words them, while checkMissingFiles also sends clearing actions to a
 * callback. relocateMissingFiles returns its actions as a list for the caller to dispatch, so both
 * kinds of change can go through the store and its history.
 */
#include "scene/missing_files.hpp"
#include "scene/scene_store.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Four surfaces covering the mixes: "a" has a video, "b" a picture and a mask file, "c" a mask
// file only, and "d" a colour that needs no file.
Scene filesScene() {
    Scene scene = lettersScene(4);
    // Copies the surface, lets `change` edit the copy and swaps it in, since the scene holds
    // pointers to const surfaces.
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
    // `present` lists the paths that exist. No message at all (nullopt) is expected when nothing
    // is missing.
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
        // A fresh store for each case, because the check clears the references it finds missing.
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
            // A presence query that throws must not end the check: "/m/toit.png" is treated as
            // missing.
            if (p == "/m/toit.png") throw std::runtime_error("query failed"); // counts as missing
            return p != "/v/facade.mp4";
        },
        [&](const Action& a) { store.dispatch(a); });
    // Paths are asked surface by surface, the source before the mask, and one time each. The
    // colour of "d" causes no question.
    EXPECT_EQ(asked, (std::vector<std::string>{"/v/facade.mp4", "/i/porte.png", "/m/porte-masque.png", "/m/toit.png"}));
    EXPECT_EQ(surfaceById(*store.scene(), "a").source->kind, SourceKind::None);
    EXPECT_EQ(surfaceById(*store.scene(), "c").mask, nullptr);
    // One entry per cleared reference, the video of "a" and the mask of "c", which is why two
    // Undos are needed to get both back.
    EXPECT_EQ(store.state().history.past.size(), 2u);
    store.dispatch(action::Undo{});
    store.dispatch(action::Undo{});
    EXPECT_EQ(surfaceById(*store.scene(), "a").source->kind, SourceKind::Video);
    EXPECT_TRUE(surfaceById(*store.scene(), "c").mask);
}

TEST(MissingFiles, ReferencesFiles) {
    EXPECT_TRUE(sceneReferencesFiles(filesScene()));
    // The demo surfaces are drawn by generators, so they name no file.
    EXPECT_FALSE(sceneReferencesFiles(demoScene()));
}

TEST(MissingFiles, FindingNamesWithoutChangingAnything) {
    const Scene scene = filesScene();
    // Only the picture of "Porte" exists. Its source is therefore fine, but its mask is not, and
    // the surface is listed under masks alone.
    const auto missing = findMissingFiles(scene, [](const std::string& p) { return p == "/i/porte.png"; });
    EXPECT_EQ(missing.sources, (std::vector<std::string>{"Façade"}));
    EXPECT_EQ(missing.masks, (std::vector<std::string>{"Porte", "Toit"}));
    // The second argument is the button label placed in the sentence; checkMissingFiles words it
    // with "Ouvrir".
    EXPECT_EQ(missingFilesMessage(missing, "Rechercher…"),
              "Fichier introuvable pour « Façade ». Sélectionnez le fichier correspondant (bouton Rechercher…).");
    EXPECT_EQ(missingFilesMessage({}, "Rechercher…"), std::nullopt);
}

namespace {

// A show moved from /ancien/spectacle to /clé/spectacle, one video renamed
// on the way, one picture left behind.
Scene movedShow() {
    Scene scene = lettersScene(5);
    // A null maskPath leaves the surface's mask as it is. Surfaces "a" and "e" get the same video,
    // and "d" points outside the moved tree.
    auto set = [&](std::size_t i, SurfaceSource source, const char* maskPath = nullptr) {
        Surface s = *scene.surfaces[i];
        s.source = std::make_shared<const SurfaceSource>(std::move(source));
        if (maskPath) {
            SurfaceMask m;
            m.kind = MaskKind::File;
            m.path = maskPath;
            m.name = "forme";
            s.mask = std::make_shared<const SurfaceMask>(m);
        }
        scene.surfaces[i] = std::make_shared<const Surface>(s);
    };
    set(0, videoSource("/ancien/spectacle/videos/vitrine.mp4"));
    set(1, videoSource("/ancien/spectacle/videos/mur.mp4"), "/ancien/spectacle/masques/mur.png");
    set(2, imageSource("/ancien/spectacle/images/sortie.png"));
    set(3, imageSource("/ailleurs/oubliee.png"));
    set(4, videoSource("/ancien/spectacle/videos/vitrine.mp4"));
    return scene;
}

} // namespace

TEST(MissingFiles, OneFoundFileFindsTheOthers) {
    // "vitrine.mp4" is absent under its old name, and "oubliee.png" is nowhere, so no case expects
    // a new path for "d".
    const std::set<std::string> present = {"/clé/spectacle/videos/vitrine-v2.mp4", "/clé/spectacle/videos/mur.mp4",
                                           "/clé/spectacle/masques/mur.png", "/clé/spectacle/images/sortie.png"};
    struct Case {
        const char* what;
        std::string oldPath, newPath;
        std::map<std::string, std::string> sources; // surface id -> new path
        std::map<std::string, std::string> masks;
    };
    // In the first case "/ancien" gives way to "/clé": "/ancien/spectacle/masques/mur.png" is
    // tried, and found, at "/clé/spectacle/masques/mur.png". In the second, "a" and "e" are left
    // out because no "vitrine.mp4" exists in the new tree. In the third, "/tmp" shares no folder
    // with the old path, so the mask is not found.
    const Case cases[] = {
        {"renamed in the same tree: the same folder and the same relative places",
         "/ancien/spectacle/videos/vitrine.mp4", "/clé/spectacle/videos/vitrine-v2.mp4",
         {{"a", "/clé/spectacle/videos/vitrine-v2.mp4"}, {"b", "/clé/spectacle/videos/mur.mp4"},
          {"c", "/clé/spectacle/images/sortie.png"}, {"e", "/clé/spectacle/videos/vitrine-v2.mp4"}},
         {{"b", "/clé/spectacle/masques/mur.png"}}},
        {"another file of the tree found: the others at their relative places",
         "/ancien/spectacle/images/sortie.png", "/clé/spectacle/images/sortie.png",
         {{"c", "/clé/spectacle/images/sortie.png"}, {"b", "/clé/spectacle/videos/mur.mp4"}},
         {{"b", "/clé/spectacle/masques/mur.png"}}},
        {"nothing in common: the same folder only", "/ancien/spectacle/videos/mur.mp4", "/tmp/mur.mp4",
         {{"b", "/tmp/mur.mp4"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> here = present;
        // The file picked must itself exist; this matters for "/tmp/mur.mp4", which `present`
        // lacks.
        here.insert(c.newPath);
        const auto actions =
            relocateMissingFiles(movedShow(), c.oldPath, c.newPath, [&](const std::string& p) { return here.count(p) > 0; });
        std::map<std::string, std::string> sources, masks;
        for (const Action& a : actions) {
            // Collects the new paths by surface id. Comparing whole maps afterwards also catches a
            // surface that was relocated but should have been left alone.
            if (const auto* s = std::get_if<action::SetSurfaceSource>(&a)) sources[s->surfaceId] = s->source.path;
            if (const auto* m = std::get_if<action::SetSurfaceMask>(&a)) masks[m->surfaceId] = m->mask->path;
        }
        EXPECT_EQ(sources, c.sources);
        EXPECT_EQ(masks, c.masks);
    }
}

TEST(MissingFiles, RelocatedFilesKeepTheirKindAndTakeTheFoundName) {
    SceneStore store(movedShow());
    const std::set<std::string> present = {"/clé/spectacle/videos/vitrine-v2.mp4", "/clé/spectacle/images/sortie.png"};
    // The list of actions is complete before the first dispatch, so replacing the store's scene
    // inside the loop does not disturb it.
    for (const Action& a : relocateMissingFiles(*store.scene(), "/ancien/spectacle/videos/vitrine.mp4",
                                                "/clé/spectacle/videos/vitrine-v2.mp4",
                                                [&](const std::string& p) { return present.count(p) > 0; })) {
        store.dispatch(a);
    }
    // The shown name follows the new file, while the kind is taken over from the old source.
    EXPECT_EQ(surfaceById(*store.scene(), "a").source->name, "vitrine-v2.mp4");
    EXPECT_EQ(surfaceById(*store.scene(), "a").source->kind, SourceKind::Video);
    EXPECT_EQ(surfaceById(*store.scene(), "c").source->name, "sortie.png");
    EXPECT_EQ(surfaceById(*store.scene(), "c").source->kind, SourceKind::Image);
    EXPECT_EQ(surfaceById(*store.scene(), "b").source->path, "/ancien/spectacle/videos/mur.mp4") << "still missing: kept";
}
