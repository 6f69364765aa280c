/*
 * Finds a generator's shader text by id and joins it with the shared texts into a fragment
 * program. One table pairs each id with its text and a stage, and the stage decides both the
 * vertex shader and which shared text goes in front. The public functions that take an id look it
 * up through the same search, so they agree on which ids have a shader. A separate scan of the
 * text, with comments removed, tells whether a generator reads the clock and so counts as
 * animated.
 */
#include "fractal/engine/generator_shaders.hpp"

#include "fractal/fractal_registry.hpp"
#include "fractal/mandel_dive.hpp"

#include <algorithm>
#include <cctype>

namespace velmora {

// A const pointer at namespace scope is private to its source file by default, so extern is needed
// here and where each text is defined. A name declared here but defined nowhere fails at link time
// once it is used.
extern const char* const kGeneratorVertexShader;
extern const char* const kGeneratorHeaderShader;
extern const char* const kEscapeTimePreludeShader;
extern const char* const kLayerCompositeShader;
extern const char* const kMandelbrotShader;
extern const char* const kJuliaShader;
extern const char* const kBurningShipShader;
extern const char* const kNewtonShader;
extern const char* const kMandelDiveShader;
extern const char* const kLiveJuliaShader;
extern const char* const kStarsShader;
extern const char* const kAuroraShader;
extern const char* const kFeastShader;
extern const char* const kVortexShader;
extern const char* const kOrbalisShader;
extern const char* const kTunnelShader;
extern const char* const kLightningTunnelShader;
extern const char* const kBarsShader;
extern const char* const kSoundLinesShader;
extern const char* const kRosetteShader;
extern const char* const kCymaticsShader;
extern const char* const kWaterShader;
extern const char* const kCapsuleVertexShader;
extern const char* const kCapsuleHeaderShader;
extern const char* const kRainShader;
extern const char* const kRippleShader;
extern const char* const kIvyShader;
extern const char* const kStormShader;
extern const char* const kFireShader;

namespace {

enum class Stage {
    FullScreen, // one full-screen triangle, the generator's own text
    EscapeTime, // the same, after the shared prelude `common`
    Capsule,    // instanced capsules, after the capsule header
};

// Holds the address of the text pointer, not its value. The pointer is read only when a text is
// asked for, so building the table does not depend on the order in which globals of other source
// files are initialised.
struct ShaderEntry {
    std::string_view id;
    const char* const* text;
    Stage stage;
};

// Built on the first call, which C++ makes safe across threads, and constant afterwards, so the
// entry pointers that find() returns stay valid until the program ends. A new generator needs its
// row here and its extern declaration above.
const std::vector<ShaderEntry>& entries() {
    static const std::vector<ShaderEntry> table = {
        {"mandelbrot", &kMandelbrotShader, Stage::EscapeTime},
        {"julia", &kJuliaShader, Stage::EscapeTime},
        {"burning-ship", &kBurningShipShader, Stage::EscapeTime},
        {"newton", &kNewtonShader, Stage::EscapeTime},
        {"stars", &kStarsShader, Stage::FullScreen},
        {"aurora", &kAuroraShader, Stage::FullScreen},
        {"feast", &kFeastShader, Stage::FullScreen},
        {"vortex", &kVortexShader, Stage::FullScreen},
        {"orbalis", &kOrbalisShader, Stage::FullScreen},
        {"tunnel", &kTunnelShader, Stage::FullScreen},
        {"lightning-tunnel", &kLightningTunnelShader, Stage::FullScreen},
        {"mandel-dive", &kMandelDiveShader, Stage::FullScreen},
        {"live-julia", &kLiveJuliaShader, Stage::FullScreen},
        {"bars", &kBarsShader, Stage::FullScreen},
        {"sound-lines", &kSoundLinesShader, Stage::FullScreen},
        {"rosette", &kRosetteShader, Stage::FullScreen},
        {"cymatics", &kCymaticsShader, Stage::FullScreen},
        {"water", &kWaterShader, Stage::FullScreen},
        {"rain", &kRainShader, Stage::FullScreen},
        {"ivy", &kIvyShader, Stage::Capsule},
        {"ripple", &kRippleShader, Stage::FullScreen},
        {"storm", &kStormShader, Stage::Capsule},
        {"fire", &kFireShader, Stage::Capsule},
    };
    return table;
}

// Matches the id exactly, including case; null means there is no shader for it.
const ShaderEntry* find(std::string_view id) {
    for (const auto& e : entries()) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

// The cast matters for bytes above 127, as in UTF-8 text: passing a negative char to isalnum is
// undefined.
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with comments blanked out (kept as spaces, so that two words
// around a comment stay apart).
std::string withoutComments(std::string_view text) {
    std::string out(text);
    std::size_t i = 0;
    while (i < out.size()) {
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            const std::size_t end = out.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i) {
                if (out[i] != '\n') out[i] = ' ';
            }
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace

const char* generatorVertexShader() { return kGeneratorVertexShader; }

const char* generatorVertexShader(std::string_view id) {
    // An id without a shader gets the full-screen stage, since drawsCapsules is false for it.
    return drawsCapsules(id) ? kCapsuleVertexShader : kGeneratorVertexShader;
}

bool drawsCapsules(std::string_view id) {
    const ShaderEntry* e = find(id);
    return e && e->stage == Stage::Capsule;
}

const char* layerCompositeFragmentShader() { return kLayerCompositeShader; }

const std::vector<std::string>& generatorShaderIds() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        // Walks the catalogue for its order and keeps the ids that are also in the table; a table
        // row missing from the catalogue is therefore not listed. The result is computed once and
        // reused.
        for (const auto& g : generatorCatalogue()) {
            if (find(g.id)) out.push_back(g.id);
        }
        return out;
    }();
    return ids;
}

bool hasGeneratorShader(std::string_view id) { return find(id) != nullptr; }

bool usesEscapeTimePrelude(std::string_view id) {
    const ShaderEntry* e = find(id);
    return e && e->stage == Stage::EscapeTime;
}

std::optional<std::string_view> generatorShaderText(std::string_view id) {
    const ShaderEntry* e = find(id);
    if (!e) return std::nullopt;
    // A view of the compiled-in text, with nothing copied.
    return std::string_view(*e->text);
}

std::optional<std::string> assembleGeneratorFragment(std::string_view id) {
    const ShaderEntry* e = find(id);
    if (!e) return std::nullopt;
    // GLSL wants names declared before use, so the shared parts go in front of the generator's
    // text. The line break after each part keeps a last line without one, such as a comment or a
    // directive, from swallowing the start of the next.
    std::string text = kGeneratorHeaderShader;
    text += '\n';
    if (e->stage == Stage::EscapeTime) {
        text += kEscapeTimePreludeShader;
        text += '\n';
    } else if (e->stage == Stage::Capsule) {
        text += kCapsuleHeaderShader;
        text += '\n';
    }
    // Runs for every generator, but sees only its own text, not the shared parts.
    text += injectDiveTables(*e->text);
    return text;
}

bool shaderReadsClock(std::string_view text) {
    static constexpr std::string_view kClock = "u.time";
    const std::string code = withoutComments(text);
    // Goes on after a rejected match, as a real use may come later. With u.time * 2 the match
    // counts; menu.time and a.u.time fail at the start of the word, and u.timeScale fails at its
    // end.
    for (std::size_t at = code.find(kClock); at != std::string::npos; at = code.find(kClock, at + 1)) {
        const bool startsWord = at == 0 || (!isIdentifierChar(code[at - 1]) && code[at - 1] != '.');
        const std::size_t after = at + kClock.size();
        const bool endsWord = after >= code.size() || !isIdentifierChar(code[after]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

std::optional<bool> isAnimatedShader(std::string_view id) {
    // Only the generator's own text is scanned, so a clock read in the shared header or prelude
    // does not make it animated.
    const auto text = generatorShaderText(id);
    if (!text) return std::nullopt;
    return shaderReadsClock(*text);
}

std::string noShaderMessage(std::string_view id) {
    return "No shader registered for fractal \"" + std::string(id) + "\"";
}

} // namespace velmora
