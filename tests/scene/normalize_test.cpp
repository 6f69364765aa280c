/*
 * Feeds small JSON texts to the functions that turn parts of a scene into typed values, and checks
 * how bad input is repaired. Depending on the field, a value out of range is clamped or replaced
 * by the default, and one of the wrong type falls back to the default. Where an essential member
 * is missing or invalid, the whole object is refused: a source becomes None, a mask null, and a
 * shape or zone yields nothing. Masks and zones depend on the shape rules, so their tests reuse
 * the outline builders of the shape test.
 */
#include "scene/scene_normalize.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmora;
using nlohmann::json;

TEST(NormalizeEffects, KeepsClampsAndDefaults) {
    // Out-of-range values are not treated alike: outline 3 is clamped to 1 and glitchRate 0.1
    // raised to 0.5, but outlineWidth 0 is replaced by the default 6. "red" is not in #rrggbb form
    // and gives the default colour.
    const Effects e = normalizeEffects(json::parse(
        R"({"outline": 3, "glitchRate": 0.1, "outlineWidth": 0, "outlineColor": "red"})"));
    EXPECT_EQ(e.outline, 1.0);
    EXPECT_EQ(e.glitchRate, 0.5);
    EXPECT_EQ(e.outlineWidth, 6.0);
    EXPECT_EQ(e.outlineColor, "#3AA6B9");
    EXPECT_EQ(e.brightness, 1.0);
    EXPECT_EQ(e.glitchSize, 0.4);
    EXPECT_EQ(e.glitchSplit, 0.5);

    // `field` is a pointer to member, so one loop can check a different field in each row.
    struct Case { const char* text; double Effects::*field; double expected; };
    // Numbers in quotes, null and booleans are not converted; they count as absent. Negative
    // outline and outlineFlow stop at 0, whereas a negative outlineWidth takes its default, and
    // glitchRate is held between 0.5 and 30.
    const Case cases[] = {
        {R"({"brightness": 1.7})", &Effects::brightness, 1.7},
        {R"({"brightness": "2"})", &Effects::brightness, 1.0},
        {R"({"brightness": 5})", &Effects::brightness, 5.0}, // kept, not clamped
        {R"({"blur": 0.02})", &Effects::blur, 0.02},
        {R"({"outline": -1})", &Effects::outline, 0.0},
        {R"({"outlineWidth": 12.5})", &Effects::outlineWidth, 12.5},
        {R"({"outlineWidth": -3})", &Effects::outlineWidth, 6.0},
        {R"({"outlineFlow": -2})", &Effects::outlineFlow, 0.0},
        {R"({"outlineFlow": 7})", &Effects::outlineFlow, 7.0},
        {R"({"glitchRate": 99})", &Effects::glitchRate, 30.0},
        {R"({"glitchSize": null})", &Effects::glitchSize, 0.4},
        {R"({"noise": true})", &Effects::noise, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeEffects(json::parse(c.text)).*c.field, c.expected) << c.text;

    // Hex digits of either case are accepted and kept as typed; a single wrong digit rejects the
    // colour.
    EXPECT_EQ(normalizeEffects(json::parse(R"({"outlineColor": "#abcDEF"})")).outlineColor, "#abcDEF");
    EXPECT_EQ(normalizeEffects(json::parse(R"({"outlineColor": "#abcDEG"})")).outlineColor, "#3AA6B9");
    // An array or a null in place of the object gives the defaults instead of an error.
    EXPECT_EQ(normalizeEffects(json::parse("[1,2]")).contrast, 1.0);
    EXPECT_EQ(normalizeEffects(json()).glitchRate, 8.0);
}

TEST(NormalizeFractalParams, FieldRules) {
    struct Case { const char* text; double FractalParams::*field; double expected; };
    // Sizes are rounded to whole pixels, 99.5 becoming 100, but 0.5 is refused and gives 960
    // rather than being rounded up to 1. Zoom must be above zero and has no small lower limit,
    // since 1e-12 is kept. audioAmount and layerBOpacity are clamped between 0 and 1.
    const Case cases[] = {
        {R"({"renderWidth": 0.5})", &FractalParams::renderWidth, 960},
        {R"({"renderWidth": 99.6})", &FractalParams::renderWidth, 100},
        {R"({"renderWidth": 99.5})", &FractalParams::renderWidth, 100},
        {R"({"renderHeight": 1})", &FractalParams::renderHeight, 1},
        {R"({"renderHeight": "720"})", &FractalParams::renderHeight, 540},
        {R"({"zoom": -2})", &FractalParams::zoom, 1},
        {R"({"zoom": 0})", &FractalParams::zoom, 1},
        {R"({"zoom": 1e-12})", &FractalParams::zoom, 1e-12},
        {R"({"centerX": -0.75})", &FractalParams::centerX, -0.75},
        {R"({"paletteSeed": "x"})", &FractalParams::paletteSeed, 1},
        {R"({"audioAmount": 3})", &FractalParams::audioAmount, 1},
        {R"({"layerBOpacity": -1})", &FractalParams::layerBOpacity, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeFractalParams(json::parse(c.text)).*c.field, c.expected) << c.text;

    // Being a whole number is not enough: 12 falls back to 0 while 16 and 32 are kept. Fractions
    // and quoted numbers also give 0.
    const std::pair<const char*, int> triggers[] = {
        {R"({"triggerEvery": 12})", 0}, {R"({"triggerEvery": 16})", 16}, {R"({"triggerEvery": 4.5})", 0},
        {R"({"triggerEvery": "8"})", 0}, {R"({"triggerEvery": 32})", 32},
    };
    for (const auto& [text, expected] : triggers) EXPECT_EQ(normalizeFractalParams(json::parse(text)).triggerEvery, expected) << text;

    EXPECT_EQ(normalizeFractalParams(json::parse(R"({"triggerAction": "layerB"})")).triggerAction, "layerB");
    EXPECT_EQ(normalizeFractalParams(json::parse(R"({"triggerAction": "zoom"})")).triggerAction, "palette");

    // Entries are judged one by one: the string and the null are dropped, and the valid "bailout"
    // survives.
    const auto values = normalizeFractalParams(json::parse(R"({"values": {"power": "8", "bailout": 3, "x": null}})"));
    EXPECT_EQ(values.values, (ParamValues{{"bailout", 3}}));

    // An empty name means no second layer, the same as a value that is not a string.
    EXPECT_EQ(normalizeFractalParams(json::parse(R"({"layerB": ""})")).layerB, std::nullopt);
    EXPECT_EQ(normalizeFractalParams(json::parse(R"({"layerB": 4})")).layerB, std::nullopt);
    EXPECT_EQ(normalizeFractalParams(json::parse(R"({"layerB": "stars"})")).layerB, "stars");
    EXPECT_EQ(normalizeFractalParams(json::parse(R"("junk")")), FractalParams{});
}

TEST(NormalizeSource, KindsAndFallbacks) {
    struct Case { const char* text; SourceKind kind; };
    // Each kind has its own essentials: video and image need both path and name, a colour needs a
    // string, a fractal its id. A live source needs only a non-empty url, so it may lack a name
    // where a video may not.
    const Case cases[] = {
        {R"({"kind": "video", "path": "/v/a.mp4", "name": "a.mp4"})", SourceKind::Video},
        {R"({"kind": "video", "path": "/v/a.mp4"})", SourceKind::None},
        {R"({"kind": "image", "path": "/a.png", "name": 3})", SourceKind::None},
        {R"({"kind": "image", "path": "/a.png", "name": "a.png"})", SourceKind::Image},
        {R"({"kind": "color", "color": "blue"})", SourceKind::Color},
        {R"({"kind": "color"})", SourceKind::None},
        {R"({"kind": "fractal", "fractalId": "julia"})", SourceKind::Fractal},
        {R"({"kind": "fractal"})", SourceKind::None},
        {R"({"kind": "hologram"})", SourceKind::None},
        {R"({"kind": "live", "url": "udp://127.0.0.1:5000", "name": "Régie"})", SourceKind::Live},
        {R"({"kind": "live", "url": "/dev/video0"})", SourceKind::Live},
        {R"({"kind": "live", "url": ""})", SourceKind::None},
        {R"({"kind": "live", "url": 5})", SourceKind::None},
        {R"({"kind": "live", "name": "Régie"})", SourceKind::None},
        {R"("video")", SourceKind::None},
        {"null", SourceKind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeSource(json::parse(c.text)).kind, c.kind) << c.text;

    // A colour that is not one stays as typed; the renderer draws it black.
    EXPECT_EQ(normalizeSource(json::parse(R"({"kind": "color", "color": "blue"})")).color, "blue");
    // The nested params go through the fractal rules too, so the negative zoom comes back as 1.
    const auto fractal = normalizeSource(json::parse(R"({"kind": "fractal", "fractalId": "julia", "params": {"zoom": -1}})"));
    EXPECT_EQ(fractal.params.zoom, 1.0);
}

TEST(NormalizeSource, LiveMembers) {
    // These texts share one valid address, so only the name and the loss mode vary.
    struct Case { const char* text; std::string name; LiveLossMode onLoss; };
    const Case cases[] = {
        {R"({"kind": "live", "url": "srt://h:9000", "name": "OBS", "onLoss": "black"})", "OBS", LiveLossMode::Black},
        // Without a name it is listed by its address; an unknown loss mode dims.
        {R"({"kind": "live", "url": "srt://h:9000", "onLoss": "sparkle"})", "srt://h:9000", LiveLossMode::Dim},
        {R"({"kind": "live", "url": "srt://h:9000", "name": 4, "onLoss": true})", "srt://h:9000", LiveLossMode::Dim},
    };
    for (const auto& c : cases) {
        const SurfaceSource s = normalizeSource(json::parse(c.text));
        EXPECT_EQ(s.url, "srt://h:9000") << c.text;
        EXPECT_EQ(s.name, c.name) << c.text;
        EXPECT_EQ(s.onLoss, c.onLoss) << c.text;
    }
    // The address is kept as written, even one that will be refused when opened.
    EXPECT_EQ(normalizeSource(json::parse(R"({"kind": "live", "url": "file:///etc/passwd"})")).url, "file:///etc/passwd");
}

TEST(NormalizeAudio, FieldRules) {
    // Path and name stand or fall together: without a name the path is dropped as well. The gain
    // is clamped from 20 to 8, and the unknown source "line" becomes "file".
    const auto a = normalizeAudio(json::parse(R"({"path": "/m.mp3", "micGain": 20, "source": "line"})"));
    EXPECT_EQ(a.path, std::nullopt);
    EXPECT_EQ(a.name, std::nullopt);
    EXPECT_EQ(a.micGain, 8.0);
    EXPECT_EQ(a.source, "file");

    // The limits seen from other sides: volume 2 becomes 1, micGain 0.01 rises to 0.2 and
    // micThreshold 0.9 falls to 0.6. An empty device id is read as no device chosen.
    const auto b = normalizeAudio(json::parse(
        R"({"path": "/m.mp3", "name": "m.mp3", "volume": 2, "muted": true, "source": "mic",
            "micDeviceId": "", "micGain": 0.01, "micThreshold": 0.9})"));
    EXPECT_EQ(b.path, "/m.mp3");
    EXPECT_EQ(b.name, "m.mp3");
    EXPECT_EQ(b.volume, 1.0);
    EXPECT_TRUE(b.muted);
    EXPECT_EQ(b.source, "mic");
    EXPECT_EQ(b.micDeviceId, std::nullopt);
    EXPECT_EQ(b.micGain, 0.2);
    EXPECT_EQ(b.micThreshold, 0.6);

    // "yes" is a string, not a boolean, so muted keeps its default of false.
    const auto c = normalizeAudio(json::parse(R"({"micDeviceId": "hw:1", "muted": "yes"})"));
    EXPECT_EQ(c.micDeviceId, "hw:1");
    EXPECT_FALSE(c.muted);
    EXPECT_EQ(c.micThreshold, 0.08);
    EXPECT_EQ(normalizeAudio(json(42)).volume, 1.0);
}

namespace {
// Returns the JSON text of a zigzag polygon with n points, x rising by 0.01 and y alternating
// between 0 and 0.5. It is text rather than a json value so that tests can splice it into a larger
// literal.
std::string polygonOf(int n) {
    json points = json::array();
    // The nested braces make nlohmann::json build an object with "x" and "y", because each inner
    // list is a pair that starts with a string.
    for (int i = 0; i < n; ++i) points.push_back({{"x", i * 0.01}, {"y", (i % 2) * 0.5}});
    return json{{"kind", "polygon"}, {"points", points}}.dump();
}
// The same for a Bézier outline with n anchors. Point and handles coincide, since only the number
// of anchors and the presence of the three members matter here.
std::string bezierOf(int n) {
    json anchors = json::array();
    for (int i = 0; i < n; ++i) {
        json p = {{"x", i * 0.1}, {"y", 0.2}};
        anchors.push_back({{"point", p}, {"handleIn", p}, {"handleOut", p}});
    }
    return json{{"kind", "bezier"}, {"anchors", anchors}}.dump();
}
} // namespace

TEST(NormalizeShapes, Validity) {
    // Shapes get no defaults: a rect without rotation or a circle with a null centre is refused.
    // Polygons are valid from 3 to 16 points, Bézier outlines from 3 anchors, and one incomplete
    // point spoils the whole polygon.
    const std::pair<std::string, bool> cases[] = {
        {R"({"kind": "rect", "cx": 0.5, "cy": 0.5, "w": 0.3, "h": 0.3, "rotation": 0})", true},
        {R"({"kind": "rect", "cx": 0.5, "cy": 0.5, "w": 0.3, "h": 0.3})", false},
        {R"({"kind": "circle", "cx": 0.5, "cy": 0.5, "r": 0.3})", true},
        {R"({"kind": "circle", "cx": 0.5, "cy": null, "r": 0.3})", false},
        {R"({"kind": "triangle"})", false},
        {polygonOf(2), false},
        {polygonOf(3), true},
        {polygonOf(16), true},
        {polygonOf(17), false},
        {R"({"kind": "polygon", "points": [{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 1}]})", false},
        {bezierOf(2), false},
        {bezierOf(3), true},
        {bezierOf(20), true}, // more than the editor allows, still a valid outline
        {R"({"kind": "bezier", "anchors": [{"point": {"x": 0, "y": 0}}, {}, {}]})", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(readShape(json::parse(text)).has_value(), valid) << text;
}

TEST(NormalizeSurfaceMask, FileShapeOrNull) {
    // A shape mask is worth no more than its shape: 17 points are one too many, so the mask is
    // null. A file mask needs path and name, and neither form is guessed when kind is absent.
    EXPECT_EQ(normalizeSurfaceMask(json::parse(R"({"kind": "shape", "shape": )" + polygonOf(17) + "}")), nullptr);
    EXPECT_EQ(normalizeSurfaceMask(json::parse(R"({"kind": "file", "path": "/m.png"})")), nullptr);
    EXPECT_EQ(normalizeSurfaceMask(json::parse(R"({"path": "/m.png", "name": "m.png"})")), nullptr);

    const auto file = normalizeSurfaceMask(json::parse(R"({"kind": "file", "path": "/m.png", "name": "m.png"})"));
    // Stops the test here on null, because the next line dereferences the result.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, MaskKind::File);

    // Faults in the secondary members do not cost the mask: a feather that is not a number becomes
    // 0, and the number 1 is not taken for true in invert.
    const auto shape = normalizeSurfaceMask(json::parse(
        R"({"kind": "shape", "shape": {"kind": "circle", "cx": 0.5, "cy": 0.5, "r": 0.2}, "feather": "soft", "invert": 1})"));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->feather, 0.0);
    EXPECT_FALSE(shape->invert);
}

TEST(NormalizeZone, DroppedOrDefaulted) {
    // A zone is dropped when its outline is invalid, here with 2 anchors, and also when the id is
    // missing beside a valid polygon.
    EXPECT_FALSE(normalizeZone(json::parse(R"({"id": "z", "name": "Zone 1", "shape": )" + bezierOf(2) + "}")));
    EXPECT_FALSE(normalizeZone(json::parse(R"({"name": "Zone 1", "shape": )" + polygonOf(4) + "}")));
    // With id, name and shape in order, a bad flag is merely defaulted: "no" is a string, so
    // enabled stays true, while the real boolean in locked is read.
    const auto z = normalizeZone(json::parse(R"({"id": "z", "name": "Sortie", "shape": )" + polygonOf(4) +
                                             R"(, "enabled": "no", "locked": true})"));
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->enabled);
    EXPECT_TRUE(z->locked);
}
