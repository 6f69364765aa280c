/*
 * Checks the wording and rules behind the main window with plain scene values and no widget: the
 * zone status, the status bar, the check before projection, failed media, the banner's place,
 * dropped files and corner announcements. Two builders make scenes and surfaces as immutable
 * shared records, which the tests hand to free functions whose returned texts, actions or
 * positions are compared. MediaFailures is the one object here with memory: report must record a
 * failure before sync can drop it or the projection check can name it. Most tests are tables, so a
 * new rule is usually a new row.
 */
#include "ui/window_texts.hpp"

#include "ui/banner_placement.hpp"
#include "ui/media_failures.hpp"

#include "scene/scene_factories.hpp"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The string serves as both id and name, so two zones in one list need different strings to stay
// distinct. An empty list gives a scene without zones.
Scene sceneWith(std::initializer_list<std::pair<const char*, bool>> zones) {
    Scene scene;
    for (const auto& [name, enabled] : zones) {
        ExclusionZone z = newZone(name, name);
        z.enabled = enabled;
        scene.masks.push_back(std::make_shared<const ExclusionZone>(z));
    }
    return scene;
}

// The source is taken by value and moved into a shared const record, so a caller can pass a
// temporary. A default SurfaceSource stands for a surface that shows nothing yet.
SurfacePtr surfaceOf(const char* id, const char* name, SurfaceSource source, bool visible = true) {
    Surface s = newSurface(id, name, true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(std::move(source));
    s.visible = visible;
    return std::make_shared<const Surface>(s);
}

} // namespace

// One disabled zone is enough to change the message: with "a" off and "b" on, the text counts the
// one that is off and says nothing of the active one. The warning flag follows the same switch,
// and a scene without zones gives an empty text and no warning.
TEST(WindowTexts, ZoneStatus) {
    struct Case { Scene scene; QString text; bool warns; };
    const Case cases[] = {
        {sceneWith({}), QString(), false},
        {sceneWith({{"a", true}}), "1 zone protégée active", false},
        {sceneWith({{"a", true}, {"b", true}}), "2 zones protégées actives", false},
        {sceneWith({{"a", false}, {"b", true}}), "1 zone protégée désactivée", true},
        {sceneWith({{"a", false}, {"b", false}, {"c", true}}), "2 zones protégées désactivées", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoneStatusText(c.scene), c.text);
        EXPECT_EQ(zoneStatusWarns(c.scene), c.warns);
    }
}

TEST(WindowTexts, StatusBar) {
    EXPECT_EQ(statusProjectText(std::nullopt, false, false), "projet non enregistré");
    EXPECT_EQ(statusProjectText(std::nullopt, true, false), "projet non enregistré · modifié");
    EXPECT_EQ(statusProjectText(QStringLiteral("/home/ana/spectacle.velmora"), false, true), "spectacle.velmora · enregistré");
    // The file name is cut at a backslash too, whatever platform the test runs on. With both flags
    // true, the modified state wins over the saved one.
    EXPECT_EQ(statusProjectText(QStringLiteral("C:\\shows\\nuit.velmora"), true, true), "nuit.velmora · modifié");
    EXPECT_EQ(statusSizeText(1920, 1080), "1920 × 1080 px");
    // A canvas without a size gives a dash instead of "0 × 0 px".
    EXPECT_EQ(statusSizeText(0, 0), "-");
    // The ratio is reduced by the greatest common divisor: 1920 and 1080 share 120, which gives
    // 16:9. For 1280 and 800 it is 160, so the next line expects 8:5 and not 16:10.
    EXPECT_EQ(statusSizeTooltip(1920, 1080), "Canvas de projection, rapport 16:9");
    EXPECT_EQ(statusSizeTooltip(1280, 800), "Canvas de projection, rapport 8:5");
}

TEST(WindowTexts, ProjectionCheck) {
    // The disabled zone has to land in safetyItems and the surface remarks in details: the two
    // lists are compared separately, so an entry in the wrong one fails.
    Scene scene = sceneWith({{"Sortie", false}});
    scene.surfaces = {surfaceOf("a", "Mur", colorSource("#000000"), false), surfaceOf("b", "Vide", SurfaceSource{}),
                      surfaceOf("c", "Ok", colorSource("#FFFFFF"))};
    ProjectionCheck check = checkBeforeProjection(scene, {});
    EXPECT_EQ(check.safetyItems, QStringList{"Zone protégée « Sortie » désactivée : la zone sera éclairée"});
    EXPECT_EQ(check.details, (QStringList{"Surface « Mur » masquée", "Surface « Vide » sans source"}));

    // A file that is not there: named, unless the surface is hidden anyway.
    Scene moved;
    moved.surfaces = {surfaceOf("v", "Vitrine", videoSource("/ailleurs/vitrine.mp4")),
                      surfaceOf("h", "Cachée", imageSource("/ailleurs/h.png"), false),
                      surfaceOf("i", "Affiche", imageSource("/ici/affiche.png"))};
    // The check learns about missing files through this predicate, so the test needs no file on
    // disk. Only paths under /ailleurs/ count as gone; "Cachée" is there too, yet is reported just
    // as hidden.
    const auto gone = [](const SurfaceSource& s) { return s.path.starts_with("/ailleurs/"); };
    EXPECT_EQ(checkBeforeProjection(moved, {}, gone).details,
              (QStringList{"Surface « Vitrine » : fichier introuvable (vitrine.mp4)", "Surface « Cachée » masquée"}));

    Scene sound;
    sound.surfaces = {surfaceOf("f", "Fractale", fractalSource("aurora", {}))};
    // With the microphone as source and a default SoundReadiness, the input counts as not live.
    // Setting micLive alone, below, is enough to empty the check for the same scene.
    sound.audio.source = "mic";
    EXPECT_EQ(checkBeforeProjection(sound, {}).details,
              QStringList{"Entrée audio (micro) inactive : les fractales ne réagissent pas au son"});
    SoundReadiness live;
    live.micLive = true;
    EXPECT_TRUE(checkBeforeProjection(sound, live).empty());

    // The same default readiness, now with a soundtrack file, reads as an analysis still under
    // way. This is why a caller that knows more has to pass the real state.
    sound.audio.source = "file";
    sound.audio.path = "/sons/a.mp3";
    sound.audio.name = "a.mp3";
    EXPECT_EQ(checkBeforeProjection(sound, {}).details,
              QStringList{"Bande-son encore en cours d'analyse : les fractales ne réagissent pas encore"});
    SoundReadiness failed;
    failed.soundtrack = SoundReadiness::Soundtrack::Error;
    failed.soundtrackError = "Média illisible.";
    EXPECT_EQ(checkBeforeProjection(sound, failed).details, QStringList{"Bande-son illisible : Média illisible."});

    Scene fine;
    fine.surfaces = {surfaceOf("c", "Ok", colorSource("#FFFFFF"))};
    // An enabled zone is no reason to hold the projection back, so only its presence is tested
    // here. The masks are borrowed from a throwaway scene.
    fine.masks = sceneWith({{"z", true}}).masks;
    EXPECT_TRUE(checkBeforeProjection(fine, {}).empty());
}

// A surface whose file failed would stay black: the check names it (a hidden
// one is already named as hidden).
TEST(WindowTexts, ProjectionCheckListsSurfacesWhoseFileFailed) {
    Scene scene;
    scene.surfaces = {surfaceOf("v", "Vitrine", videoSource("/v/vitrine.mp4")),
                      surfaceOf("h", "Cachée", videoSource("/v/cachee.mp4"), false),
                      surfaceOf("i", "Affiche", imageSource("/i/affiche.png"))};
    MediaFailures failures;
    // The failure of the hidden surface is recorded as well, since report returns a record for
    // both. Leaving it out of the list is therefore the work of the check, which names "Cachée"
    // once, as hidden.
    for (const char* id : {"v", "h"}) ASSERT_TRUE(failures.report(scene, id, "Impossible de lire cette vidéo.\nLe fichier semble endommagé."));
    // The line break inside the reported message becomes a space, so that one failure stays one
    // line of the list.
    EXPECT_EQ(checkBeforeProjection(scene, {}, {}, failures.all()).details,
              (QStringList{"Surface « Vitrine » illisible, elle restera noire : Impossible de lire cette vidéo. Le fichier semble endommagé.",
                           "Surface « Cachée » masquée"}));
    // Without the failures as fourth argument the check cannot know about them, and only the
    // hidden surface is left to name.
    EXPECT_EQ(checkBeforeProjection(scene, {}).details, QStringList{"Surface « Cachée » masquée"});
}

// A failure lasts as long as its surface shows that file.
TEST(MediaFailuresRule, AFailureGoesWithItsCause) {
    // One surface with a file, one with a colour, one with no source: of the three only the first
    // can have a media failure.
    Scene scene;
    scene.surfaces = {surfaceOf("v", "Vitrine", videoSource("/v/casse.mp4")), surfaceOf("c", "Fond", colorSource("#000000")),
                      surfaceOf("e", "Vide", SurfaceSource{})};
    MediaFailures failures;
    // Reports about a surface that shows no file, or is gone, are late ones.
    EXPECT_FALSE(failures.report(scene, "c", "x"));
    EXPECT_FALSE(failures.report(scene, "e", "x"));
    EXPECT_FALSE(failures.report(scene, "gone", "x"));
    // An accepted report returns the stored record, a refused one null. The banner text is the
    // surface's name, then the message.
    const MediaFailure* taken = failures.report(scene, "v", "Illisible.");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->banner, "Vitrine : Illisible.");
    // sync returns the banners of the failures it dropped, so an unchanged scene gives an empty
    // list.
    EXPECT_TRUE(failures.sync(scene).isEmpty()) << "nothing changed";

    // Works on a copy of the scene with its first surface replaced, so the scene in which the
    // failure is reported stays the same for the whole table.
    const auto with = [&](SurfacePtr v) {
        Scene s = scene;
        s.surfaces[0] = v;
        return s;
    };
    Scene renamed = with(surfaceOf("v", "Vitrine 2", videoSource("/v/casse.mp4")));
    Scene removed = scene;
    removed.surfaces.erase(removed.surfaces.begin());
    const struct {
        const char* what;
        Scene next;
        bool kept;
    } cases[] = {
        {"renamed, same file", renamed, true},
        {"another file", with(surfaceOf("v", "Vitrine", videoSource("/v/bon.mp4"))), false},
        {"a colour instead", with(surfaceOf("v", "Vitrine", colorSource("#FFFFFF"))), false},
        {"same path as a picture", with(surfaceOf("v", "Vitrine", imageSource("/v/casse.mp4"))), false},
        {"surface removed", removed, false},
    };
    for (const auto& c : cases) {
        // Each case needs its own record, because sync removes what no longer applies and would
        // leave nothing for the next case. Kept or dropped depends on both path and kind of
        // source: the same path used as a picture ends the video's failure.
        MediaFailures f;
        ASSERT_TRUE(f.report(scene, "v", "Illisible."));
        const QStringList gone = f.sync(c.next);
        EXPECT_EQ(f.all().count("v") == 1, c.kept) << c.what;
        EXPECT_EQ(gone, c.kept ? QStringList{} : QStringList{"Vitrine : Illisible."}) << c.what;
    }
}

// The banner keeps clear of the corner handles: at the top when it can, else
// just past the handles in its way.
TEST(BannerPlacement, TheBannerStepsPastHandles) {
    // The expected heights follow from the radius of 16. A handle at y 20 reaches down to 36, so
    // the banner moves to 37; there it covers 37 to 76 and meets the handle at y 60, which sends
    // it on to 77. A handle at x 283 ends at 299, one pixel short of the left edge, and is no
    // obstacle.
    const QRect top(300, 12, 400, 40); // x 300..699, y 12..51
    const double r = 16.0;
    const struct {
        const char* what;
        std::vector<QPointF> handles;
        QPoint expected;
    } cases[] = {
        {"no handle", {}, {300, 12}},
        {"handles elsewhere", {{0, 0}, {1280, 0}, {500, 700}}, {300, 12}},
        {"just outside its reach", {{283, 30}, {500, 69}}, {300, 12}},
        {"a corner under it", {{500, 20}}, {300, 37}},
        {"a corner at its edge", {{290, 60}}, {300, 77}},
        {"two in a column", {{500, 20}, {520, 60}}, {300, 77}},
        {"a column of handles: past the last", {{500, 20}, {520, 60}, {540, 100}, {560, 140}, {580, 180}, {600, 220}, {620, 260},
                                            {640, 300}, {660, 340}, {680, 380}, {690, 420}, {690, 460}, {690, 500}, {690, 540},
                                            {690, 580}, {690, 620}, {690, 660}}, {300, 677}},
    };
    for (const auto& c : cases) EXPECT_EQ(bannerPosition(top, 800, c.handles, r), c.expected) << c.what;
    // Nowhere free: the place with the fewest handles under it.
    std::vector<QPointF> everywhere;
    // Handles at 20 pixel intervals leave no free height. At the top the banner would cover four
    // of them plus the extra one at y 30, at 37 three plus the extra one, but at 57 only those at
    // 60, 80 and 100.
    for (int y = 0; y <= 800; y += 20) everywhere.emplace_back(500, y);
    everywhere.emplace_back(600, 30);
    EXPECT_EQ(bannerPosition(top, 800, everywhere, r), QPoint(300, 57));

    // Hidden surfaces show no handles; the points are in output pixels.
    Scene scene;
    scene.surfaces = {surfaceOf("a", "A", SurfaceSource{}), surfaceOf("b", "B", SurfaceSource{}, false)};
    const auto points = cornerHandlePoints(scene, QSize(1000, 500));
    // Four points and not eight: the second surface is hidden. The corners are stored as fractions
    // of the output, hence the multiplication by 1000 and 500 below.
    ASSERT_EQ(points.size(), 4u);
    const Point p0 = scene.surfaces[0]->points.p0;
    EXPECT_EQ(points[0], QPointF(p0.x * 1000, p0.y * 500));
}

// Sound that the generators can follow, or sound without any generator to
// follow it: nothing to report, the projection starts at once.
TEST(WindowTexts, ProjectionCheckStaysSilentWhenTheSoundIsNoConcern) {
    // The last flag tells a chosen soundtrack from a "file" source whose path is still empty. That
    // second state has nothing to analyse, so it must not give the message about a running
    // analysis.
    const auto soundScene = [](bool generator, const char* source, bool file) {
        Scene scene;
        scene.surfaces = {generator ? surfaceOf("f", "Fractale", fractalSource("aurora", {}))
                                    : surfaceOf("c", "Ok", colorSource("#FFFFFF"))};
        scene.audio.source = source;
        if (file) {
            scene.audio.path = "/sons/a.mp3";
            scene.audio.name = "a.mp3";
        }
        return scene;
    };
    SoundReadiness ready;
    ready.soundtrack = SoundReadiness::Soundtrack::Ready;
    SoundReadiness analysing;
    analysing.soundtrack = SoundReadiness::Soundtrack::Analysing;
    SoundReadiness failed;
    failed.soundtrack = SoundReadiness::Soundtrack::Error;
    failed.soundtrackError = "Média illisible.";
    struct Case {
        const char* what;
        Scene scene;
        SoundReadiness sound;
    };
    const Case cases[] = {
        {"ready soundtrack", soundScene(true, "file", true), ready},
        {"soundtrack being analysed, no generator", soundScene(false, "file", true), analysing},
        {"unreadable soundtrack, no generator", soundScene(false, "file", true), failed},
        {"microphone off, no generator", soundScene(false, "mic", false), {}},
        {"file source without a file", soundScene(true, "file", false), {}},
    };
    for (const auto& c : cases) {
        const ProjectionCheck check = checkBeforeProjection(c.scene, c.sound);
        // On failure the joined details show which unwanted message came up.
        EXPECT_TRUE(check.empty()) << c.what << ": " << check.details.join('|').toStdString();
    }
}

TEST(WindowTexts, PlacingFiles) {
    // A counter replaces the real id maker, so ids differ from one call to the next and need no
    // random source.
    int ids = 0;
    auto newId = [&] { return "new-" + std::to_string(++ids); };

    Scene scene;
    scene.surfaces = {surfaceOf("t", "Cible", SurfaceSource{})};
    // Onto a target: the first file replaces its source, the others are new surfaces.
    Placement p = placeFiles(scene, {"/v/a.MP4", "/i/b.png", "/x/notes.txt"}, std::string("t"), newId);
    // Three files give three actions: new source for the target, selection of the target, one
    // added surface. The text file adds an error only and does not stop the others.
    ASSERT_EQ(p.actions.size(), 3u);
    const auto& replace = std::get<action::SetSurfaceSource>(p.actions[0]);
    EXPECT_EQ(replace.surfaceId, "t");
    // The extension is matched without regard to case: "MP4" is a video, and the displayed name
    // keeps its capitals.
    EXPECT_EQ(replace.source.kind, SourceKind::Video);
    EXPECT_EQ(replace.source.name, "a.MP4");
    EXPECT_EQ(std::get<action::SetActiveSurface>(p.actions[1]).surfaceId, "t");
    const auto& added = std::get<action::AddSurface>(p.actions[2]).surface;
    // The number goes on from the surfaces already there: one exists, so the new one is the
    // second. Its place uses the same count from zero, hence placementPoints(1).
    EXPECT_EQ(added.name, "Surface 2");
    EXPECT_EQ(added.source->kind, SourceKind::Image);
    EXPECT_TRUE(added.playback.muted);
    EXPECT_TRUE(added.pristine);
    EXPECT_EQ(added.points, placementPoints(1));
    EXPECT_EQ(p.errors, QStringList{"notes.txt : type de fichier non reconnu (vidéo ou image attendue)."});
    // One placed file is enough to clear the earlier error, even though this drop brings an error
    // of its own.
    EXPECT_TRUE(p.clearsError);

    // Up to ten surfaces, then the limit message per file.
    Scene nine;
    // The shared id does no harm, since only the number of surfaces matters here. One place is
    // left, so the first file becomes the tenth surface and the other two are refused by name.
    for (int i = 0; i < 9; ++i) nine.surfaces.push_back(surfaceOf("s", "S", SurfaceSource{}));
    p = placeFiles(nine, {"/a.png", "/b.png", "/c.webm"}, std::nullopt, newId);
    ASSERT_EQ(p.actions.size(), 1u);
    EXPECT_EQ(std::get<action::AddSurface>(p.actions[0]).surface.name, "Surface 10");
    EXPECT_EQ(p.errors, (QStringList{"Limite de 10 surfaces atteinte : « b.png » ignoré.",
                                     "Limite de 10 surfaces atteinte : « c.webm » ignoré."}));

    // A name without a dot and a name ending in one both lack an extension. Nothing is placed, so
    // the earlier error is not cleared.
    p = placeFiles(Scene{}, {"/a/sans-extension", "/a/point."}, std::nullopt, newId);
    EXPECT_TRUE(p.actions.empty());
    EXPECT_FALSE(p.clearsError);
    EXPECT_EQ(p.errors.size(), 2);
}

TEST(WindowTexts, CornerAnnouncement) {
    EXPECT_EQ(cornerAnnouncement(1, {0.25, 0.5}), QStringLiteral("Point P1 : 25\u00A0% horizontal, 50\u00A0% vertical"));
    EXPECT_EQ(cornerAnnouncement(3, {-0.126, 1.499}), QStringLiteral("Point P3 : -13\u00A0% horizontal, 150\u00A0% vertical"));
    // Halves round upwards, not away from zero: -12.5 becomes -12 and 12.5 becomes 13. Values
    // outside 0 to 1 are announced as they are, since a corner may lie beyond the canvas.
    EXPECT_EQ(cornerAnnouncement(0, {-0.125, 0.125}), QStringLiteral("Point P0 : -12\u00A0% horizontal, 13\u00A0% vertical"));
}
