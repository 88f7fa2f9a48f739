#include "pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(Pool, SizeClassesRoundUpToEightByteSteps)
{
    struct Case {
        size_t request;
        uint32_t usable;
    };
    for (Case c : {Case{0, 8}, Case{1, 8}, Case{8, 8}, Case{9, 16}, Case{520, 520}, Case{521, 528},
                   Case{4000, 4000}}) {
        void* p = pool_alloc(c.request);
        EXPECT_EQ(pool_block_size(p), c.usable) << "request " << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, 0xab, c.usable);  // the whole block is usable
        pool_free(p);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// With the address sanitizer a freed block is poisoned while it waits and
// comes back last, so a pointer kept past pool_free is reported.
TEST(Pool, AFreedBlockIsPoisonedUntilItIsHandedOutAgain)
{
    auto* a = static_cast<char*>(pool_alloc(100));
    pool_free(a);
    EXPECT_TRUE(__asan_address_is_poisoned(a + 8));
    EXPECT_TRUE(__asan_address_is_poisoned(a + 103));
    EXPECT_DEATH(
        {
            volatile char c = a[16];
            (void)c;
        },
        "use-after-poison");
    std::vector<void*> taken;
    void* p = nullptr;
    while (p != a && taken.size() < 100000) {
        p = pool_alloc(100);
        taken.push_back(p);
    }
    ASSERT_EQ(p, a) << "the freed block comes back";
    EXPECT_FALSE(__asan_address_is_poisoned(a + 8));
    std::memset(a, 0, 104);
    for (void* q : taken)
        pool_free(q);
}
#else
TEST(Pool, FreedSmallBlocksAreReusedLastInFirstOut)
{
    void* a = pool_alloc(100);
    void* b = pool_alloc(100);
    pool_free(a);
    pool_free(b);
    EXPECT_EQ(pool_alloc(97), b);
    EXPECT_EQ(pool_alloc(104), a);
    pool_free(a);
    pool_free(b);
}
#endif

TEST(Pool, PrewarmFillsTheClassList)
{
    pool_prewarm(50, 176);  // the 176-byte class
    EXPECT_GE(pool_free_count(21), 50u);
    EXPECT_EQ(pool_free_count(99), 0u);
}

TEST(Pool, GrowCopiesOldContentsAndCallocClears)
{
    char* old = static_cast<char*>(pool_alloc(16));
    std::memcpy(old, "0123456789abcdef", 16);
    char* grown = static_cast<char*>(pool_grow(old, 40, 8));
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
    EXPECT_EQ(pool_block_size(grown), 320u);
    pool_free(old);
    pool_free(grown);

    unsigned char* z = static_cast<unsigned char*>(pool_calloc(3, 7));
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(z[i], 0);
    pool_free(z);
    pool_free(nullptr);
}


TEST(Pool, CountsTheBlocksWaitingOnTheFreeLists)
{
    // Every block of the 64-byte class waiting now, and one more from the
    // system; all freed again: one more block waits than before.
    const PoolCounters before = pool_counters();
    std::vector<void*> small(pool_free_count(7) + 1);
    for (void*& p : small)
        p = pool_alloc(60);
    void* large = pool_alloc(5000);  // from the system, back to it when freed
    for (void* p : small)
        pool_free(p);
    pool_free(large);
    PoolCounters now = pool_counters();
    EXPECT_EQ(now.free_blocks, before.free_blocks + 1);
    EXPECT_EQ(now.free_bytes, before.free_bytes + 64);
    EXPECT_EQ(now.system_bytes - now.free_bytes, before.system_bytes - before.free_bytes);
    // Taken again from its list: no longer waiting.
    void* again = pool_alloc(64);
    now = pool_counters();
    EXPECT_EQ(now.free_blocks, before.free_blocks);
    EXPECT_EQ(now.free_bytes, before.free_bytes);
    pool_free(again);
}

}  // namespace
