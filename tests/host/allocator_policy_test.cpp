#include "host/allocator_policy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace velmora {
namespace {

#if defined(__GLIBC__) && !defined(VELMORA_SANITIZER_ALLOCATOR)

// Bytes the allocator holds from the system, every arena and mapped block.
std::size_t heldBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.arena + info.hblkhd;
}

// Seen from outside, so that the compiler keeps each malloc and free.
void* volatile lastBlock = nullptr;

void* touched(std::size_t bytes) {
    void* p = std::malloc(bytes);
    if (p) std::memset(p, 0x5a, bytes);
    lastBlock = p;
    return lastBlock;
}

// A texture-sized block mapped and freed is what raised glibc's threshold:
// the next large blocks were then carved from the arena, which kept them
// when they were freed.
TEST(AllocatorPolicyTest, LargeBlocksFreedGoBackToTheSystem) {
    ASSERT_TRUE(returnLargeBlocksToSystem());
    std::free(touched(16u << 20));
    for (const std::size_t bytes : {std::size_t{1} << 20, std::size_t{8} << 20}) {
        SCOPED_TRACE(bytes);
        const std::size_t before = heldBytes();
        void* block = touched(bytes);
        ASSERT_NE(block, nullptr);
        std::free(block);
        EXPECT_LE(heldBytes(), before) << "the freed block stayed with the allocator";
    }
}

#else

TEST(AllocatorPolicyTest, LargeBlocksFreedGoBackToTheSystem) {
    GTEST_SKIP() << "the allocator here is not glibc's";
}

#endif

} // namespace
} // namespace velmora
