#pragma once
// Commands of velmora-cli that live in their own files.

#include <string>
#include <vector>

namespace velmora {

// velmora-cli analyse FICHIER [--json]: analyses a soundtrack as the program
// does and prints its duration, frame count, frame rate and beat grid.
// Returns the exit code: 0 done, 1 analysis failed (French message on
// stderr), 2 wrong arguments.
int runAnalyseCommand(const std::vector<std::string>& args);

} // namespace velmora
