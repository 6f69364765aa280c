#pragma once

// Where start-up time goes. With VELMORA_TRACE_STARTUP=1 in the environment,
// each mark prints one line to stderr, "Velmora : démarrage <ms> ms : <what>",
// with the milliseconds since the process image was loaded (this library's
// static initialisation, before main). Without it, marks cost one test of a
// flag read once.
//
// Threading: mark() may be called from any thread; lines never interleave.

#include <string_view>

namespace velmora::startupTrace {

bool enabled();
// Milliseconds since the process image was loaded.
double elapsedMs();
void mark(std::string_view what);

} // namespace velmora::startupTrace
