// The shader texts and how programs are assembled from them (no GL).

#include "fractal/engine/generator_shaders.hpp"
#include "fractal/fractal_registry.hpp"
#include "fractal/mandel_dive.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace velmora;

// Comparing the whole vectors pins both membership and order: an id missing from one side, listed
// twice or moved to another position fails.
TEST(GeneratorShaders, EveryCatalogueGeneratorHasAShaderInCatalogueOrder) {
    std::vector<std::string> catalogue;
    for (const auto& g : generatorCatalogue()) catalogue.push_back(g.id);
    EXPECT_EQ(generatorShaderIds(), catalogue);
    EXPECT_FALSE(hasGeneratorShader("plasma-globe"));
    EXPECT_FALSE(generatorShaderText("no-such-generator"));
    EXPECT_FALSE(assembleGeneratorFragment("plasma-globe"));
    // The result is an optional flag, so this checks that an unknown id has no answer at all; a
    // known generator that stands still would hold false and not pass for unknown.
    EXPECT_FALSE(isAnimatedShader("plasma-globe"));
}

// Only ivy, lightning and fire draw instanced capsules; their fragment text
// carries the capsule inputs, and every other generator keeps the
// full-screen stage.
TEST(GeneratorShaders, CapsuleFamiliesGetTheInstancedStage) {
    for (const auto& id : generatorShaderIds()) {
        // This list is kept by hand, so a new generator that draws capsules has to be added here
        // as well.
        const bool capsules = id == "ivy" || id == "storm" || id == "fire";
        EXPECT_EQ(drawsCapsules(id), capsules) << id;
        // The string_view makes this a comparison of the characters, not of addresses. The call
        // without an id gives the full-screen stage.
        EXPECT_EQ(std::string_view(generatorVertexShader(id)) == generatorVertexShader(), !capsules) << id;
        EXPECT_EQ(assembleGeneratorFragment(id)->find("capsuleHit") != std::string::npos, capsules) << id;
    }
}

TEST(GeneratorShaders, AnimatedFlagFromTheTextsAgreesWithTheCatalogue) {
    for (const auto& id : generatorShaderIds()) {
        // The assert tests only that a flag is present, which makes the dereference on the next
        // line valid.
        ASSERT_TRUE(isAnimatedShader(id)) << id;
        EXPECT_EQ(*isAnimatedShader(id), isAnimatedGenerator(id)) << id;
    }
}

TEST(GeneratorShaders, ClockIsTheWholeWordUTimeOutsideComments) {
    struct Case {
        const char* text;
        bool readsClock;
    };
    // The name must be bounded on both sides: "menu.time" contains "u.time" but has a letter
    // before it, "s.u.time" has a dot before it, and "u.times" runs on after it. The last case has
    // code between two comments, which must still count.
    const Case cases[] = {
        {"float t = u.time;", true},
        {"x = sin(u.time*2.0);", true},
        {"u.time", true},
        {"(u.time)", true},
        {"float t = u.timeScale;", false},
        {"float t = u.times;", false},
        {"float t = menu.time;", false},
        {"float t = s.u.time;", false},
        {"float t = v.time;", false},
        {"// reads u.time later\nfloat t = 0.0;", false},
        {"/* u.time */ float t = 0.0;", false},
        {"/* a\n comment */ float t = u.time; // and this", true},
    };
    for (const Case& c : cases) EXPECT_EQ(shaderReadsClock(c.text), c.readsClock) << c.text;
}

TEST(GeneratorShaders, EscapeTimeProgramsAreHeaderPreludeThenModule) {
    for (const std::string id : {"mandelbrot", "julia", "burning-ship", "newton"}) {
        EXPECT_TRUE(usesEscapeTimePrelude(id)) << id;
        const std::string text = *assembleGeneratorFragment(id);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(text.rfind("#version 330 core\n", 0), 0u) << id;
        const auto prelude = text.find("IterResult fractalIterate(vec2 c, float power, float bailout, uint maxIter);");
        const auto module = text.find(std::string(*generatorShaderText(id)));
        ASSERT_NE(prelude, std::string::npos) << id;
        ASSERT_NE(module, std::string::npos) << id;
        EXPECT_LT(prelude, module) << id;
        // The module alone is what the clock test reads: it must not declare the version.
        EXPECT_EQ(generatorShaderText(id)->find("#version"), std::string::npos) << id;
    }
    for (const std::string id : {"stars", "aurora", "mandel-dive", "live-julia"}) {
        EXPECT_FALSE(usesEscapeTimePrelude(id)) << id;
        EXPECT_EQ(assembleGeneratorFragment(id)->find("fractalIterate"), std::string::npos) << id;
    }
}

TEST(GeneratorShaders, DiveProgramCarriesTheInjectedTables) {
    // Without this check the absence tested below would also hold for a text that never had the
    // marker, and would prove nothing about the replacement.
    ASSERT_NE(generatorShaderText("mandel-dive")->find(kDiveTablesMarker), std::string::npos);
    const std::string text = *assembleGeneratorFragment("mandel-dive");
    EXPECT_EQ(text.find(kDiveTablesMarker), std::string::npos);
    EXPECT_NE(text.find(diveConstantsText()), std::string::npos);
}

// GLSL's round() may send halves either way; the generators need halves to even.
TEST(GeneratorShaders, NoShaderUsesTheUnspecifiedRound) {
    // The leading group rejects names that merely end in "round", and requiring a parenthesis next
    // lets roundEven( through, while "x = round (y)" is caught. Comments are searched too.
    const std::regex plainRound(R"((^|[^A-Za-z0-9_])round\s*\()");
    for (const auto& id : generatorShaderIds()) {
        EXPECT_FALSE(std::regex_search(*assembleGeneratorFragment(id), plainRound)) << id;
    }
}

TEST(GeneratorShaders, MissingShaderMessage) {
    EXPECT_EQ(noShaderMessage("feast"), "No shader registered for fractal \"feast\"");
}
