/*
 * Pins the text format of stored scenes, from single numbers to whole files. Scenes go through
 * sceneToText() and readSceneText() and are compared both as structures and as texts; files of
 * versions 1 to 3 must arrive as current scenes. The reader has two answers to bad input: members
 * that can be replaced fall back to a default or are dropped, while a broken frame, such as the
 * version or the corners of a surface, refuses the whole text. Some values never reach the file,
 * so a scene must hold what loading would give it before it can compare equal after a round trip.
 */
#include "scene/json_writer.hpp"
#include "scene/scene_equality.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_file.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <random>

using namespace velmora;
using nlohmann::json;

// The table covers the limits between plain digits and exponents: 1e20 is written out, 1e21 is
// not, and 1e-6 is written out while 1e-7 is not. Negative zero loses its sign, and values that
// JSON cannot express become null.
TEST(JsonNumbers, ShortestJavaScriptForm) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-2.0, "-2"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.4454397707459274, "1.4454397707459274"},
        {0.04260416567325592, "0.04260416567325592"},
        {960.0, "960"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-2.5e-10, "-2.5e-10"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatNumber(value), text) << value;
}

TEST(JsonNumbers, RoundTripRandomDoubles) {
    // A fixed seed, so a failure comes back on the next run.
    std::mt19937_64 rng(7);
    // Draws whole bit patterns instead of values from a range, so tiny, huge and subnormal numbers
    // all turn up.
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        double d;
        const std::uint64_t b = bits(rng);
        // Copies the bits; reading the integer through a double pointer would be undefined
        // behaviour.
        std::memcpy(&d, &b, sizeof d);
        // Infinities and NaN are written as null, which cannot be read back as a number.
        if (!std::isfinite(d)) continue;
        const std::string text = formatNumber(d);
        // Exact equality is intended: the shortest text must still lead to the very same double.
        EXPECT_EQ(json::parse(text).get<double>(), d) << text;
    }
}

namespace {

// The demo scene's three surfaces plus a video and a colour, so "v-1" is at index 3 and "c-1" at
// index 4. Between them they carry a drawn mask, a file mask, two zones and microphone audio,
// which gives the tests below many kinds of member to work on.
Scene richScene() {
    Scene scene = demoScene();
    // Quotes, a line break and an accent in the name exercise the escaping.
    Surface video = newSurface("v-1", "Vidéo \"quai\"\n", true, placementPoints(3));
    video.source = std::make_shared<const SurfaceSource>(videoSource("/srv/médias/quai.mp4"));
    SurfaceMask mask = newShapeMask();
    // Three nodes of three points each, the first point being the node itself and the other two
    // lying beside it.
    mask.shape = BezierShape{{{{0.1, 0.1}, {0.0, 0.1}, {0.2, 0.1}},
                              {{0.9, 0.5}, {0.9, 0.4}, {0.9, 0.6}},
                              {{0.1, 0.9}, {0.2, 0.9}, {0.0, 0.9}}}};
    mask.feather = 0.25;
    mask.invert = true;
    video.mask = std::make_shared<const SurfaceMask>(mask);
    video.effects.outline = 0.5;
    // The flag is not stored and loading clears it, so leaving it set would make the reloaded
    // scene differ.
    video.pristine = false;
    scene.surfaces.push_back(std::make_shared<const Surface>(video));

    Surface colour = newSurface("c-1", "Couleur", true, fullFramePoints());
    colour.source = std::make_shared<const SurfaceSource>(colorSource("#FFB347"));
    SurfaceMask file;
    file.kind = MaskKind::File;
    file.path = "/masques/porte.png";
    file.name = "porte.png";
    colour.mask = std::make_shared<const SurfaceMask>(file);
    colour.pristine = false;
    scene.surfaces.push_back(std::make_shared<const Surface>(colour));

    ExclusionZone exit = newZone("z-1", "Sortie de secours");
    exit.shape = PolygonShape{{{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.3}}};
    exit.locked = true;
    scene.masks.push_back(std::make_shared<const ExclusionZone>(exit));
    scene.masks.push_back(std::make_shared<const ExclusionZone>(newZone("z-2", "Zone 2")));
    scene.audio.path = "/sons/piste.flac";
    scene.audio.name = "piste.flac";
    scene.audio.source = "mic";
    scene.audio.micDeviceId = "alsa:hw1";
    return scene;
}

} // namespace

TEST(SceneFile, RoundTripKeepsEverythingStored) {
    const Scene scene = richScene();
    for (bool indented : {true, false}) {
        const std::string text = sceneToText(scene, indented);
        const auto back = readSceneText(text);
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameScene(*back, scene));
        // Writing the reloaded scene again must give the same bytes, which also catches a change
        // of order or number form that a structural comparison would not see.
        EXPECT_EQ(sceneToText(*back, indented), text);
    }
}

TEST(SceneFile, LiveSourceIsWrittenWithItsMembers) {
    Scene scene;
    Surface s = newSurface("l", "Scène", true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(liveSource("udp://127.0.0.1:5000", "Régie", LiveLossMode::Black));
    // Cleared as loading clears it, for the comparison after the round trip.
    s.pristine = false;
    scene.surfaces.push_back(std::make_shared<const Surface>(s));
    const std::string text = sceneToText(scene, false);
    // Searches the compact text for the entire source object, so a change in the order of members
    // or a stray extra one fails here.
    EXPECT_NE(text.find(R"("source":{"kind":"live","url":"udp://127.0.0.1:5000","name":"Régie","onLoss":"black"})"),
              std::string::npos)
        << text;
    const auto back = readSceneText(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(sameScene(*back, scene));

    // The loss mode is part of the source: changing it is a change of the scene.
    Scene dimmed = scene;
    // Differs from the first source in the loss mode and nothing else, so the comparison must look
    // at that member.
    s.source = std::make_shared<const SurfaceSource>(liveSource("udp://127.0.0.1:5000", "Régie", LiveLossMode::Dim));
    dimmed.surfaces = {std::make_shared<const Surface>(s)};
    EXPECT_FALSE(sameScene(dimmed, scene));
}

TEST(SceneFile, MemberOrderAndIndentation) {
    Scene scene;
    Surface s = newSurface("s", "Surface 1", true, fullFramePoints());
    scene.surfaces.push_back(std::make_shared<const Surface>(s));
    scene.masks.push_back(std::make_shared<const ExclusionZone>(newZone("z", "Zone 1")));
    scene.activeSurfaceId = "s";
    // Selects the zone on purpose: the text expected below has no trace of this id, because the
    // zone selection is not stored.
    scene.activeMaskId = "z";

    const std::string compact = sceneToText(scene, false);
    // Compares the whole text, so a new, renamed or moved member breaks this test. A surface with
    // default values shows what is written for it, including explicit nulls for an absent mask and
    // audio path.
    EXPECT_EQ(compact,
              R"({"version":4,"surfaces":[{"id":"s","name":"Surface 1","points":{"p0":{"x":0,"y":0},"p1":{"x":1,"y":0},)"
              R"("p2":{"x":1,"y":1},"p3":{"x":0,"y":1}},"source":{"kind":"none"},"mask":null,"opacity":1,"visible":true,)"
              R"("locked":false,"playback":{"volume":1,"muted":true,"loop":true},"effects":{"brightness":1,"contrast":1,)"
              R"("saturation":1,"blur":0,"noise":0,"outline":0,"outlineWidth":6,"outlineColor":"#3AA6B9","outlineFlow":0,)"
              R"("outlineAudio":0,"glitch":0,"glitchSize":0.4,"glitchSplit":0.5,"glitchRate":8,"glitchAudio":0}}],)"
              R"("masks":[{"id":"z","name":"Zone 1","shape":{"kind":"rect","cx":0.5,"cy":0.5,"w":0.3,"h":0.3,"rotation":0},)"
              R"("enabled":true,"locked":false}],"activeSurfaceId":"s","audio":{"path":null,"name":null,"volume":1,)"
              R"("muted":false,"source":"file","micDeviceId":null,"micGain":1,"micThreshold":0.08}})");

    const std::string indented = sceneToText(scene, true);
    // Two spaces for each level, and a space after the colon that the compact form does not have.
    EXPECT_TRUE(indented.starts_with("{\n  \"version\": 4,\n  \"surfaces\": [\n    {\n      \"id\": \"s\",\n")) << indented;
    EXPECT_NE(indented.find("\"mask\": null,"), std::string::npos);
    EXPECT_EQ(indented.back(), '}');
    // Indented and compact texts are the same document.
    EXPECT_EQ(json::parse(indented), json::parse(compact));
    EXPECT_EQ(indented.find("pristine"), std::string::npos);
    EXPECT_EQ(indented.find("activeMaskId"), std::string::npos);

    Scene empty;
    // An empty list stays on one line in the indented form too.
    EXPECT_NE(sceneToText(empty, true).find("\"surfaces\": [],"), std::string::npos);
}

TEST(SceneFile, StringsAreEscapedAsJson) {
    const std::string text = sceneToText(richScene(), false);
    EXPECT_NE(text.find(R"("Vidéo \"quai\"\n")"), std::string::npos);
    const auto back = readSceneText(text);
    ASSERT_TRUE(back);
    // Index 3 because the demo scene puts three surfaces before the video.
    EXPECT_EQ(back->surfaces[3]->name, "Vidéo \"quai\"\n");
}

TEST(SceneFile, FinishMarksSurfacesPlacedAndClearsZoneSelection) {
    Scene scene = richScene();
    scene.activeMaskId = "z-1";
    const auto back = readSceneText(sceneToText(scene, true));
    ASSERT_TRUE(back);
    // A stored surface counts as placed, so a picture set on it later does not reshape it.
    for (const auto& s : back->surfaces) EXPECT_FALSE(s->pristine);
    // The zone was selected before writing; a reopened scene starts without a selected zone.
    EXPECT_FALSE(back->activeMaskId);
}

TEST(SceneFile, SnapshotIgnoresSelection) {
    Scene a = richScene();
    Scene b = a;
    b.activeSurfaceId = "v-1";
    b.activeMaskId = "z-2";
    // Two scenes that differ in their selection have one snapshot, so selecting alone does not
    // make a scene look changed.
    EXPECT_EQ(snapshotText(a), snapshotText(b));
    EXPECT_TRUE(sameSnapshot(a, b));
    EXPECT_FALSE(sameScene(a, b));
    // The member stays in the text as null instead of being left out.
    EXPECT_NE(snapshotText(a).find(R"("activeSurfaceId":null)"), std::string::npos);
}

// The structural comparisons must agree with comparing texts, whatever field changes.
TEST(SceneFile, StructuralComparisonAgreesWithText) {
    const Scene base = richScene();
    std::mt19937 rng(11);
    // Holds values that differ as doubles or bits but share a text: both zeros are written as 0,
    // NaN and infinity both as null. A comparison by plain equality could disagree with the text
    // on these.
    const double values[] = {0.0, -0.0, 0.5, 1.0, std::nan(""), INFINITY};
    auto pick = [&] { return values[rng() % std::size(values)]; };
    for (int round = 0; round < 3000; ++round) {
        // Starts from the base each round, so exactly one change is tested at a time.
        Scene changed = base;
        const std::size_t i = rng() % changed.surfaces.size();
        Surface s = *changed.surfaces[i];
        SurfaceSource src = *s.source;
        // The field is picked without regard to the surface. Some rounds therefore change nothing
        // visible, such as removing a mask that is not there, and the comparisons must agree on
        // "equal" as well as on "different".
        switch (rng() % 12) {
        case 0: s.points.p2.y = pick(); break;
        case 1: s.opacity = pick(); break;
        case 2: s.effects.glitchRate = pick(); break;
        case 3: src.params.values["power"] = pick(); break;
        case 4: src.params.layerB = (rng() % 2) ? std::optional<std::string>("stars") : std::nullopt; break;
        case 5: s.playback.muted = !s.playback.muted; break;
        case 6: s.name += "x"; break;
        case 7: s.mask = nullptr; break;
        case 8: src.params.zoom = pick(); break;
        case 9: changed.audio.micGain = pick(); break;
        case 10: s.effects.outlineColor = "#000000"; break;
        case 11: src.params.triggerEvery = 4; break;
        }
        // New records are made even when the content stayed the same, so the result cannot rest on
        // equal pointers.
        s.source = std::make_shared<const SurfaceSource>(src);
        changed.surfaces[i] = std::make_shared<const Surface>(s);
        // Tests agreement, not a fixed answer: the text decides what counts as the same.
        EXPECT_EQ(sameSnapshot(base, changed), snapshotText(base) == snapshotText(changed)) << round;
        EXPECT_EQ(sameScene(base, changed), sceneToText(base, false) == sceneToText(changed, false)) << round;
    }
}

TEST(SceneFile, ByteOrderMarkIsIgnored) {
    // The three bytes are the UTF-8 byte order mark that some editors put at the start of a file.
    const std::string text = "\xEF\xBB\xBF" + sceneToText(demoScene(), true);
    const auto back = readSceneText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->surfaces.size(), 3u);
}

TEST(SceneFile, Version4ReadingRules) {
    // One surface with faults in several members at once, to show that each is repaired alone and
    // the good ones are kept.
    const auto scene = readSceneText(R"({"version": 4,
        "surfaces": [{"points": {"p0": {"x": 0, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}},
                      "source": {"kind": "video", "path": "/a.mp4"}, "effects": {"outline": 9},
                      "mask": {"kind": "shape", "shape": {"kind": "circle", "cx": 0, "cy": 0}},
                      "opacity": "half", "visible": false, "playback": {"muted": false}}],
        "masks": [{"id": "z", "name": "Z", "shape": {"kind": "circle", "cx": 0.5, "cy": 0.5, "r": 0.1}}, {"id": 3}],
        "activeSurfaceId": "nobody", "audio": "loud"})");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->surfaces.size(), 1u);
    const Surface& s = *scene->surfaces[0];
    // A video given with nothing but its path is not accepted as a source, and the surface stays
    // without a picture.
    EXPECT_EQ(s.source->kind, SourceKind::None);
    // The stored 9 is a number, so it is brought down to the upper limit of 1 rather than replaced
    // by the default of 0.
    EXPECT_EQ(s.effects.outline, 1.0);
    // The circle has no radius. An incomplete shape drops the whole mask instead of inventing a
    // size.
    EXPECT_EQ(s.mask, nullptr);
    EXPECT_EQ(s.opacity, 1.0);
    EXPECT_FALSE(s.visible);
    EXPECT_FALSE(s.playback.muted);
    // Named after its position in the list, since the text gives no name.
    EXPECT_EQ(s.name, "Surface 1");
    // The text gives no id either, so one is made: 36 characters is the length of a UUID written
    // with hyphens.
    EXPECT_EQ(s.id.size(), 36u);
    // The entry whose id is a number is dropped and the zone beside it stays; unlike a surface, a
    // bad zone does not refuse the file.
    EXPECT_EQ(scene->masks.size(), 1u);
    EXPECT_EQ(scene->activeSurfaceId, "nobody"); // names no surface: nothing selected
    EXPECT_EQ(scene->audio.source, "file");

    const auto bare = readSceneText(R"({"version": 4})");
    ASSERT_TRUE(bare);
    // A text without a surface list is an empty scene, not an error.
    EXPECT_TRUE(bare->surfaces.empty());
    EXPECT_FALSE(bare->activeSurfaceId);
}

TEST(SceneFile, Version1MigratesToOneSurface) {
    const auto scene = readSceneText(R"({"version": 1,
        "points": {"p0": {"x": 0.1, "y": 0.1}, "p1": {"x": 0.9, "y": 0.1}, "p2": {"x": 0.9, "y": 0.9}, "p3": {"x": 0.1, "y": 0.9}},
        "video": "/home/ana/projets/mur.mp4", "opacity": 0.5, "volume": 0.3, "loop": false})");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->surfaces.size(), 1u);
    const Surface& s = *scene->surfaces[0];
    // A fixed id rather than a generated one, and it is also the id selected below.
    EXPECT_EQ(s.id, "surface-1");
    EXPECT_EQ(s.name, "Surface 1");
    EXPECT_EQ(s.source->kind, SourceKind::Video);
    // The old format stores the path alone; the name is its last part.
    EXPECT_EQ(s.source->name, "mur.mp4");
    EXPECT_EQ(s.source->path, "/home/ana/projets/mur.mp4");
    EXPECT_EQ(s.points.p0, (Point{0.1, 0.1}));
    EXPECT_EQ(s.opacity, 0.5);
    EXPECT_EQ(s.playback.volume, 0.3);
    // The text has no "muted" member, and the migrated surface is audible although a new surface
    // starts muted.
    EXPECT_FALSE(s.playback.muted);
    EXPECT_FALSE(s.playback.loop);
    EXPECT_FALSE(s.pristine);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.effects.brightness, 1.0);
    EXPECT_EQ(scene->activeSurfaceId, "surface-1");
    EXPECT_TRUE(scene->masks.empty());
    EXPECT_EQ(scene->audio.micThreshold, 0.08);
    EXPECT_EQ(scene->audio.source, "file");

    const auto empty = readSceneText(R"({"version": 1, "video": "", "points": {"p0": 1}})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->surfaces[0]->source->kind, SourceKind::None);
    // Broken corners fall back to the full frame here, while the same fault in version 4 refuses
    // the text.
    EXPECT_EQ(empty->surfaces[0]->points, fullFramePoints());
}

// Stored values of the wrong type fall back one by one: opacity and volume
// to 1, muted to false (a version-1 file played its video aloud), loop to true.
TEST(SceneFile, Version1ValuesOfTheWrongTypeFallBack) {
    struct Case {
        const char* members;
        double opacity, volume;
        bool muted, loop;
    };
    // Nothing is converted: "0.5" is not read as a number, nor 1 as a boolean. In the second half
    // the stored values 0.5, 0.3, true and false all differ from the defaults 1, 1, false and
    // true, so a member that falls back can be told from its neighbours.
    const Case cases[] = {
        {R"("opacity": "0.5", "volume": "0.3", "muted": "true", "loop": "false")", 1.0, 1.0, false, true},
        {R"("opacity": true, "volume": false, "muted": 1, "loop": 0)", 1.0, 1.0, false, true},
        {R"("opacity": null, "volume": [0.3], "muted": null, "loop": {"on": false})", 1.0, 1.0, false, true},
        {R"("opacity": {"value": 0.5}, "volume": null, "muted": [true], "loop": "no")", 1.0, 1.0, false, true},
        // Each member alone: the others keep their stored values.
        {R"("opacity": "x", "volume": 0.3, "muted": true, "loop": false)", 1.0, 0.3, true, false},
        {R"("opacity": 0.5, "volume": "x", "muted": true, "loop": false)", 0.5, 1.0, true, false},
        {R"("opacity": 0.5, "volume": 0.3, "muted": "x", "loop": false)", 0.5, 0.3, false, false},
        {R"("opacity": 0.5, "volume": 0.3, "muted": true, "loop": "x")", 0.5, 0.3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        // The members are spliced into a text that is otherwise valid, so a failure can come from
        // nothing else.
        const auto scene = readSceneText(std::string(R"({"version": 1, "video": "/v/mur.mp4", )") + c.members + "}");
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->surfaces.size(), 1u);
        const Surface& s = *scene->surfaces[0];
        EXPECT_EQ(s.opacity, c.opacity);
        EXPECT_EQ(s.playback.volume, c.volume);
        EXPECT_EQ(s.playback.muted, c.muted);
        EXPECT_EQ(s.playback.loop, c.loop);
    }
}

namespace {
const char* kPoints =
    R"({"p0": {"x": 0, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}})";

// A zigzag of n points inside the unit square.
std::string polygonOf(int n) {
    // x runs from 0 in steps of 1/n and y alternates between 0.2 and 0.1. With n = 16 the last
    // point is at x = 0.9375, so no point leaves the unit square and none repeats.
    std::string points = "[";
    for (int i = 0; i < n; ++i) {
        if (i > 0) points += ", ";
        points += R"({"x": )" + std::to_string(static_cast<double>(i) / n) + R"(, "y": )" + (i % 2 ? "0.1" : "0.2") + "}";
    }
    return points + "]";
}
} // namespace

TEST(SceneFile, Version3ZonesArePolygons) {
    // Two of the six zones are good, "z1" and "z5". The others have two points, a null coordinate,
    // no name, and 17 points; each of these is dropped without refusing the file.
    const std::string text = std::string(R"({"version": 3, "surfaces": [{"id": "a", "name": "A", "points": )") + kPoints +
                             R"(, "mask": {"kind": "shape", "shape": {"kind": "circle", "cx": 0.5, "cy": 0.5, "r": 0.2}}}],
        "masks": [
          {"id": "z1", "name": "Porte", "polygon": [{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 1, "y": 1}], "enabled": false},
          {"id": "z2", "name": "Deux", "polygon": [{"x": 0, "y": 0}, {"x": 1, "y": 0}]},
          {"id": "z3", "name": "NaN", "polygon": [{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 1, "y": null}]},
          {"id": "z4", "polygon": [{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 1, "y": 1}]},
          {"id": "z5", "name": "Seize", "polygon": )" + polygonOf(16) + R"(},
          {"id": "z6", "name": "Dix-sept", "polygon": )" + polygonOf(17) + R"(}
        ]})";
    const auto scene = readSceneText(text);
    ASSERT_TRUE(scene);
    // A polygon over 16 points is dropped as version 4 drops it: kept, it
    // would vanish once the scene was saved and opened again.
    ASSERT_EQ(scene->masks.size(), 2u);
    const auto& zone = *scene->masks[0];
    EXPECT_EQ(zone.id, "z1");
    EXPECT_FALSE(zone.enabled);
    // Version 3 knows no lock here, so the zone comes in unlocked.
    EXPECT_FALSE(zone.locked);
    ASSERT_TRUE(std::holds_alternative<PolygonShape>(zone.shape));
    EXPECT_EQ(std::get<PolygonShape>(zone.shape).points.size(), 3u);
    EXPECT_EQ(scene->masks[1]->id, "z5");
    // Saves the migrated scene in the current format and opens it again, to show that the
    // migration lets in nothing the current reader would drop.
    const auto reopened = readSceneText(sceneToText(*scene, true));
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(sameScene(*scene, *reopened));
    ASSERT_TRUE(scene->surfaces[0]->mask);
    EXPECT_EQ(scene->surfaces[0]->mask->kind, MaskKind::Shape);
}

TEST(SceneFile, Version2MasksAreImageFiles) {
    // Three masks: a path without a name, a path with one, and an object without a path. In the
    // raw string the doubled backslashes are JSON escapes, so the first path has single ones.
    const std::string text = std::string(R"({"version": 2, "surfaces": [)") +
                             R"({"id": "a", "name": "A", "points": )" + kPoints + R"(, "mask": {"path": "C:\\m\\porte.png"}},)" +
                             R"({"id": "b", "name": "B", "points": )" + kPoints + R"(, "mask": {"path": "/m/x.png", "name": "Mon masque"}},)" +
                             R"({"id": "c", "name": "C", "points": )" + kPoints + R"(, "mask": {"kind": "shape"}}]})";
    const auto scene = readSceneText(text);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->surfaces.size(), 3u);
    ASSERT_TRUE(scene->surfaces[0]->mask);
    EXPECT_EQ(scene->surfaces[0]->mask->kind, MaskKind::File);
    // The name comes from the last part of the path, and a backslash counts as a separator
    // whatever system the test runs on.
    EXPECT_EQ(scene->surfaces[0]->mask->name, "porte.png");
    EXPECT_EQ(scene->surfaces[1]->mask->name, "Mon masque");
    // A version-2 mask needs a path; a drawn shape is not read from such a file.
    EXPECT_EQ(scene->surfaces[2]->mask, nullptr);
}

TEST(SceneFile, InvalidTextsAreRefused) {
    // The first surface is sound and the second has one null coordinate. A single bad corner
    // refuses the whole text, so no scene loads with a surface silently gone.
    const std::string badCorner = std::string(R"({"version": 4, "surfaces": [{"id": "a", "points": )") + kPoints +
                                  R"(}, {"id": "b", "points": {"p0": {"x": null, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}}}]})";
    // The list goes from texts that are not JSON, through JSON that is not an object, to objects
    // whose version or surfaces are unusable. A version must be a whole number from 1 to 4 and not
    // a string.
    const std::string cases[] = {
        "",
        "   ",
        "{",
        "null",
        "[]",
        "\"scene\"",
        R"({"surfaces": []})",
        R"({"version": 5, "surfaces": []})",
        R"({"version": "4", "surfaces": []})",
        R"({"version": 0})",
        R"({"version": 4.5})",
        R"({"version": 4, "surfaces": [3]})",
        R"({"version": 4, "surfaces": [{"id": "a"}]})",
        badCorner,
        R"({"version": 4, "surfaces": []} trailing)",
        std::string("{\"version\": 4, \"surfaces\": [], \"activeSurfaceId\": \"\xC3\x28\"}"), // invalid UTF-8
        std::string("{\"version\": 4, \"surfaces\": [], \"activeSurfaceId\": \"\xFF\"}"),
        std::string("{\"version\": 4,\0 \"surfaces\": []}", 30),
        R"({"version": 4, "surfaces": [], "audio": {"volume": 1e400}})", // beyond any double
    };
    for (const auto& text : cases) EXPECT_FALSE(readSceneText(text)) << text;
}

TEST(SceneFile, HostileInputNeverCrashes) {
    // 100 000 levels of nesting.
    std::string deep = R"({"version": 4, "surfaces": [], "audio": )";
    // The brackets are balanced, and audio of a wrong type would normally fall back to defaults,
    // so the refusal comes from the depth alone.
    deep.append(100000, '[');
    deep.append(100000, ']');
    deep += "}";
    EXPECT_FALSE(readSceneText(deep));

    std::string deepObjects = R"({"version": 4, "x": )";
    // The same depth built from objects and placed under an unknown member: ignoring a member does
    // not lift the limit on nesting.
    for (int i = 0; i < 100000; ++i) deepObjects += R"({"a":)";
    deepObjects += "1";
    deepObjects.append(100000, '}');
    deepObjects += "}";
    EXPECT_FALSE(readSceneText(deepObjects));

    // 50 MB: a valid scene carrying a huge unknown member loads soundly...
    std::string big = R"({"version": 4, "padding": ")";
    // 50 shifted left by 20 bits is 52,428,800 bytes, all within one string.
    big.append(50u << 20, 'x');
    big += R"(", "surfaces": []})";
    const auto loaded = readSceneText(big);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->surfaces.empty());
    // ...and 50 MB of garbage is refused.
    std::string garbage(50u << 20, '\x9f');
    // The byte 0x9F cannot start a UTF-8 character, so the text is wrong from its first byte.
    EXPECT_FALSE(readSceneText(garbage));
}

TEST(SceneFile, WrongTypesInEveryFieldLoadSoundly) {
    // Every member of a full scene replaced in turn by values of other types:
    // each text is either refused or loads into a scene that writes and reads back.
    const json full = json::parse(sceneToText(richScene(), false));
    const json replacements[] = {nullptr, true, 12.5, "texte", json::array({1, 2}), json::object({{"k", 1}})};
    int loaded = 0;
    int refused = 0;
    // Visits the tree depth first and calls `check` once for each replacement at each node. It is
    // a std::function rather than auto so that the lambda can capture the variable and call
    // itself.
    std::function<void(json&, const std::function<void()>&)> walk = [&](json& node, const std::function<void()>& check) {
        if (node.is_object()) {
            for (auto& [key, child] : node.items()) {
                const json saved = child;
                for (const auto& r : replacements) {
                    // `child` is a reference into the document, so `check` sees the full scene
                    // with this one value exchanged.
                    child = r;
                    check();
                }
                // Put back before descending: the walk needs the original children, and later
                // checks must not see two changes at once.
                child = saved;
                walk(child, check);
            }
        } else if (node.is_array()) {
            for (auto& child : node) {
                const json saved = child;
                for (const auto& r : replacements) {
                    child = r;
                    check();
                }
                child = saved;
                walk(child, check);
            }
        }
    };
    json doc = full;
    walk(doc, [&] {
        // Writes the document out again each time, so the reader is tested on text just as it is
        // with a file.
        const auto scene = readSceneText(doc.dump());
        if (!scene) {
            ++refused;
            return;
        }
        ++loaded;
        const auto again = readSceneText(sceneToText(*scene, true));
        // A fatal assertion leaves this lambda and not the test, so the walk goes on to the next
        // replacement.
        ASSERT_TRUE(again);
        // What was loaded must already be in its final form: if writing and reading changed it
        // again, a scene would shift each time it is saved.
        EXPECT_EQ(sceneToText(*again, true), sceneToText(*scene, true));
    });
    // Both counters must move, or the walk would have tested just one of the two outcomes.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0); // corners of the wrong type refuse the file
}
