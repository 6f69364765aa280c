#pragma once

// How the C allocator treats large blocks in this long-running, many-threaded
// program.
//
// glibc maps a block of 128 KiB or more on its own and unmaps it when it is
// freed, but it raises that threshold to the size of every mapped block freed
// (up to 32 MiB). After the first texture or decoded picture is freed, every
// later block of that size is carved from the arena of the thread asking for
// it: the video decoders' frame threads, the GL driver's threads and the
// picture loaders each get an arena of their own, and each arena keeps what
// was freed in it. Over hours of loads, drops and video changes the resident
// memory then climbs while the memory in use stays flat.

#include <cstddef>

namespace velmora {

// Blocks of this size and more are mapped on their own and given back to the
// system when freed: glibc's starting threshold, held fixed.
inline constexpr std::size_t kLargeBlockBytes = 128 * 1024;

// Fixes the threshold at kLargeBlockBytes (which also stops glibc from moving
// its trim threshold). Call it first thing in main, before any thread starts.
// Returns false where the allocator is not glibc's or refused the setting
// (sanitizer builds replace it).
bool returnLargeBlocksToSystem();

} // namespace velmora
