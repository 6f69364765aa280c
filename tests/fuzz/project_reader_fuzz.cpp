// A project file's or the autosave's text through reading, migration and
// normalising, then written and read again: the second reading must give the
// same scene, or saving and reopening a project would change it.

#include "fuzz_input.hpp"

#include "scene/scene_equality.hpp"
#include "scene/scene_file.hpp"

#include <optional>
#include <string>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Scene> read = readSceneText(fuzz::textOf(data, size));
    if (!read) return 0;
    for (const bool indented : {true, false}) {  // a project file, the autosave
        const std::string written = sceneToText(*read, indented);
        const std::optional<Scene> reread = readSceneText(written);
        if (!reread) fuzz::finding("a written scene does not read back", written);
        if (sceneToText(*reread, indented) != written) fuzz::finding("a written scene reads back another text", written);
        if (!sameScene(*read, *reread)) fuzz::finding("a written scene reads back another scene", written);
    }
    return 0;
}
