/*
 * Pins glibc's mmap threshold through mallopt, whose result 1 means success; other C libraries are
 * left untouched.
 */
#include "host/allocator_policy.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora {

bool returnLargeBlocksToSystem() {
#if defined(__GLIBC__)
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
#else
    return false;
#endif
}

} // namespace velmora
