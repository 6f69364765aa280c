#pragma once

// The generator shader texts compiled into the program, and how a generator's
// fragment program is put together from them: the shared header (uniform
// block, palette, grading, noise helpers), then for the escape-time
// generators the shared prelude `common` (for the capsule families the
// capsule header), then the generator's own text, with the dive tables
// injected into `mandel-dive`.
//
// Pure text work, no GL: safe from any thread (the assembled texts are built
// on demand and returned by value).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The shared vertex stage of the full-screen generators.
const char* generatorVertexShader();
// The vertex stage of a generator: the instanced capsules for the families
// drawn as added-up strokes, else the full-screen triangle.
const char* generatorVertexShader(std::string_view id);

// Ivy, lightning and fire: instanced capsules added onto black, one per
// packed element.
bool drawsCapsules(std::string_view id);

// The additive composite of two layers.
const char* layerCompositeFragmentShader();

// Ids of the generators that have a shader, in catalogue order.
const std::vector<std::string>& generatorShaderIds();

bool hasGeneratorShader(std::string_view id);

// True for the generators whose text follows the shared prelude `common`.
bool usesEscapeTimePrelude(std::string_view id);

// The generator's own text (for an escape-time generator, its module without
// the prelude); nothing for an id without shader.
std::optional<std::string_view> generatorShaderText(std::string_view id);

// The complete fragment program; nothing for an id without shader.
std::optional<std::string> assembleGeneratorFragment(std::string_view id);

// Whether a shader text reads the animation clock: the identifier `u.time`
// (the `time` field of the uniform block instance `u`) as a whole word.
// Comments do not count.
bool shaderReadsClock(std::string_view text);

// The "animated" flag derived from the generator's own shader text; nothing
// for an id without shader.
std::optional<bool> isAnimatedShader(std::string_view id);

// The message of a frame drawn with an id that has no shader:
// No shader registered for fractal "id"
std::string noShaderMessage(std::string_view id);

} // namespace velmora
