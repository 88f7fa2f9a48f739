#include "pool.h"

#include <cstdlib>
#include <cstring>

// The poisoning macros do nothing in a build without the address sanitizer.
#include <sanitizer/asan_interface.h>

// In a build with the address sanitizer a block on a free list is poisoned
// past its first word (the link, left readable so the leak checker follows
// the list), so a read or write through a pointer kept after pool_free is
// reported with both stacks; freed blocks join the end of their list, so a
// block is handed out again as late as possible and a stale pointer is caught
// long after the free.  Other builds hand out the most recently freed block
// first (warm in the cache).
#if defined(__SANITIZE_ADDRESS__)
#define POOL_CHECKED 1
#else
#define POOL_CHECKED 0
#endif

namespace {

// Free-list heads, one per size class; a free block links to the next through
// its first word.  Lives for the whole process.
struct PoolState {
    void* heads[POOL_CLASSES] = {};
    void* tails[POOL_CLASSES] = {};  // checked builds only: the list's last block
    PoolCounters counters;
};
PoolState pool;

// The next block after a free block (its first word).
void* link_get(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}
void link_set(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

// The size word sits in the 4 bytes before the handed-out address; the
// system block starts there.  Blocks are 8-aligned from the system, so the
// handed-out address is 4 bytes past an 8-aligned one; every record we
// store is fine with 4-byte alignment except doubles and 64-bit pointers,
// so we keep a full 8-byte header instead and store the size word in its
// second half.  This keeps every returned address 8-aligned (the size word
// is still "the 32-bit word just before the address").
constexpr size_t HEADER = POOL_HEADER;

uint32_t* size_word(void* p) { return reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 4); }

void* from_system(uint32_t usable)
{
    char* raw = static_cast<char*>(std::malloc(usable + HEADER));
    if (!raw)
        std::abort();  // the system refused memory: nothing sensible is left to do
    char* p = raw + HEADER;
    *size_word(p) = usable;
    ++pool.counters.system_blocks;
    pool.counters.system_bytes += usable;
    return p;
}

}  // namespace

void* pool_alloc(size_t size)
{
    if (size == 0)
        size = 1;
    size_t k = (size - 1) / POOL_STEP;
    uint32_t usable = static_cast<uint32_t>((k + 1) * POOL_STEP);
    if (k < POOL_CLASSES && pool.heads[k]) {
        void* p = pool.heads[k];
        pool.heads[k] = link_get(p);
        if (!pool.heads[k])
            pool.tails[k] = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(p, usable);
        *size_word(p) = usable;
        --pool.counters.free_blocks;
        pool.counters.free_bytes -= usable;
        return p;
    }
    return from_system(usable);
}

void* pool_alloc_n(size_t count, size_t size) { return pool_alloc(count * size); }

void* pool_calloc(size_t count, size_t size)
{
    void* p = pool_alloc(count * size);
    std::memset(p, 0, pool_block_size(p));
    return p;
}

void* pool_grow(void* old, size_t count, size_t size)
{
    void* p = pool_alloc(count * size);
    if (old) {
        uint32_t n = pool_block_size(old);
        uint32_t room = pool_block_size(p);
        std::memcpy(p, old, n < room ? n : room);
    }
    return p;
}

void pool_free(void* p)
{
    if (!p)
        return;
    uint32_t s = *size_word(p);
    uint32_t k = (s - 1) / POOL_STEP;
    if (k < POOL_CLASSES) {
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(void*), s - sizeof(void*));
        if (POOL_CHECKED) {
            link_set(p, nullptr);
            if (pool.tails[k])
                link_set(pool.tails[k], p);
            else
                pool.heads[k] = p;
            pool.tails[k] = p;
        } else {
            link_set(p, pool.heads[k]);
            pool.heads[k] = p;
        }
        ++pool.counters.free_blocks;
        pool.counters.free_bytes += s;
        return;
    }
    pool.counters.system_bytes -= s;
    std::free(static_cast<char*>(p) - HEADER);
}

void pool_prewarm(size_t count, size_t size)
{
    if (count == 0)
        return;
    void** blocks = static_cast<void**>(std::malloc(count * sizeof(void*)));
    if (!blocks)
        return;
    for (size_t i = 0; i < count; ++i)
        blocks[i] = pool_alloc(size);
    for (size_t i = count; i-- > 0;)
        pool_free(blocks[i]);
    std::free(blocks);
}

uint32_t pool_block_size(const void* p)
{
    return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(p) - 4);
}

size_t pool_free_count(int k)
{
    if (k < 0 || k >= POOL_CLASSES)
        return 0;
    size_t n = 0;
    for (void* p = pool.heads[k]; p; p = link_get(p))
        ++n;
    return n;
}

PoolCounters pool_counters() { return pool.counters; }
