// The player and the capture tool keep freed memory for the next frame instead of handing it
// back to the kernel: what a frame frees stays in the heap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/HeapReuse.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_ASAN 1
#endif

TEST(HeapReuse, WhatAFrameFreesStaysInTheHeap) {
#if !defined(__GLIBC__) || defined(QUORVANE_ASAN)
    GTEST_SKIP() << "the C library's own allocator is not in use";
#else
    quorvane::platform::keepFreedHeapForReuse();
    // Blocks the size of a driver's per-frame buffers: by default each is a fresh mapping,
    // unmapped again when freed.
    constexpr std::size_t block = 1 << 20, count = 48;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(std::malloc(block));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, block);
    }
    const struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblks, 0u) << "blocks were mapped one by one";
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    const struct mallinfo2 freed = mallinfo2();
    EXPECT_GE(freed.arena, count * block) << "the heap was handed back";
    EXPECT_GE(freed.fordblks, count * block);
#endif
}
